/*
 * Walks an XML document token by token and stops for good at the first refused or broken token.
 * The other reading methods are built on next(), so its refusal applies to them too. Since false
 * means either a clean end or a failure, callers ask error() afterwards to tell them apart.
 */
#include "hosted/safexml.h"

namespace SafeXml {

QString declarationRefused()
{
    return QStringLiteral("回答含有文档类型声明，已拒绝");
}

QString unreadable()
{
    return QStringLiteral("回答无法读取");
}

QString tooLarge()
{
    return QStringLiteral("回答太大");
}

// Namespaces are matched by the local part of a name: servers often use
// prefixes they never declare, which a namespace-aware reader refuses.
Reader::Reader(const QString &text) : m_xml(text)
{
    m_xml.setNamespaceProcessing(false);
}

Reader::Reader(const QByteArray &bytes) : m_xml(bytes)
{
    m_xml.setNamespaceProcessing(false);
}

bool Reader::next()
{
    if (m_xml.atEnd() || m_xml.hasError())
        return false;
    const QXmlStreamReader::TokenType token = m_xml.readNext();
    if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
        // The refusal is kept apart from the parser's own error so that error() can name it;
        // raising it on the parser makes later calls to next() return false.
        m_refusal = declarationRefused();
        m_xml.raiseError(m_refusal);
        return false;
    }
    return token != QXmlStreamReader::Invalid && token != QXmlStreamReader::EndDocument;
}

QStringView Reader::localName() const
{
    // The result is a view into the reader's data, so copy it if it must outlast the next read.
    const QStringView name = m_xml.qualifiedName();
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.sliced(colon + 1);
}

bool Reader::elementText(QString *text)
{
    text->clear();
    // The reader must stand on the element's start tag, which counts as depth 1. For
    // <a>x<b>y</b>z</a> the depth goes 1, 2, 1, 0 and the text is "xyz". On failure the text read
    // so far remains.
    int depth = 1;
    while (next()) {
        switch (m_xml.tokenType()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            if (--depth == 0)
                return true;
            break;
        case QXmlStreamReader::Characters:
            text->append(m_xml.text());
            break;
        default:
            break;
        }
    }
    return false;
}

bool Reader::skipElement()
{
    int depth = 1;
    while (next()) {
        if (m_xml.isStartElement())
            ++depth;
        else if (m_xml.isEndElement() && --depth == 0)
            return true;
    }
    return false;
}

QString Reader::error() const
{
    if (!m_refusal.isEmpty())
        return m_refusal;
    return m_xml.hasError() ? unreadable() : QString();
}

} // namespace SafeXml
