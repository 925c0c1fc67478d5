#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// Opening the library's files so that nothing outside the library is ever
// read, whatever is put in its place: a link out of the library, a link
// swapped in after the scan, a FIFO or a device.
//
// The kernel opens path below root and refuses any step out of it (openat2
// with RESOLVE_BENEATH). Where that refuses an absolute link, the path is
// resolved and must lie below the real path of root; the resolved path is
// then opened component by component from root without following any link,
// so a link swapped in between the two steps fails instead of being followed.
// The file is opened without blocking (a FIFO never waits for a writer) and
// is taken only when it is a regular file.
namespace SafeFile {

// An open read-only descriptor of path (the caller closes it), or -1. path
// is root, "/" and the path below it, as the scanner gives them. status,
// when given, receives the file's status as opened.
int openInside(const QString &root, const QString &path, struct stat *status = nullptr);

// The first limit bytes of path (see openInside); false when it cannot be
// opened or read.
bool readInside(const QString &root, const QString &path, qint64 limit, QByteArray *bytes);

} // namespace SafeFile
