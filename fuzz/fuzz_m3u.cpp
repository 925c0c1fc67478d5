// An M3U or M3U8 playlist (the first byte chooses which), read and written back.
#include "playlist/playlistformats.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool utf8Only = data[0] & 1;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const auto entries = PlaylistFormats::readM3u(bytes, QStringLiteral("/music/lists"), utf8Only);
    PlaylistFormats::readM3u(PlaylistFormats::writeM3u(entries), QStringLiteral("/music/lists"), true);
    return 0;
}
