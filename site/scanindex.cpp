#include "scanindex.h"

#include "sitetext.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <taglib/taglib.h>
#include <unistd.h>

namespace ScanIndex {
namespace {

constexpr char kMagic[] = "TVSCANIX";
constexpr qsizetype kMagicSize = sizeof kMagic - 1;
// Raised whenever what a scan takes from a file changes (tag rules, lyric
// rules), so that an index of an older Tunvale is read again from the files.
constexpr quint32 kVersion = 1;
// The tag reader's own version is part of the key too: another one may read
// the same file differently.
constexpr quint32 kTagReader =
    TAGLIB_MAJOR_VERSION * 10000 + TAGLIB_MINOR_VERSION * 100 + TAGLIB_PATCH_VERSION;
constexpr qsizetype kHashSize = 20; // SHA-1 of everything before it
constexpr qint64 kMaxFileBytes = 128 * 1024 * 1024;
constexpr int kMaxSeconds = 100 * 3600;

void putU32(QByteArray *out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out->append(char((v >> (8 * i)) & 0xff));
}

void putI64(QByteArray *out, qint64 v)
{
    const auto u = quint64(v);
    for (int i = 0; i < 8; ++i)
        out->append(char((u >> (8 * i)) & 0xff));
}

void putText(QByteArray *out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    putU32(out, quint32(utf8.size()));
    out->append(utf8);
}

void putStamp(QByteArray *out, const FileStamp &s)
{
    putI64(out, s.size);
    putI64(out, s.modifiedNs);
    putI64(out, s.changedNs);
}

void putLines(QByteArray *out, const QStringList &lines)
{
    putU32(out, quint32(lines.size()));
    for (const QString &line : lines)
        putText(out, line);
}

// Reads what the put functions wrote; every read checks what is left, and
// the first failure makes every later read fail too.
class Reader
{
public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_bytes.size(); }

    quint64 unsignedBytes(int count)
    {
        if (!take(count))
            return 0;
        quint64 v = 0;
        for (int i = 0; i < count; ++i)
            v |= quint64(static_cast<unsigned char>(m_bytes[m_at - count + i])) << (8 * i);
        return v;
    }
    quint32 u32() { return quint32(unsignedBytes(4)); }
    qint64 i64() { return qint64(unsignedBytes(8)); }
    bool flag()
    {
        const quint64 v = unsignedBytes(1);
        m_ok = m_ok && v <= 1;
        return v == 1;
    }

    QString text()
    {
        const quint32 size = u32();
        if (!take(size))
            return QString();
        const QByteArrayView utf8 = m_bytes.sliced(m_at - size, size);
        m_ok = m_ok && SiteText::isUtf8(utf8.toByteArray());
        return QString::fromUtf8(utf8);
    }

    FileStamp stamp()
    {
        FileStamp s;
        s.size = i64();
        s.modifiedNs = i64();
        s.changedNs = i64();
        return s;
    }

    QStringList lines()
    {
        const quint32 count = u32();
        QStringList out;
        for (quint32 i = 0; i < count && m_ok; ++i)
            out << text();
        return out;
    }

private:
    bool take(qint64 count)
    {
        m_ok = m_ok && count <= m_bytes.size() - m_at;
        if (m_ok)
            m_at += count;
        return m_ok;
    }

    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    bool m_ok = true;
};

// A text as the scanner keeps it: one clean line.
bool cleanText(const QString &text)
{
    return SiteText::cleanLine(text) == text;
}

bool fit(const Record &r)
{
    if (r.stamp.size < 0)
        return false;
    if (!r.playable)
        return !r.why.isEmpty() && r.title.isEmpty() && r.singer.isEmpty() && r.album.isEmpty()
            && r.lyricPath.isEmpty() && r.lyricLines.isEmpty();
    // An empty title is the tags' own; the scanner takes one from the name.
    if (r.stamp.size == 0 || !cleanText(r.title) || !cleanText(r.singer)
        || !cleanText(r.album) || r.seconds <= 0 || r.seconds > kMaxSeconds)
        return false;
    if (r.lyricPath.isEmpty())
        return r.lyricLines.isEmpty() && r.timedLyricLines.isEmpty();
    return r.lyricStamp.size >= 0;
}

} // namespace

