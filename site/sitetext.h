#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

// Text rules of Tunvale's local site: how it reads the bytes it is given
// (search words, lyric and chart files) and how it writes text into markup.
namespace SiteText {

// True when bytes are well-formed UTF-8 (plain ASCII included).
bool isUtf8(const QByteArray &bytes);

// A search word as bytes after percent-decoding: UTF-8 when it is valid
// UTF-8, else GB18030. Returns false when it is neither (the request is bad).
bool decodeWord(const QByteArray &bytes, QString *word);

// A text file of the library (lyrics, charts.txt): a UTF-8 or UTF-16 byte
// order mark decides; else UTF-8 when valid, else GB18030 (bad bytes become
// U+FFFD). Never fails.
QString decodeTextFile(const QByteArray &bytes);

// One line of display text: control characters and runs of white space become
// single blanks, ends trimmed. Tags and file names pass through this.
QString cleanLine(const QString &text);

// The lines of a lyric file, shown as text: LRC time tags ("[01:02.03]") are
// dropped, LRC header lines ("[ti:...]", "[ar:...]") removed, runs of blank
// lines kept as one blank line, leading and trailing blank lines removed.
QStringList lyricLines(const QString &fileText);
// The lines of a lyric file that has LRC time tags, with their tags and its
// header lines ("[offset:...]" among them) as written, so that Tunvale can
// follow the song; blank lines dropped. Empty when no line has a time tag.
QStringList timedLyricLines(const QString &fileText);

// Text for element content. "<" and ">" are escaped; "&" only where it could
// start a character reference, so that scanners that read the markup byte by
// byte see "Rock & Roll" as it is written.
QString htmlText(const QString &text);

// The longest prefix of text whose GB18030 form has at most maxBytes bytes;
// "…" marks a cut (and counts in the limit).
QString clipGbk(const QString &text, int maxBytes);

// Size of the GB18030 form of text in bytes.
int gbkSize(QStringView text);

} // namespace SiteText
