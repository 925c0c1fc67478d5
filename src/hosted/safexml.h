#pragma once

#include <QString>
#include <QXmlStreamReader>

// Reading XML that came from the network. Qt's reader never loads external
// entities, but it takes the entity declarations of an internal document type
// declaration and expands them where they are used; a server answer needs
// neither, so a declaration ends the reading before anything in it is used,
// and so does any reference to an entity beyond XML's five.
namespace SafeXml {

// Why an answer was refused, one Chinese line each.
QString declarationRefused(); // "回答含有文档类型声明，已拒绝"
QString unreadable();         // "回答无法读取"
QString tooLarge();           // "回答太大"

// Reads the next token like QXmlStreamReader::readNext(), but raises a custom
// error on a document type declaration or an entity reference; false when the
// document ended or the reader stands on an error. error() then says why,
// empty at a clean end of the document.
class Reader
{
public:
    explicit Reader(const QString &text);
    explicit Reader(const QByteArray &bytes);

    bool next();
    QXmlStreamReader &xml() { return m_xml; }
    // The local part of the current element's name, with or without a prefix.
    QStringView localName() const;
    // The text of the current element, its child elements' text included;
    // false on a refused or broken document. Leaves the reader on the end tag.
    bool elementText(QString *text);
    // Skips the rest of the current element; false as elementText().
    bool skipElement();
    QString error() const;

private:
    QXmlStreamReader m_xml;
    QString m_refusal;
};

} // namespace SafeXml
