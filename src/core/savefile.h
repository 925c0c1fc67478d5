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
// The new contents go to a temporary file beside the target, which is flushed
// and checked before it is renamed over the target, so a full disk or a file
// size limit leaves the old file whole. In a folder where no temporary file
// can be made (no right to create files there, but the target itself may be
// written) the target is written in place instead; a failure there is still
// reported, though the file may then be cut.
namespace SaveFile {

// Writes the new contents to device; returns false when the device refused a
// write. It may be called with an unbuffered or a buffered device.
using Writer = std::function<bool(QIODevice *device)>;

// Replaces the file at path with what writer writes. Throws SaveFileError when
// the file cannot be created, a write or the final flush fails, or the
// temporary file cannot replace the target; the old file then stays as it was
// (unless it had to be written in place).
void write(const QString &path, const Writer &writer);
void write(const QString &path, const QByteArray &bytes);

} // namespace SaveFile
