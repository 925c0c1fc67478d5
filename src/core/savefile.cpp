#include "core/savefile.h"

#include "core/trace.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SaveFileError::SaveFileError(const QString &path, const QString &reason)
    : std::runtime_error(QStringLiteral("无法保存文件 %1：%2")
                             .arg(QDir::toNativeSeparators(path), reason)
                             .toStdString()),
      m_path(path),
      m_reason(reason)
{
}

QString SaveFileError::message() const
{
    return QString::fromUtf8(what());
}

namespace SaveFile {
namespace {

// An old file larger than this is overwritten in place without a copy kept
// (no file Tunvale writes comes near it).
constexpr qint64 MaxKeptOldBytes = qint64(256) << 20;

QString systemReason(const QString &what, int error)
{
    if (error == 0)
        return what;
    return what + QStringLiteral("（") + QString::fromLocal8Bit(std::strerror(error))
         + QStringLiteral("）");
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Writes all of bytes at offset; false with errno set on failure.
bool writeAllAt(int fd, const char *bytes, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t done = ::pwrite(fd, bytes, size_t(size), off_t(offset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            if (done == 0)
                errno = EIO;
            return false;
        }
        bytes += done;
        size -= done;
        offset += done;
    }
    return true;
}

// The device a Writer writes a new file through: buffered, and it keeps the
// system's reason of the first write that failed.
class FileWriter : public QIODevice
{
public:
    explicit FileWriter(int fd) : m_fd(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    int failure() const { return m_errno; }
    bool flushAll()
    {
        if (m_errno != 0)
            return false;
        if (!writeAllAt(m_fd, m_buffer.constData(), m_buffer.size(), m_written)) {
            m_errno = errno;
            return false;
        }
        m_written += m_buffer.size();
        m_buffer.clear();
        return true;
    }

protected:
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_errno != 0)
            return -1;
        m_buffer.append(data, size);
        if (m_buffer.size() >= (qint64(64) << 10) && !flushAll())
            return -1;
        return size;
    }
    qint64 readData(char *, qint64) override { return -1; }

private:
    int m_fd;
    QByteArray m_buffer;
    qint64 m_written = 0;
    int m_errno = 0;
};

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    // close() reports a write the file system could only refuse then.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// The file a save finally writes: the target of a link at path.
QString resolved(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() && info.exists())
        return info.canonicalFilePath();
    return info.absoluteFilePath();
}

QString keptOldPath(const QString &path)
{
    const QByteArray key = QCryptographicHash::hash(encoded(QFileInfo(path).absoluteFilePath()),
                                                    QCryptographicHash::Sha1);
    return stateFolder() + QStringLiteral("unfinished-") + QString::fromLatin1(key.toHex());
}

// Writes bytes to a new file beside path and renames it over path. Returns
// false with *reason unset when the folder takes no new file (the caller
// writes in place then); throws SaveFileError for any other failure.
bool replaceByRename(const QString &path, const Writer &writer, const QByteArray *bytes)
{
    const QString target = resolved(path);
    struct stat old = {};
    const bool existed = ::stat(encoded(target).constData(), &old) == 0;
    // An unnamed file first: a kill during the write leaves nothing behind.
    // It gets a name just before the rename.
    const QString folder = QFileInfo(target).absolutePath();
    int fd = ::open(encoded(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    const bool unnamed = fd >= 0;
    QString temporary;
    // "tvl.ini.Ab3xYz": a save killed before its rename may leave it behind.
    const auto newName = [&] {
        static const char letters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        QString name = target + QLatin1Char('.');
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
        return name;
    };
    if (!unnamed && (errno == EACCES || errno == EPERM))
        return false;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = newName();
        fd = ::open(encoded(temporary).constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM)
            return false;
        throw SaveFileError(path, systemReason(QStringLiteral("无法创建文件"), errno));
    }
    Descriptor file(fd);
    const auto fail = [&](const QString &what, int error) {
        if (!temporary.isEmpty())
            ::unlink(encoded(temporary).constData());
        throw SaveFileError(path, systemReason(what, error));
    };
    if (existed)
        ::fchmod(fd, old.st_mode & 07777);
    FileWriter device(fd);
    const bool written = bytes ? device.write(*bytes) == bytes->size() : writer(&device);
    if (!written || !device.flushAll())
        fail(QStringLiteral("写入失败"), device.failure());
    if (::fsync(fd) != 0)
        fail(QStringLiteral("写入失败"), errno);
    for (int attempt = 0; unnamed && temporary.isEmpty() && attempt < 16; ++attempt) {
        const QString name = newName();
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, encoded(name).constData(),
                     AT_SYMLINK_FOLLOW) == 0)
            temporary = name;
        else if (errno != EEXIST)
            fail(QStringLiteral("无法创建文件"), errno);
    }
    if (::rename(encoded(temporary).constData(), encoded(target).constData()) != 0)
        fail(QStringLiteral("无法替换原文件"), errno);
    // Synced already: a failure to close loses nothing.
    file.close();
    return true;
}

// Puts bytes into the open regular file fd in place: room for all of them is
// taken first, so that a full disk or a size limit fails before one old byte
// is overwritten. False with errno set on failure.
bool overwrite(int fd, const QByteArray &bytes)
{
    if (!bytes.isEmpty()) {
        const int error = ::posix_fallocate(fd, 0, off_t(bytes.size()));
        if (error != 0 && error != EOPNOTSUPP && error != EINVAL) {
            errno = error;
            return false;
        }
    }
    return writeAllAt(fd, bytes.constData(), bytes.size(), 0)
        && ::ftruncate(fd, off_t(bytes.size())) == 0 && ::fdatasync(fd) == 0;
}

