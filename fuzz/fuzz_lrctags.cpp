// Time tags of a lyric block: any lines, then every question the lyric
// window asks of the sheet.
#include "lyrics/lrctags.h"
#include <cstddef>
#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const Lrc::Sheet sheet = Lrc::parse(text.split(QLatin1Char('\n')));
    for (const qint64 at : {qint64(-1), qint64(0), qint64(1500), qint64(3'600'000),
                            std::numeric_limits<qint64>::max()})
        Lrc::lineAt(sheet, at);
    for (const Lrc::Line &line : sheet.lines)
        Lrc::lineAt(sheet, line.timeMs);
    Lrc::shownLines(sheet);
    Lrc::savedLines(sheet);
    return 0;
}
