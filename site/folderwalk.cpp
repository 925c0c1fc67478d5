#include "folderwalk.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FolderWalk {
namespace {

ScanIndex::FileStamp stampOf(const struct stat &st)
{
    ScanIndex::FileStamp s;
    s.size = qint64(st.st_size);
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

// Lists the folder open at fd, whose path is prefix without the final "/";
// takes fd over.
void listFolder(int fd, const QString &prefix, Files *files)
{
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent *e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue; // ".", ".." and hidden names
        unsigned char type = e->d_type;
        struct stat st;
        if (type == DT_UNKNOWN) {
            if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK
                 : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        const QString path = prefix + QLatin1Char('/') + QFile::decodeName(e->d_name);
        if (type == DT_DIR) {
            const int sub = ::openat(fd, e->d_name,
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                listFolder(sub, path, files);
            continue;
        }
        if (type != DT_REG && type != DT_LNK)
            continue;
        // The target's kind and stamp: a link to a folder or to nothing is
        // no file.
        if (::fstatat(fd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        files->insert(path, Entry{stampOf(st), type == DT_LNK});
    }
    ::closedir(dir);
}

} // namespace

Files list(const QString &root)
{
    Files files;
    const int fd = ::open(QFile::encodeName(root).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        listFolder(fd, root.endsWith(QLatin1Char('/')) ? root.chopped(1) : root, &files);
    return files;
}

} // namespace FolderWalk
