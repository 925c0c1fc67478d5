#pragma once

#include <QByteArray>
#include <QString>

// Turns a loaded page into the body markup the page scanners read: the body
// element with its own tags, as GB18030 bytes, byte for byte as the page wrote
// it except that tag names are upper-cased and attribute names lower-cased
// (ASCII letters only). Text, attribute values, quotes, spacing, comments,
// entities and the contents of scripts are left alone. Pure; every function is
// linear in the size of the page.
namespace BodyMarkup {

// The iconv name of the charset a page is written in: a byte-order mark
// first, then the charset of the HTTP Content-Type header, then a <meta>
// declaration before the body, else GB18030. GB2312 and GBK are read as
// GB18030, their superset; a charset iconv does not know counts as none.
QByteArray pageCharset(const QByteArray &page, const QByteArray &contentType);

// The charset parameter of a Content-Type text ("text/html; charset=gbk"),
// lower-cased and unquoted; empty when there is none.
QByteArray charsetParameter(const QByteArray &contentType);

// The body element of a decoded page, rewritten as described above. From the
// first <body> start tag to the end of the last </body> end tag; without an end
// tag the body runs to </html> or to the end of the text and "</BODY>" is
// added. A page with no <body> tag gets the content after </head> (or after
// <html>, or the whole text) wrapped in "<BODY>" and "</BODY>"; when that
// content is empty or only blanks, the result is empty.
QString bodyElement(const QString &page);

// Decodes page by pageCharset(), cuts out bodyElement() and returns it as
// GB18030 bytes.
QByteArray fromPage(const QByteArray &page, const QByteArray &contentType);

} // namespace BodyMarkup
