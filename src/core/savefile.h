#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

class QIODevice;

// A save that failed. what() (UTF-8) is the Chinese text shown to the user; it
// names the file and the reason: "无法保存文件 /p/tvl.ini：写入失败（File too large）".
class SaveFileError : public std::runtime_error
{
public:
    SaveFileError(const QString &path, const QString &reason);

    QString path() const { return m_path; }
    // What went wrong, with the system's own words in brackets.
    QString reason() const { return m_reason; }
    QString message() const;

private:
    QString m_path;
    QString m_reason;
};

// The one routine through which Tunvale writes its files: the playlist and
// history files, playlist files, tvl.ini, Song_history.txt and the file
// association. Runs on the calling thread and blocks until the file is done.
//
// The new contents go to a new file beside the target, which is written out,
// synced and checked before it is renamed over the target (a link at the
// target's name is followed: the file it names is replaced), so a full disk
// or a file size limit leaves the old file whole. In a folder where no new
// file can be made (no right to create files there, but the target itself may
// be written) the target is written in place instead, never leaving it cut:
// room for the whole new contents is taken first, so that a full disk fails
// before an old byte is overwritten, and the old bytes are kept in the state
// folder until the new ones are written and synced; recover() puts them back
// after a save that a kill or a power cut ended half way. Failures say the
// system's reason ("写入失败（No space left on device）").
namespace SaveFile {

// Writes the new contents to device; returns false when the device refused a
// write. It may be called with an unbuffered or a buffered device.
using Writer = std::function<bool(QIODevice *device)>;

// Replaces the file at path with what writer writes. Throws SaveFileError when
// the file cannot be created, a write or the final sync fails, or the new file
// cannot replace the target; the old file then stays as it was. A save in
// place also fails, leaving the file as it was, when the old bytes cannot be
// kept in the state folder first.
void write(const QString &path, const Writer &writer);
void write(const QString &path, const QByteArray &bytes);

// At start, before the file at path is read: when a save in place of it did
// not finish, puts its old bytes back and returns true. Never throws; what it
// cannot put back stays kept for the next try.
bool recover(const QString &path);

// The user's state folder for Tunvale, with its trailing "/":
// $XDG_STATE_HOME/tunvale/ when XDG_STATE_HOME names an absolute folder, else
// ~/.local/state/tunvale/. It may not exist yet.
QString stateFolder();

} // namespace SaveFile
