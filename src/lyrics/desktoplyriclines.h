#pragma once

#include "lyrics/lrctags.h"

#include <QString>
#include <QStringList>

// What the desktop lyric shows: the line being sung, how much of it has been
// sung, and the line after it. Pure: the lyric block, the song's title and the
// player's position in, two texts and a fraction out.
namespace DesktopLyricLines {

// A line fills from left to right over the time until the next timed line,
// but never slower than over this long, so that a line before an interlude
// is sung through and then waits full.
inline constexpr qint64 MaxFillMs = 8000;
// The last timed line has no next one: it fills over this long.
inline constexpr qint64 LastLineMs = 5000;
// Untimed lines follow one another at this pace when the song's length is
// not known; with a known length they share it evenly.
inline constexpr qint64 UntimedLineMs = 4000;

struct Shown
{
    QString current; // the line being sung, cut to Text::ShownUnits
    QString next;    // the line after it, cut the same way; may be empty
    double fill = 0; // 0 to 1: the part of current already sung
    bool operator==(const Shown &) const = default;
};

// A timed block: row is the line being sung (Lrc::lineAt), -1 before the
// first timed line or while the song does not play; the title stands then,
// with the first sung line after it.
Shown timed(const Lrc::Sheet &sheet, int row, qint64 positionMs, const QString &title);

// The lines an untimed block shows one at a time: its non-blank ones.
QStringList untimedLines(const Lrc::Sheet &sheet);

// An untimed block, given by untimedLines(): first the title, then each line
// in turn, shown whole (fill 1); durationMs of 0 or less means the length is
// not known.
Shown untimed(const QStringList &lines, qint64 positionMs, qint64 durationMs,
              const QString &title);

// No lyric for the song (none yet, searching, or none found): its title alone.
Shown titleOnly(const QString &title);

} // namespace DesktopLyricLines
