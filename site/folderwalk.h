#pragma once

#include "scanindex.h"

#include <QHash>
#include <QString>

// The files below a music folder, listed with one directory read and one
// stat() each.
//
// As QDirIterator lists them with QDir::Files and Subdirectories: hidden
// files and folders (a name starting with ".") are left out, links to folders
// are not followed, a link to a regular file is listed (its stamp the
// target's), and whatever is not a regular file (FIFOs, sockets, devices,
// broken links) is left out. Folders that cannot be read are skipped.
namespace FolderWalk {

struct Entry
{
    ScanIndex::FileStamp stamp;
    bool link = false; // a symbolic link: the caller checks where it leads
};

// Files by path (root + "/" + path below it); root is canonical.
using Files = QHash<QString, Entry>;

Files list(const QString &root);

} // namespace FolderWalk
