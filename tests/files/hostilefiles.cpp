/*
 * Puts an awkward kind of file at a path and records what a path holds. make() clears the path,
 * creates missing parent folders and then builds the kind asked for. snapshot() taken before and
 * after a run gives two values to compare, and describe() words one for a test's message.
 */
#include "hostilefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace Hostile {

bool make(Kind kind, const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    // isDir() follows links, so without the second test a link to a folder would not be removed as
    // a link.
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
    QDir().mkpath(info.absolutePath());
    if (kind == Kind::Folder)
        return QDir().mkdir(path);
    if (kind == Kind::Fifo)
        return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
    if (kind == Kind::ZeroLink)
        return QFile::link(QStringLiteral("/dev/zero"), path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Growing the empty file writes no data, which leaves it all holes.
    if (kind == Kind::Sparse)
        return file.resize(SparseBytes);
    if (file.write(bytes) != bytes.size())
        return false;
    file.close();
    // The mode goes last: with mode 0 set earlier, a user who is not root could not open the file
    // to fill it.
    return kind != Kind::Unreadable
        || ::chmod(QFile::encodeName(path).constData(), 0) == 0;
}

Snapshot snapshot(const QString &path)
{
    Snapshot shot;
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return shot;
    shot.exists = true;
    shot.isDir = S_ISDIR(info.st_mode);
    shot.isFile = S_ISREG(info.st_mode);
    shot.isOther = !shot.isDir && !shot.isFile;
    shot.size = shot.isFile ? qint64(info.st_size) : 0;
    shot.mode = unsigned(info.st_mode & 07777);
    // The limit keeps a 2 GB sparse file out of memory; such a file compares by its size and mode,
    // with bytes left empty.
    if (shot.isFile && shot.size <= (qint64(64) << 20)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            shot.bytes = file.readAll();
    }
    return shot;
}

std::string Snapshot::describe() const
{
    if (!exists)
        return "nothing";
    if (isDir)
        return "a folder";
    if (isOther)
        return "a pipe or a link";
    return QStringLiteral("a file of %1 bytes, mode %2").arg(size).arg(mode, 0, 8).toStdString();
}

} // namespace Hostile
