#include "safefile.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace SafeFile {
namespace {

std::string realPath(const QString &path)
{
    char *resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        return {};
    std::string out(resolved);
    std::free(resolved);
    return out;
}

constexpr int kFileFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Takes fd when it is a regular file; else closes it. Returns fd or -1.
int regularFile(int fd, struct stat *status)
{
    struct stat own;
    struct stat *st = status ? status : &own;
    if (fd >= 0 && (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The quick way: the kernel resolves path below root and fails on any step
// out of it (a "..", an absolute link, a link leading out). -1 with errno
// ENOSYS, EXDEV or ELOOP leaves the decision to the slow way, which also
// takes absolute links that stay inside.
int openBeneath(const QByteArray &root, const QByteArray &relative)
{
    // The root's folder, kept open per thread: every media reply opens below
    // the same library root.
    thread_local QByteArray keptRoot;
    thread_local int kept = -1;
    if (kept < 0 || keptRoot != root) {
        const int dir = ::open(root.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0)
            return -1;
        if (kept >= 0)
            ::close(kept);
        kept = dir;
        keptRoot = root;
    }
    open_how how{};
    how.flags = kFileFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return int(::syscall(SYS_openat2, kept, relative.constData(), &how, sizeof how));
}

} // namespace

int openInside(const QString &root, const QString &path, struct stat *status)
{
    const QByteArray rootName = QFile::encodeName(root);
    const QByteArray pathName = QFile::encodeName(path);
    const QByteArray prefix = rootName.endsWith('/') ? rootName : rootName + '/';
    if (pathName.startsWith(prefix) && pathName.size() > prefix.size()) {
        const int fd = openBeneath(rootName, pathName.mid(prefix.size()));
        if (fd >= 0)
            return regularFile(fd, status);
        if (errno != ENOSYS && errno != EXDEV && errno != ELOOP)
            return -1;
    }
    const std::string top = realPath(root);
    const std::string real = realPath(path);
    if (top.empty() || real.size() <= top.size() + 1 || real.compare(0, top.size(), top) != 0
        || (top != "/" && real[top.size()] != '/'))
        return -1;
    int dir = ::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    std::string rest = real.substr(top == "/" ? 1 : top.size() + 1);
    for (;;) {
        const size_t slash = rest.find('/');
        if (slash == std::string::npos)
            break;
        const int next = ::openat(dir, rest.substr(0, slash).c_str(),
                                  O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        if (next < 0)
            return -1;
        dir = next;
        rest.erase(0, slash + 1);
    }
    const int fd = ::openat(dir, rest.c_str(), kFileFlags | O_NOFOLLOW);
    ::close(dir);
    return regularFile(fd, status);
}

bool readInside(const QString &root, const QString &path, qint64 limit, QByteArray *bytes)
{
    struct stat status;
    const int fd = openInside(root, path, &status);
    if (fd < 0)
        return false;
    bytes->clear();
    const qint64 want = qMin<qint64>(limit, qMax<qint64>(0, status.st_size));
    bytes->resize(want);
    qint64 got = 0;
    while (got < want) {
        const ssize_t n = ::pread(fd, bytes->data() + got, size_t(want - got), got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes->truncate(got);
    return true;
}

} // namespace SafeFile
