// A PLS playlist, read and written back.
#include "playlist/playlistformats.h"
#include <cstddef>
#include <cstdint>

// Parses arbitrary bytes as a PLS list, then parses what writePls makes of those entries; the two
// results are not compared.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto entries = PlaylistFormats::readPls(bytes, QStringLiteral("/music/lists"));
    PlaylistFormats::readPls(PlaylistFormats::writePls(entries), QStringLiteral("/music/lists"));
    return 0;
}
