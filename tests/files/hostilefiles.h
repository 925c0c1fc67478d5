#pragma once

#include <QByteArray>
#include <QString>

#include <string>

// Files in the forms that no save of Tunvale's writes, for the tests of every
// reader: made in place of the file a reader expects.
namespace Hostile {

enum class Kind {
    Folder,     // a folder where the file should be
    Sparse,     // a 2 GB file of NUL bytes that takes no disk (all holes)
    Unreadable, // the given bytes, mode 000 (binds only a user who is not root)
    Contents,   // the given bytes
    Fifo,       // a named pipe no one writes to: opening it for reading blocks
    ZeroLink    // a link to /dev/zero, endless NUL bytes
};

constexpr qint64 SparseBytes = qint64(2) << 30;

// Replaces whatever is at path; false when that failed.
bool make(Kind kind, const QString &path, const QByteArray &bytes = {});

// What is at a path, to tell whether a run changed it.
struct Snapshot
{
    bool exists = false;
    bool isDir = false;
    bool isFile = false;
    bool isOther = false; // a pipe or a link (not followed)
    qint64 size = 0;
    unsigned mode = 0;
    QByteArray bytes; // for files up to 64 MiB
    bool operator==(const Snapshot &) const = default;
    std::string describe() const;
};
Snapshot snapshot(const QString &path);

} // namespace Hostile
