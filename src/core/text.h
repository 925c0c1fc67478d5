#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Text helpers shared by every subsystem. Files and page scans work on GB18030
// bytes (a superset of GBK); the user interface works on Unicode strings and
// converts at the boundary with these functions.
namespace Text {

// Unicode -> GB18030 bytes. Every code point has a GB18030 form; a lone
// surrogate (no character at all) becomes one "?".
QByteArray toGbk(const QString &text);
// GB18030 bytes -> Unicode. Each invalid sequence becomes one U+FFFD.
QString fromGbk(const QByteArray &bytes);
// fromGbk() of each text, in order: ASCII and two-byte characters by the
// conversion tables, so that a page of many short lines costs no converter per
// line. Each text is let go once decoded, so the bytes and the strings are not
// all held at once.
QStringList fromGbkList(QList<QByteArray> texts);
// Decodes bytes in the named iconv charset ("GB18030", "UTF-8", "UTF-16LE",
// "BIG5", ...). Returns false when iconv does not know the charset. Each
// invalid sequence becomes one U+FFFD and decoding goes on after it: in a
// charset of 16- or 32-bit units that is one unit (a lone surrogate), else the
// longest start of a valid sequence, at least one byte.
bool decode(const QByteArray &bytes, const char *charset, QString *out);

// Lower-cases single-byte letters A-Z; a byte from 129 to 254 begins a
// double-byte character, which is left as it is together with its second byte.
QByteArray lowerSingleByte(const QByteArray &gbk);

// The extension of a name or address: from its last "." to the end, the "."
// included; empty when there is no "." or a "\" or ":" stands after it. "/" is
// no separator. Works on Unicode text, so a double-byte character is one
// character and its second byte is never taken for a "\".
QString fileExtension(const QString &name);
// The name without its folder: the text after the last "\", "/" or ":" (the
// rule of the skin caption, which names settings written on any system).
QString fileNameOf(const QString &path);
// The title of a local file: the part of its file name (the text after the
// last "/", the only folder separator of a local path) before the first
// occurrence of its extension text; "a.mp3.mp3" gives "a", a name without "."
// gives "". ":" and "\" are ordinary characters of the name.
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
// The text with every line break (CR LF, a lone CR, a lone LF) written as
// CR LF, in one pass: what joining splitLines() with CR LF gives, without a
// list of lines, so that a page at the loader's size cap takes milliseconds.
QByteArray crLfLines(const QByteArray &bytes);

// Outside text as a list row, a grid cell or a label lays it out: at most
// maxUnits UTF-16 units, a longer text cut (never inside a surrogate pair) and
// ended by "…", so that a line of megabytes from a page costs no more to draw
// than a long title.
inline constexpr qsizetype ShownUnits = 1000;
QString shownPart(const QString &text, qsizetype maxUnits = ShownUnits);

// Percent-encodes every byte of the GB18030 form of text except unreserved
// ASCII (A-Z a-z 0-9 - . _ ~), for a query value: "&", "#", "%" and blanks in
// a title then search for that title.
QByteArray percentEncodeGbk(const QString &text);
// Encodes a whole address the way browsers of that time sent it: non-ASCII
// characters and blanks of the path as UTF-8, of the query and fragment as
// GB18030, each byte percent-encoded; ASCII and existing escapes stay.
QByteArray percentEncodeAddress(const QString &address);

} // namespace Text