QString fileFor(const QString &root)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QByteArray name =
        QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha1).toHex();
    return cache + QStringLiteral("/tunvale-site/") + QString::fromLatin1(name)
        + QStringLiteral(".scan");
}

QByteArray encode(const QString &root, const Records &records)
{
    QByteArray out(kMagic, kMagicSize);
    putU32(&out, kVersion);
    putU32(&out, kTagReader);
    putText(&out, root);
    putU32(&out, quint32(records.size()));
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        const Record &r = it.value();
        putText(&out, it.key());
        putStamp(&out, r.stamp);
        out.append(char(r.playable ? 1 : 0));
        putText(&out, r.why);
        putText(&out, r.title);
        putText(&out, r.singer);
        putText(&out, r.album);
        putU32(&out, quint32(r.seconds));
        putText(&out, r.lyricPath);
        putStamp(&out, r.lyricStamp);
        putLines(&out, r.lyricLines);
        putLines(&out, r.timedLyricLines);
    }
    out += QCryptographicHash::hash(out, QCryptographicHash::Sha1);
    return out;
}

bool decode(const QByteArray &bytes, const QString &root, Records *records)
{
    records->clear();
    if (bytes.size() < kMagicSize + kHashSize || !bytes.startsWith(QByteArrayView(kMagic))
        || QCryptographicHash::hash(bytes.left(bytes.size() - kHashSize),
                                    QCryptographicHash::Sha1)
            != bytes.right(kHashSize))
        return false;
    Reader in(QByteArrayView(bytes).sliced(kMagicSize, bytes.size() - kMagicSize - kHashSize));
    if (in.u32() != kVersion || in.u32() != kTagReader || in.text() != root || !in.ok())
        return false;
    Records out;
    const quint32 count = in.u32();
    if (count > quint32(kMaxRecords))
        return false;
    for (quint32 i = 0; i < count && in.ok(); ++i) {
        const QString path = in.text();
        Record r;
        r.stamp = in.stamp();
        r.playable = in.flag();
        r.why = in.text();
        r.title = in.text();
        r.singer = in.text();
        r.album = in.text();
        r.seconds = int(qMin<quint32>(in.u32(), quint32(kMaxSeconds) + 1));
        r.lyricPath = in.text();
        r.lyricStamp = in.stamp();
        r.lyricLines = in.lines();
        r.timedLyricLines = in.lines();
        if (!in.ok() || path.isEmpty() || !fit(r) || out.contains(path))
            return false;
        out.insert(path, r);
    }
    if (!in.ok() || !in.atEnd())
        return false;
    *records = std::move(out);
    return true;
}

bool load(const QString &root, Records *records)
{
    records->clear();
    // Without blocking and only a regular file: whatever lies at the index's
    // place, the start goes on.
    const int fd = ::open(QFile::encodeName(fileFor(root)).constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st;
    QByteArray bytes;
    bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileBytes;
    if (read) {
        bytes.resize(qsizetype(st.st_size));
        qsizetype at = 0;
        while (at < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + at, size_t(bytes.size() - at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            at += n;
        }
        read = at == bytes.size();
    }
    ::close(fd);
    return read && decode(bytes, root, records);
}

bool save(const QString &root, const Records &records, QString *error)
{
    const QString path = fileFor(root);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)
        || !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner
                                              | QFile::ExeOwner)) {
        *error = QStringLiteral("cannot make %1").arg(folder);
        return false;
    }
    // A new file of its own (mkstemp), renamed over the index: whatever was at
    // the index's place, a link included, is replaced, never written through.
    // No sync: a cut index only costs one full scan.
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        *error = QStringLiteral("cannot write in %1: %2").arg(folder, qt_error_string(errno));
        return false;
    }
    const QByteArray bytes = encode(root, records);
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        at += n;
    }
    const int writeError = at == bytes.size() ? 0 : errno ? errno : EIO;
    if (::close(fd) != 0 || writeError != 0
        || ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        *error = QStringLiteral("cannot write %1: %2")
                     .arg(path, qt_error_string(writeError ? writeError : errno));
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

} // namespace ScanIndex
