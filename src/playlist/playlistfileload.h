#pragma once

#include "core/textgrid.h"

#include <QString>

// "打开点歌单" and a playlist named on the command line: a file of any format
// Tunvale reads (.tvp, .m3u, .m3u8, .pls, by the extension), read off the
// user-interface thread.
namespace PlaylistFileLoad {

// Reads path into a grid shaped as playlist is (its counts, widths and minimum
// of columns, every cell empty) on a worker, and returns when it is read.
// Meanwhile the calling thread's events go on, all but the user's input (held
// until the read has ended); playlist itself is not touched. The marker
// column of a grid file comes back empty. Throws GridFileError("Cannot open
// file " + path) with the reason; other failures (memory running out) travel
// to the caller as they are.
TextGridModel::Snapshot read(const TextGridModel &playlist, const QString &path);

// The same on the calling thread, into a grid of rows rows and of the given
// column widths.
TextGridModel::Snapshot readHere(const QString &path, int rows, const QList<int> &widths,
                                 int minimumColumns);

} // namespace PlaylistFileLoad
