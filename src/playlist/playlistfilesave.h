#pragma once

#include "core/textgrid.h"

#include <QString>

// "保存点歌单" to a file of any format Tunvale writes (.tvp, .m3u, .m3u8,
// .pls, by the extension), off the user-interface thread.
namespace PlaylistFileSave {

// Writes the list to path from a snapshot taken now, on a worker, and returns
// when the file is written. Meanwhile the calling thread's events go on, all
// but the user's input (held until the save has ended): the windows keep
// drawing and timers keep running, and nothing the user does meets a save
// half done. Throws GridFileError("Cannot Create " + path) with the reason.
void save(const TextGridModel &playlist, const QString &path);

// The same on the calling thread, from a snapshot.
void write(const TextGridModel::Snapshot &playlist, const QString &path);

} // namespace PlaylistFileSave
