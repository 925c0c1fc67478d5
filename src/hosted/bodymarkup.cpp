/*
 * Reduces the bytes of an HTML page to its body element, encoded as GBK. fromPage() drives the
 * work: pageCharset() settles on a charset, the bytes are decoded to a QString, bodyElement() cuts
 * out the body, and the result is encoded again. The charset sources are tried in a fixed order,
 * and a label that iconvName() rejects counts as absent, so the next source gets its turn. Nothing
 * is carried over from one call to the next.
 */
#include "hosted/bodymarkup.h"

#include "core/text.h"
#include "hosted/markupscanner.h"

namespace BodyMarkup {
namespace {

// GB18030 extends GBK and GB2312, so one decoder serves pages labelled with any of the three.
const QByteArray kFallback = QByteArrayLiteral("GB18030");

// Charset labels whose iconv name differs from the label, after the labels
// browsers treat alike.
struct Alias
{
    const char *label;
    const char *iconvName;
};

// Labels stand here in lower case because iconvName() lowers its input before comparing; an entry
// with a capital would never match.
const Alias kAliases[] = {
    {"gb2312", "GB18030"},       {"gbk", "GB18030"},          {"gb18030", "GB18030"},
    {"x-gbk", "GB18030"},        {"cp936", "GB18030"},        {"windows-936", "GB18030"},
    {"ms936", "GB18030"},        {"euc-cn", "GB18030"},       {"csgb2312", "GB18030"},
    {"chinese", "GB18030"},      {"gb_2312-80", "GB18030"},   {"iso-ir-58", "GB18030"},
    {"csgb231280", "GB18030"},   {"utf8", "UTF-8"},           {"utf-8", "UTF-8"},
    {"unicode-1-1-utf-8", "UTF-8"},
    {"iso-8859-1", "WINDOWS-1252"}, {"iso8859-1", "WINDOWS-1252"}, {"latin1", "WINDOWS-1252"},
    {"l1", "WINDOWS-1252"},      {"us-ascii", "WINDOWS-1252"}, {"ascii", "WINDOWS-1252"},
    {"cp1252", "WINDOWS-1252"},  {"windows-1252", "WINDOWS-1252"},
    {"big5", "BIG5-HKSCS"},      {"x-x-big5", "BIG5-HKSCS"},  {"cn-big5", "BIG5-HKSCS"},
};

// The iconv name for a charset label, or empty when the label is malformed or
// unknown to iconv. Only plain label characters pass, so a page can never add
// iconv options such as "//IGNORE".
QByteArray iconvName(const QByteArray &label)
{
    const QByteArray name = label.trimmed().toLower();
    if (name.isEmpty() || name.size() > 40)
        return {};
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.' || c == ':';
        if (!plain)
            return {};
    }
    for (const Alias &alias : kAliases) {
        if (name == alias.label)
            return alias.iconvName;
    }
    // A label outside the table is tried under its own name: decoding an empty input shows whether
    // the converter accepts it, and the decoded text is discarded.
    const QByteArray upper = name.toUpper();
    QString probe;
    return Text::decode(QByteArray(), upper.constData(), &probe) ? upper : QByteArray();
}

QByteArray byteOrderMark(const QByteArray &page)
{
    if (page.startsWith("\xef\xbb\xbf"))
        return QByteArrayLiteral("UTF-8");
    if (page.startsWith("\xff\xfe"))
        return QByteArrayLiteral("UTF-16LE");
    if (page.startsWith("\xfe\xff"))
        return QByteArrayLiteral("UTF-16BE");
    return {};
}

QByteArray attributeValue(QStringView text, const MarkupTag::Attribute &attribute)
{
    if (attribute.valueBegin < 0)
        return {};
    // No character is lost here: the text was itself made from Latin-1 bytes, one character per
    // byte.
    return text.sliced(attribute.valueBegin, attribute.valueEnd - attribute.valueBegin)
        .toLatin1();
}

// The charset a <meta> tag before the body declares, as written; empty when
// none does. The page is read byte by byte (as Latin-1), which finds the ASCII
// markup of every charset that can declare itself in the page.
QByteArray metaCharset(const QByteArray &page)
{
    const QString text = QString::fromLatin1(page);
    QByteArray found;
    scanMarkup(text, [&](const MarkupTag &tag) {
        if (tag.isEnd)
            return true;
        if (sameAsciiName(text, tag.nameBegin, tag.nameEnd, QLatin1StringView("body")))
            return false;
        if (!sameAsciiName(text, tag.nameBegin, tag.nameEnd, QLatin1StringView("meta")))
            return true;
        QByteArray charset;
        QByteArray content;
        bool contentType = false;
        for (const MarkupTag::Attribute &attribute : tag.attributes) {
            const auto is = [&](const char *name) {
                return sameAsciiName(text, attribute.nameBegin, attribute.nameEnd,
                                     QLatin1StringView(name));
            };
            if (is("charset"))
                charset = attributeValue(text, attribute);
            else if (is("content"))
                content = attributeValue(text, attribute);
            else if (is("http-equiv"))
                contentType = attributeValue(text, attribute).trimmed().toLower()
                    == "content-type";
        }
        // Decided after the loop, since the attributes may come in any order. A charset attribute
        // wins; content counts only beside http-equiv="content-type".
        if (charset.isEmpty() && contentType)
            charset = charsetParameter(content);
        // The first tag that names a charset ends the search, even if iconvName() later rejects
        // the name.
        found = charset.trimmed();
        return found.isEmpty();
    });
    // A page that could be read byte by byte is not UTF-16, whatever it says.
    if (found.toLower().startsWith("utf-16"))
        return QByteArrayLiteral("utf-8");
    return found;
}

void setAsciiCase(QChar *data, qsizetype begin, qsizetype end, bool upper)
{
    // Only ASCII letters change, each to one other unit ('a' 97 becomes 'A' 65), so the text keeps
    // its length and offsets into it stay valid.
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t u = data[i].unicode();
        if (upper && u >= 'a' && u <= 'z')
            data[i] = QChar(char16_t(u - 32));
        else if (!upper && u >= 'A' && u <= 'Z')
            data[i] = QChar(char16_t(u + 32));
    }
}

} // namespace

