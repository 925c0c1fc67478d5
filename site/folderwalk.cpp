#include "folderwalk.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FolderWalk {
namespace {

// Threads of a walk besides the one that finishes it: listing a folder is
// mostly the kernel's work on its directory and inode caches, which several
// threads do at once.
constexpr int kMaxWalkHelpers = 4;
// Subfolders enough to share out among the threads: the top levels are
// listed on one thread until there are this many.
constexpr size_t kShareOut = 32;
constexpr size_t kStampBytes = 3 * 8;

ScanIndex::FileStamp stampOf(const struct stat &st)
{
    ScanIndex::FileStamp s;
    s.size = qint64(st.st_size);
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

void putU32(char *to, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        to[i] = char((v >> (8 * i)) & 0xff);
}

void putI64(char *to, qint64 v)
{
    const auto u = quint64(v);
    for (int i = 0; i < 8; ++i)
        to[i] = char((u >> (8 * i)) & 0xff);
}

quint64 getBytes(const char *from, int count)
{
    quint64 v = 0;
    for (int i = 0; i < count; ++i)
        v |= quint64(static_cast<unsigned char>(from[i])) << (8 * i);
    return v;
}

// What one thread found: paths back to back in names.
struct Found
{
    struct File
    {
        size_t at;
        size_t length;
        ScanIndex::FileStamp stamp;
        bool link;
    };
    QByteArrayView path(const File &f) const
    {
        return QByteArrayView(names.data() + f.at, qsizetype(f.length));
    }
    // In byte order of the paths; done by each thread for its own files.
    void sort()
    {
        std::sort(files.begin(), files.end(),
                  [this](const File &a, const File &b) { return path(a) < path(b); });
    }

    std::string names;
    std::vector<File> files;
};

// A folder still to be listed: its name in the open folder parent.
struct Pending
{
    int parent;
    std::string name;
    std::string prefix; // path below the root with a final "/"
};

struct linux_dirent64
{
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

class Walker
{
public:
    explicit Walker(NameFilter filter) : m_filter(filter) {}

    // Lists the folder open at fd, whose path below the root is prefix, and
    // its subfolders; takes fd over.
    void listTree(int fd, const std::string &prefix, Found *found)
    {
        std::vector<Pending> subfolders;
        listFolder(fd, prefix, found, &subfolders);
        for (const Pending &p : subfolders) {
            const int sub = openFolder(fd, p.name);
            if (sub >= 0)
                listTree(sub, p.prefix, found);
        }
        ::close(fd);
    }

    // Lists the files of the folder open at fd (prefix: its path below the
    // root) into found, and its subfolders into subfolders; keeps fd open.
    void listFolder(int fd, const std::string &prefix, Found *found,
                    std::vector<Pending> *subfolders)
    {
        // Raw directory reads into one buffer: no DIR and the calls it makes.
        alignas(linux_dirent64) char buffer[32 * 1024];
        for (;;) {
            const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
            if (got <= 0)
                return;
            for (long at = 0; at < got;) {
                const auto *e = reinterpret_cast<const linux_dirent64 *>(buffer + at);
                at += e->d_reclen;
                take(fd, e->d_name, e->d_type, prefix, found, subfolders);
            }
        }
    }

    static int openFolder(int parent, const std::string &name)
    {
        return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }

private:
    void take(int fd, const char *name, unsigned char type, const std::string &prefix,
              Found *found, std::vector<Pending> *subfolders)
    {
        if (name[0] == '.')
            return; // ".", ".." and hidden names
        const size_t nameLength = std::strlen(name);
        struct stat st;
        bool statted = false;
        if (type == DT_UNKNOWN) {
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK
                 : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
            statted = type == DT_REG;
        }
        if (type == DT_DIR) {
            std::string path = prefix;
            path.append(name, nameLength).push_back('/');
            subfolders->push_back(Pending{fd, std::string(name, nameLength), std::move(path)});
            return;
        }
        if (type != DT_REG && type != DT_LNK)
            return;
        if (m_filter && !m_filter(QByteArrayView(name, qsizetype(nameLength))))
            return;
        bool link = type == DT_LNK;
        // A regular file is taken as it is, never through a link that
        // replaced it since the directory was read.
        if (!statted && !link && ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        link = link || S_ISLNK(st.st_mode);
        // A link's kind and stamp are its target's: a link to a folder or to
        // nothing is no file.
        if (link && ::fstatat(fd, name, &st, 0) != 0)
            return;
        if (!S_ISREG(st.st_mode))
            return;
        found->files.push_back(
            {found->names.size(), prefix.size() + nameLength, stampOf(st), link});
        found->names.append(prefix).append(name, nameLength);
    }

    const NameFilter m_filter;
};

} // namespace

Listing::File Listing::file(qsizetype i) const
{
    const char *entry = m_bytes.constData() + m_offsets[size_t(i)];
    const auto length = qsizetype(getBytes(entry, 4));
    File f;
    f.path = QByteArrayView(entry + 4, length);
    const char *stamp = entry + 4 + length;
    f.stamp.size = qint64(getBytes(stamp, 8));
    f.stamp.modifiedNs = qint64(getBytes(stamp + 8, 8));
    f.stamp.changedNs = qint64(getBytes(stamp + 16, 8));
    f.link = stamp[kStampBytes] != 0;
    return f;
}

bool Listing::fromBytes(QByteArray bytes, Listing *listing)
{
    Listing out;
    QByteArrayView previous;
    for (qsizetype at = 0; at < bytes.size();) {
        if (bytes.size() - at < 4)
            return false;
        const quint64 length = getBytes(bytes.constData() + at, 4);
        if (length == 0 || quint64(bytes.size() - at - 4) < length + kStampBytes + 1)
            return false;
        const QByteArrayView path(bytes.constData() + at + 4, qsizetype(length));
        const char flag = path.data()[path.size() + kStampBytes];
        if ((flag != 0 && flag != 1) || (!previous.isNull() && !(previous < path)))
            return false;
        out.m_links = out.m_links || flag == 1;
        out.m_offsets.push_back(at);
        previous = path;
        at += 4 + qsizetype(length) + qsizetype(kStampBytes) + 1;
    }
    out.m_bytes = std::move(bytes);
    *listing = std::move(out);
    return true;
}

struct Walk::State
{
    explicit State(NameFilter filter) : walker(filter) {}

    // Lists the subtrees still pending into into, until none is left.
    void work(Found *into)
    {
        for (size_t i; (i = nextTree++) < pending.size();) {
            const int fd = Walker::openFolder(pending[i].parent, pending[i].name);
            if (fd >= 0)
                walker.listTree(fd, pending[i].prefix, into);
        }
    }

    Walker walker;
    std::vector<Found> found; // [0] the calling thread's, then one per helper
    std::vector<int> open;    // the folders listed first, parents of pending
    std::vector<Pending> pending;
    std::atomic<size_t> nextTree{0};
    std::vector<std::thread> helpers;
    bool finished = false;
};

Walk::Walk(const QString &root, NameFilter filter)
    : m_state(std::make_unique<State>(filter))
{
    State &s = *m_state;
    const int rootFd = ::open(QFile::encodeName(root).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int helpers =
        qBound(0, int(std::thread::hardware_concurrency()) - 1, kMaxWalkHelpers);
    s.found.resize(size_t(helpers) + 1);
    if (rootFd < 0)
        return;

    // The top folders are listed here, level by level, until there are
    // enough subfolders to share out; then each thread lists whole subtrees,
    // taking the next one when done, with no other hand-over between them.
    s.open = {rootFd};
    std::vector<std::string> prefixes{std::string()};
    for (;;) {
        s.pending.clear();
        for (size_t i = 0; i < s.open.size(); ++i)
            s.walker.listFolder(s.open[i], prefixes[i], &s.found[0], &s.pending);
        if (s.pending.empty() || s.pending.size() >= kShareOut || helpers == 0)
            break;
        std::vector<int> next;
        std::vector<std::string> nextPrefixes;
        for (Pending &p : s.pending) {
            const int fd = Walker::openFolder(p.parent, p.name);
            if (fd >= 0) {
                next.push_back(fd);
                nextPrefixes.push_back(std::move(p.prefix));
            }
        }
        for (int fd : s.open)
            ::close(fd);
        s.open = std::move(next);
        prefixes = std::move(nextPrefixes);
    }
    try {
        for (int t = 1; t <= helpers && size_t(t) <= s.pending.size(); ++t) {
            s.helpers.emplace_back([&s, t] {
                s.work(&s.found[size_t(t)]);
                s.found[size_t(t)].sort();
            });
        }
    } catch (const std::system_error &) {
        // No more threads: the ones there are (finish() at least) do it all.
    }
}

Walk::~Walk()
{
    finish();
}

Listing Walk::finish()
{
    Listing listing;
    State &s = *m_state;
    if (s.finished)
        return listing;
    s.finished = true;
    s.work(&s.found[0]);
    s.found[0].sort();
    for (std::thread &t : s.helpers)
        t.join();
    for (int fd : s.open)
        ::close(fd);

    // The threads' sorted files merged in byte order of the paths, as one
    // byte string.
    const std::vector<Found> &found = s.found;
    size_t bytes = 0;
    size_t count = 0;
    for (const Found &f : found) {
        for (const Found::File &file : f.files)
            bytes += 4 + file.length + kStampBytes + 1;
        count += f.files.size();
    }
    listing.m_bytes.resize(qsizetype(bytes));
    listing.m_offsets.reserve(count);
    std::vector<size_t> next(found.size(), 0);
    char *to = listing.m_bytes.data();
    for (size_t n = 0; n < count; ++n) {
        size_t from = found.size();
        for (size_t t = 0; t < found.size(); ++t) {
            if (next[t] < found[t].files.size()
                && (from == found.size()
                    || found[t].path(found[t].files[next[t]])
                        < found[from].path(found[from].files[next[from]])))
                from = t;
        }
        const Found::File &file = found[from].files[next[from]++];
        listing.m_offsets.push_back(to - listing.m_bytes.constData());
        putU32(to, quint32(file.length));
        std::memcpy(to + 4, found[from].names.data() + file.at, file.length);
        to += 4 + file.length;
        putI64(to, file.stamp.size);
        putI64(to + 8, file.stamp.modifiedNs);
        putI64(to + 16, file.stamp.changedNs);
        to[kStampBytes] = file.link ? 1 : 0;
        to += kStampBytes + 1;
        listing.m_links = listing.m_links || file.link;
    }
    return listing;
}

Listing walk(const QString &root, NameFilter filter)
{
    return Walk(root, filter).finish();
}

Files filesOf(const QString &root, const Listing &listing)
{
    Files files;
    files.reserve(listing.fileCount());
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    for (qsizetype i = 0; i < listing.fileCount(); ++i) {
        const Listing::File f = listing.file(i);
        files.insert(prefix + f.pathText(), Entry{f.stamp, f.link});
    }
    return files;
}

} // namespace FolderWalk
