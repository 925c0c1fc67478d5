// The lyric result page: every block is taken out in turn, as the lyric
// window does, until none is left. Each block taken must shorten the text.
#include "lyrics/lyricscanner.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    for (;;) {
        const qsizetype before = text.size();
        const LyricScanner::Extraction block = LyricScanner::extractNext(text);
        if (!block.found)
            break;
        if (text.size() >= before)
            std::abort(); // the page would be scanned for ever
    }
    return 0;
}
