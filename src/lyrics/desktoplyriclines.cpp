#include "lyrics/desktoplyriclines.h"

#include "core/text.h"

#include <algorithm>

namespace DesktopLyricLines {

namespace {

bool blank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// The first non-blank line after row, as shown; empty when none.
QString nextText(const Lrc::Sheet &sheet, int row)
{
    for (qsizetype i = row + 1; i < sheet.lines.size(); ++i) {
        if (!blank(sheet.lines.at(i).text))
            return Text::shownPart(sheet.lines.at(i).text);
    }
    return {};
}

// The first non-blank timed line's row, -1 when none.
int firstSungRow(const Lrc::Sheet &sheet)
{
    for (qsizetype i = 0; i < sheet.lines.size(); ++i) {
        const Lrc::Line &line = sheet.lines.at(i);
        if (line.timeMs >= 0 && !blank(line.text))
            return int(i);
    }
    return -1;
}

} // namespace

Shown timed(const Lrc::Sheet &sheet, int row, qint64 positionMs, const QString &title)
{
    if (row < 0 || row >= sheet.lines.size() || sheet.lines.at(row).timeMs < 0) {
        const int first = firstSungRow(sheet);
        return {Text::shownPart(title),
                first >= 0 ? Text::shownPart(sheet.lines.at(first).text) : QString(), 0};
    }
    const qint64 start = sheet.lines.at(row).timeMs;
    qint64 end = start + LastLineMs;
    for (qsizetype i = row + 1; i < sheet.lines.size(); ++i) {
        if (sheet.lines.at(i).timeMs >= 0) {
            end = sheet.lines.at(i).timeMs;
            break;
        }
    }
    const qint64 span = std::min(end - start, MaxFillMs);
    const double sung = span <= 0 ? 1.0 : double(positionMs - start) / double(span);
    const double fill = std::clamp(sung, 0.0, 1.0);
    return {Text::shownPart(sheet.lines.at(row).text), nextText(sheet, row), fill};
}

QStringList untimedLines(const Lrc::Sheet &sheet)
{
    QStringList lines;
    for (const Lrc::Line &line : sheet.lines) {
        if (!blank(line.text))
            lines.append(line.text);
    }
    return lines;
}

Shown untimed(const QStringList &lines, qint64 positionMs, qint64 durationMs,
              const QString &title)
{
    // Slot 0 is the title, slot i the line i - 1.
    const qint64 count = lines.size() + 1;
    const qint64 position = std::max<qint64>(positionMs, 0);
    // A product of a song's milliseconds and a block's line count stays far
    // inside 64 bits: positions are held below 1e11 ms by the lyric actions.
    qint64 slot = durationMs > 0 ? position * count / durationMs : position / UntimedLineMs;
    slot = std::clamp<qint64>(slot, 0, count - 1);
    const auto text = [&](qint64 at) {
        return at == 0 ? title : at < count ? lines.at(at - 1) : QString();
    };
    return {Text::shownPart(text(slot)), Text::shownPart(text(slot + 1)), 1};
}

Shown titleOnly(const QString &title)
{
    return {Text::shownPart(title), QString(), 0};
}

} // namespace DesktopLyricLines
