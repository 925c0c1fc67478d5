#pragma once

#include <QtGlobal>

namespace ScanIndex {

// Size and times of a file as stat() gives them, times in nanoseconds.
struct FileStamp
{
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const FileStamp &other) const = default;
};

} // namespace ScanIndex