// Reads all of the open file fd, at most limit bytes; false when it holds more
// or a read fails.
bool readAllOf(int fd, qint64 limit, QByteArray *out)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || info.st_size > limit)
        return false;
    out->resize(qsizetype(info.st_size));
    qint64 done = 0;
    while (done < out->size()) {
        const ssize_t got = ::pread(fd, out->data() + done, size_t(out->size() - done), done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

// Writes the kept copy of the old bytes: the target's path on the first line,
// then the bytes. Replaced whole, and synced, before the target is touched.
void keepOld(const QString &path, const QString &target, const QByteArray &old)
{
    const QString copy = keptOldPath(path);
    if (!QDir().mkpath(stateFolder()))
        throw SaveFileError(path, QStringLiteral("无法在 %1 保留原文件")
                                      .arg(QDir::toNativeSeparators(stateFolder())));
    const QByteArray contents = encoded(target) + '\n' + old;
    try {
        if (!replaceByRename(copy, {}, &contents))
            throw SaveFileError(copy, systemReason(QStringLiteral("无法创建文件"), EACCES));
    } catch (const SaveFileError &error) {
        throw SaveFileError(path, QStringLiteral("无法保留原文件：") + error.reason());
    }
}

// The target itself is rewritten where its folder takes no new file. The old
// bytes stay in the state folder until the new ones are written and synced;
// should the write be cut short (a kill, a power cut), recover() puts them
// back at the next start.
void writeInPlace(const QString &path, const Writer &writer)
{
    const QString target = resolved(path);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!writer(&buffer))
        throw SaveFileError(path, QStringLiteral("写入失败"));
    const QByteArray bytes = buffer.data();

    const int fd = ::open(encoded(target).constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A file that is not there cannot be made in a folder that took none.
        const int error = errno == ENOENT ? EACCES : errno;
        throw SaveFileError(path, systemReason(QStringLiteral("无法创建文件"), error));
    }
    Descriptor file(fd);
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw SaveFileError(path, QStringLiteral("无法创建文件（这不是一个普通文件）"));
    QByteArray old;
    const bool keep = info.st_size <= MaxKeptOldBytes;
    if (keep) {
        if (!readAllOf(fd, MaxKeptOldBytes, &old))
            throw SaveFileError(path, systemReason(QStringLiteral("无法读取原文件"), errno));
        keepOld(path, target, old);
    }
    if (!overwrite(fd, bytes)) {
        const int error = errno;
        // Put the old bytes back at once; should that fail too, the next
        // start does it from the kept copy.
        if (keep && overwrite(fd, old))
            ::unlink(encoded(keptOldPath(path)).constData());
        throw SaveFileError(path, systemReason(QStringLiteral("写入失败"), error));
    }
    if (!file.close())
        throw SaveFileError(path, systemReason(QStringLiteral("写入失败"), errno));
    if (keep)
        ::unlink(encoded(keptOldPath(path)).constData());
}

void writeFile(const QString &path, const Writer &writer)
{
    if (!replaceByRename(path, writer, nullptr))
        writeInPlace(path, writer);
}

} // namespace

QString stateFolder()
{
    const QString configured = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base = QDir::isAbsolutePath(configured)
                           ? configured
                           : QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base) + QStringLiteral("/tunvale/");
}

void write(const QString &path, const Writer &writer)
{
    if (!Trace::enabled()) {
        writeFile(path, writer);
        return;
    }
    try {
        writeFile(path, writer);
    } catch (const SaveFileError &error) {
        Trace::line("save", QStringLiteral("failed ") + error.message());
        throw;
    }
    Trace::line("save", QStringLiteral("saved ") + path);
}

void write(const QString &path, const QByteArray &bytes)
{
    write(path, [&bytes](QIODevice *device) { return device->write(bytes) == bytes.size(); });
}

namespace {

// A kept copy is named only once it is whole: a save killed while it wrote
// one leaves the copy's own temporary file ("unfinished-….Ab3xYz") and a
// target it never touched. Such leftovers are dropped.
void dropUnnamedCopies(const QString &copy)
{
    const QFileInfo info(copy);
    // "NAME.??????", compared by hand: a name filter is a regular expression
    // compiled on every call, and this runs for every kept file at start.
    const QString prefix = info.fileName() + QLatin1Char('.');
    const QStringList names =
        QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QString &name : names) {
        if (name.size() == prefix.size() + 6 && name.startsWith(prefix, Qt::CaseInsensitive))
            ::unlink(encoded(info.absolutePath() + QLatin1Char('/') + name).constData());
    }
}

} // namespace

bool recover(const QString &path)
{
    const QString copy = keptOldPath(path);
    dropUnnamedCopies(copy);
    const int copyFd = ::open(encoded(copy).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (copyFd < 0)
        return false;
    Descriptor copyFile(copyFd);
    QByteArray contents;
    if (!readAllOf(copyFd, MaxKeptOldBytes + 4096, &contents))
        return false;
    const qsizetype lineEnd = contents.indexOf('\n');
    if (lineEnd < 0)
        return false;
    const QByteArray target = contents.left(lineEnd);
    const QByteArray old = contents.mid(lineEnd + 1);
    const int fd = ::open(target.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    Descriptor file(fd);
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !overwrite(fd, old)
        || !file.close())
        return false;
    ::unlink(encoded(copy).constData());
    if (Trace::enabled())
        Trace::line("save", QStringLiteral("recovered ") + path);
    return true;
}

} // namespace SaveFile