// Returns the value in lower case: "text/html; charset=GBK" gives "gbk". An occurrence of the word
// with no "=" after it is passed over and the search goes on behind it.
QByteArray charsetParameter(const QByteArray &contentType)
{
    const QByteArray lower = contentType.toLower();
    const qsizetype n = lower.size();
    for (qsizetype at = lower.indexOf("charset"); at >= 0;
         at = lower.indexOf("charset", at + 7)) {
        qsizetype k = at + 7;
        while (k < n && (lower[k] == ' ' || lower[k] == '\t'))
            ++k;
        if (k >= n || lower[k] != '=')
            continue;
        ++k;
        while (k < n && (lower[k] == ' ' || lower[k] == '\t'))
            ++k;
        if (k < n && (lower[k] == '"' || lower[k] == '\'')) {
            const qsizetype close = lower.indexOf(lower[k], k + 1);
            // Without a closing quote the length is -1, which makes mid() take everything up to
            // the end.
            return lower.mid(k + 1, close < 0 ? -1 : close - k - 1);
        }
        qsizetype end = k;
        while (end < n && lower[end] != ';' && lower[end] != ' ' && lower[end] != '\t')
            ++end;
        return lower.mid(k, end - k);
    }
    return {};
}

QByteArray pageCharset(const QByteArray &page, const QByteArray &contentType)
{
    const QByteArray mark = byteOrderMark(page);
    if (!mark.isEmpty())
        return mark;
    const QByteArray fromHeader = iconvName(charsetParameter(contentType));
    if (!fromHeader.isEmpty())
        return fromHeader;
    const QByteArray fromMeta = iconvName(metaCharset(page));
    if (!fromMeta.isEmpty())
        return fromMeta;
    return kFallback;
}

QString bodyElement(const QString &page)
{
    QString out = page;
    // data() detaches out from page, so the scan reads unchanged text while the copy is edited.
    // Offsets found in page hold for out because the case changes keep every position.
    QChar *data = out.data();
    qsizetype bodyStart = -1;
    qsizetype bodyEnd = -1;
    qsizetype headEnd = -1;
    qsizetype htmlStartEnd = -1;
    qsizetype htmlClose = -1;
    scanMarkup(page, [&](const MarkupTag &tag) {
        setAsciiCase(data, tag.nameBegin, tag.nameEnd, true);
        for (const MarkupTag::Attribute &attribute : tag.attributes)
            setAsciiCase(data, attribute.nameBegin, attribute.nameEnd, false);
        const auto is = [&](const char *name) {
            return sameAsciiName(page, tag.nameBegin, tag.nameEnd, QLatin1StringView(name));
        };
        if (!tag.isEnd) {
            // The first body start tag counts, while each later end tag moves bodyEnd on, so the
            // slice reaches to the last one.
            if (bodyStart < 0 && is("body"))
                bodyStart = tag.begin;
            else if (htmlStartEnd < 0 && is("html"))
                htmlStartEnd = tag.end;
        } else if (is("body")) {
            if (bodyStart >= 0)
                bodyEnd = tag.end;
        } else if (is("head")) {
            if (headEnd < 0)
                headEnd = tag.end;
        } else if (is("html")) {
            htmlClose = tag.begin;
        }
        return true;
    });

    const qsizetype size = out.size();
    if (bodyStart >= 0) {
        if (bodyEnd >= 0)
            return out.sliced(bodyStart, bodyEnd - bodyStart);
        // With no end tag the body runs to the closing html tag, provided that lies behind the
        // body's start, else to the end of the page.
        const qsizetype end = htmlClose > bodyStart ? htmlClose : size;
        return out.sliced(bodyStart, end - bodyStart) + QLatin1StringView("</BODY>");
    }
    // Without a body tag the content starts after the head, else after the html start tag, else at
    // 0. For "<html><p>Hi</html>" start is 6 and end is 11, which gives "<BODY><P>Hi</BODY>".
    const qsizetype start = headEnd >= 0 ? headEnd : (htmlStartEnd >= 0 ? htmlStartEnd : 0);
    const qsizetype end = htmlClose >= start ? htmlClose : size;
    const QString content = out.sliced(start, end - start);
    if (content.trimmed().isEmpty())
        return {};
    return QLatin1StringView("<BODY>") + content + QLatin1StringView("</BODY>");
}

QByteArray fromPage(const QByteArray &page, const QByteArray &contentType)
{
    const QByteArray charset = pageCharset(page, contentType);
    QString text;
    if (!Text::decode(page, charset.constData(), &text))
        text = Text::fromGbk(page);
    // The mark must go before the body is cut: it is not white space, so in a page without a body
    // tag it would count as content and be wrapped with the rest.
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    return Text::toGbk(bodyElement(text));
}

} // namespace BodyMarkup
