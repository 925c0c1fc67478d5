#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Text helpers shared by every subsystem. Files and page scans work on GB18030
// bytes (a superset of GBK); the user interface works on Unicode strings and
// converts at the boundary with these functions.
namespace Text {

// Unicode -> GB18030 bytes. Never fails: every code point has a GB18030 form.
QByteArray toGbk(const QString &text);
// GB18030 bytes -> Unicode. Invalid sequences become U+FFFD.
QString fromGbk(const QByteArray &bytes);
// Decodes bytes in the named charset ("gbk", "gb2312", "utf-8", "big5", ...).
// Returns false when iconv does not know the charset.
bool decode(const QByteArray &bytes, const char *charset, QString *out);

// Lower-cases single-byte letters A-Z; a byte from 129 to 254 begins a
// double-byte character, which is left as it is together with its second byte.
QByteArray lowerSingleByte(const QByteArray &gbk);

// The extension of a name or address: from its last "." to the end, the "."
// included; empty when there is no "." or a "\" or ":" stands after it. "/" is
// no separator. Works on Unicode text, so a double-byte character is one
// character and its second byte is never taken for a "\".
QString fileExtension(const QString &name);
// The name without its folder: the text after the last "\", "/" or ":".
QString fileNameOf(const QString &path);
// The title of a local file: the part of its name before the first occurrence
// of its extension text; "a.mp3.mp3" gives "a", a name without "." gives "".
QString localFileTitle(const QString &path);

// Splits text into lines that end at CR LF, a lone CR or a lone LF. Each line
// comes with its ending ("\r\n", "\r", "\n", or empty for an unended last
// line); an empty text gives no lines.
struct Line
{
    QByteArray text;
    QByteArray ending;
};
QList<Line> splitLines(const QByteArray &bytes);

// Percent-encodes every byte of the GB18030 form of text except unreserved
// ASCII (A-Z a-z 0-9 - . _ ~), for a query value: "&", "#", "%" and blanks in
// a title then search for that title.
QByteArray percentEncodeGbk(const QString &text);
// Encodes a whole address the way browsers of that time sent it: non-ASCII
// characters and blanks of the path as UTF-8, of the query and fragment as
// GB18030, each byte percent-encoded; ASCII and existing escapes stay.
QByteArray percentEncodeAddress(const QString &address);

} // namespace Text
