// The request history file, read and written back.
#include "app/requesthistoryfile.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList entries = RequestHistoryFile::parse(bytes);
    RequestHistoryFile::parse(RequestHistoryFile::serialize(entries));
    return 0;
}
