#pragma once

#include "filestamp.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

// The files below a music folder, listed with one directory read and one
// stat() each, on a few threads.
//
// As QDirIterator lists them with QDir::Files and Subdirectories: hidden
// files and folders (a name starting with ".") are left out, links to folders
// are not followed, a link to a regular file is listed (its stamp the
// target's), and whatever is not a regular file (FIFOs, sockets, devices,
// broken links) is left out. Folders that cannot be read are skipped.
namespace FolderWalk {

// Which files a walk lists, by file name (bytes, no "/"); every regular file
// when null. Called on the walk's threads.
using NameFilter = bool (*)(QByteArrayView name);

// The files a walk found, by path below the root as the file system spells
// it (bytes, "/"-separated, no leading "/"), in byte order of the paths.
//
// bytes() is the whole listing in one byte string: per file the path's
// length (4 bytes, little-endian), the path, size, modification and change
// time (8 bytes each, times in nanoseconds) and a link flag (1 byte). Two
// listings are equal exactly when their bytes are, which is how the scan
// index tells that a folder is as it was.
class Listing
{
public:
    struct File
    {
        QByteArrayView path;
        ScanIndex::FileStamp stamp;
        bool link = false; // a symbolic link: the caller checks where it leads
        // The path as QFile::decodeName gives it (UTF-8 on Linux).
        QString pathText() const { return QString::fromUtf8(path); }
    };

    Listing() = default;
    // A listing from bytes() of another; false for bytes no walk writes
    // (cut, paths unsorted or repeated, a flag other than 0 or 1).
    static bool fromBytes(QByteArray bytes, Listing *listing);

    qsizetype fileCount() const { return qsizetype(m_offsets.size()); }
    File file(qsizetype i) const;
    const QByteArray &bytes() const { return m_bytes; }
    bool hasLinks() const { return m_links; }

private:
    friend class Walk;

    QByteArray m_bytes;
    std::vector<qsizetype> m_offsets; // of each file's entry in m_bytes
    bool m_links = false;
};

// A walk of root (canonical), taking the files filter accepts. Made, it lists
// the top folders and goes on with the rest on threads of its own, so that
// the calling thread can do other work meanwhile; finish() has that thread
// take part in what is left and gives the listing (an empty one when called
// again). Its end finishes it.
class Walk
{
public:
    explicit Walk(const QString &root, NameFilter filter = nullptr);
    ~Walk();
    Walk(const Walk &) = delete;
    Walk &operator=(const Walk &) = delete;

    Listing finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The whole walk on the calling thread and the walk's own.
Listing walk(const QString &root, NameFilter filter = nullptr);

struct Entry
{
    ScanIndex::FileStamp stamp;
    bool link = false;
};

// Files by path (root + "/" + path below it).
using Files = QHash<QString, Entry>;

Files filesOf(const QString &root, const Listing &listing);
// Every regular file below root.
inline Files list(const QString &root)
{
    return filesOf(root, walk(root));
}

} // namespace FolderWalk
