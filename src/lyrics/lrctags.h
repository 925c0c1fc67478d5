#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// LRC time tags on the lines of a lyric block, so that the lyric window can
// follow the song. Pure: text in, a sheet out.
//
// A time tag stands at the start of a line, after any blanks and line breaks:
// "[mm:ss]", "[mm:ss.x]", "[mm:ss.xx]" or "[mm:ss.xxx]" (minutes of one to
// three digits, seconds 00 to 59; a fraction of tenths, hundredths or
// thousandths). Several tags in a row mean the line is sung at each of those
// times; the line's text is what follows them, without blanks and line
// breaks at its end (in a timed sheet an untimed line loses those at both
// ends too). A header line
// is one tag of letters, a colon and a value ("[ar:...]", "[ti:...]",
// "[offset:+500]") with nothing after it. A bracket that is neither (a bad
// time, "[chorus]") stays in the line as text.
namespace Lrc {

struct Line
{
    QString text;       // the line without its time tags
    qint64 timeMs = -1; // when it is sung, offset applied (never below 0); -1: untimed
    // The time tag as written ("[00:01.50]"); empty when untimed.
    QString tag() const { return QString::fromLatin1(tagChars.data(), tagLength); }

    // The tag's characters: ASCII, at most "[999:59.999]", kept in the line
    // itself, so that a block of many lines holds no string per tag.
    std::array<char, 12> tagChars{};
    quint8 tagLength = 0;
};

struct Sheet
{
    // True when at least one line carries a time tag. An untimed sheet is the
    // block's lines exactly as they came.
    bool timed = false;
    // Of a timed sheet: its header lines as written (without blanks around
    // them), in their order.
    QStringList headers;
    // "[offset:N]" in milliseconds; a positive offset makes every line come
    // that much sooner.
    qint64 offsetMs = 0;
    // A timed sheet lists one line per time tag, in time order; a line without
    // a tag keeps its place after the line it followed (lines before any
    // tagged line come first), and is never the line being sung.
    QList<Line> lines;
};

Sheet parse(const QStringList &blockLines);

// The row of the line being sung at timeMs: the last timed line whose time
// has come; -1 before the first, and always -1 for an untimed sheet.
int lineAt(const Sheet &sheet, qint64 timeMs);

// The lines shown, without tags.
QStringList shownLines(const Sheet &sheet);
// The lines as they are saved: a timed sheet with its headers and each line's
// own time tag, so that the file stays a valid LRC file; an untimed sheet as
// shown.
QStringList savedLines(const Sheet &sheet);

} // namespace Lrc
