/*
 * Turns the result of a scan into one checksummed block of bytes and back, and stores it as a file
 * for each music folder. encode writes the magic, versions and folder, then the listing and
 * library with their lengths, the records and a closing checksum; save puts these bytes on disk.
 * Stored goes the other way: its constructor checks the frame and notes where each part lies, and
 * its methods decode a part when asked. decode and load take the parts through it and hand out
 * nothing unless they all read well.
 */
#include "scanindex.h"

#include "catalog.h"
#include "folderwalk.h"
#include "indexbytes.h"
#include "libraryimage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <taglib/taglib.h>
#include <unistd.h>
#include <zlib.h>

namespace ScanIndex {
namespace {

using namespace IndexBytes;

constexpr char kMagic[] = "TVSCANIX";
constexpr qsizetype kMagicSize = sizeof kMagic - 1;
// Raised whenever what a scan takes from a file changes (tag rules, lyric
// rules) or what the library builds from it, so that an index of an older
// Tunvale is read again from the files.
constexpr quint32 kVersion = 2;
// The tag reader's own version is part of the key too: another one may read
// the same file differently.
constexpr quint32 kTagReader =
    TAGLIB_MAJOR_VERSION * 10000 + TAGLIB_MINOR_VERSION * 100 + TAGLIB_PATCH_VERSION;
constexpr qsizetype kCheckSize = 4; // CRC-32 of everything before it
constexpr qint64 kMaxFileBytes = 128 * 1024 * 1024;
constexpr int kMaxSeconds = 100 * 3600;

// The Qt library the index was written with: the library's order and search
// texts follow its case folding.
QString qtVersion()
{
    // qVersion names the Qt loaded at run time, so changing the shared library alone is enough to
    // make an index unfit.
    return QString::fromLatin1(qVersion());
}

// zlib takes a length as uInt, which can be narrower than qsizetype, so long input goes in pieces
// of at most 1 GiB, each carrying on the sum of the one before. The result is the same as for one
// call.
quint32 checkOf(QByteArrayView bytes)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    for (qsizetype at = 0; at < bytes.size();) {
        const auto chunk = uInt(qMin<qsizetype>(bytes.size() - at, 1 << 30));
        crc = ::crc32(crc, reinterpret_cast<const Bytef *>(bytes.data() + at), chunk);
        at += chunk;
    }
    return quint32(crc);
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
    // Lyric lines can't stand without the file they came from. With a path, both lists may still
    // be empty.
    if (r.lyricPath.isEmpty())
        return r.lyricLines.isEmpty() && r.timedLyricLines.isEmpty();
    return r.lyricStamp.size >= 0;
}

// readRecords takes the fields in exactly this order, so a change here needs the same change there
// and a new kVersion. The hash gives the records in no fixed order, so equal contents may encode
// to different bytes.
void putRecords(QByteArray *out, const Records &records)
{
    putU32(out, quint32(records.size()));
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        const Record &r = it.value();
        putText(out, it.key());
        putStamp(out, r.stamp);
        out->append(char(r.playable ? 1 : 0));
        putText(out, r.why);
        putText(out, r.title);
        putText(out, r.singer);
        putText(out, r.album);
        putU32(out, quint32(r.seconds));
        putText(out, r.lyricPath);
        putStamp(out, r.lyricStamp);
        putLines(out, r.lyricLines);
        putLines(out, r.timedLyricLines);
    }
}

bool readRecords(QByteArrayView bytes, Records *records)
{
    Reader in(bytes);
    Records out;
    const quint32 count = in.u32();
    // The count comes from the file, so it is bounded before reserve sets memory aside for it.
    if (count > quint32(kMaxRecords))
        return false;
    out.reserve(count);
    for (quint32 i = 0; i < count && in.ok(); ++i) {
        const QString path = in.text();
        Record r;
        r.stamp = in.stamp();
        r.playable = in.flag();
        r.why = in.text();
        r.title = in.text();
        r.singer = in.text();
        r.album = in.text();
        // Anything above the limit becomes 360001, which fit refuses for a playable song; a plain
        // cast of a large value could turn negative.
        r.seconds = int(qMin<quint32>(in.u32(), quint32(kMaxSeconds) + 1));
        r.lyricPath = in.text();
        r.lyricStamp = in.stamp();
        r.lyricLines = in.lines();
        r.timedLyricLines = in.lines();
        // A path met twice is refused, since a hash filled from one scan holds each path once.
        if (!in.ok() || path.isEmpty() || !fit(r) || out.contains(path))
            return false;
        out.insert(path, r);
    }
    // Bytes left over after the last record make the part unfit, just as missing ones do. records
    // is assigned only after this, so a failure leaves it as it was.
    if (!in.ok() || !in.atEnd())
        return false;
    *records = std::move(out);
    return true;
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

QByteArray encode(const QString &root, const Contents &contents)
{
    QByteArray out(kMagic, kMagicSize);
    putU32(&out, kVersion);
    putU32(&out, kTagReader);
    putText(&out, qtVersion());
    putText(&out, root);
    // A library is kept only with the listing it was built from.
    QByteArray library;
    // The listing is parsed here because LibraryImage::put needs its decoded form. When either
    // step fails, the library is cleared and both parts are written with length 0, while the
    // records are still kept.
    FolderWalk::Listing listing;
    if (contents.listing.isEmpty() || !FolderWalk::Listing::fromBytes(contents.listing, &listing)
        || !LibraryImage::put(&library, listing, root, contents.library, contents.warnings))
        library.clear();
    const QByteArray kept = library.isEmpty() ? QByteArray() : contents.listing;
    putU32(&out, quint32(kept.size()));
    out += kept;
    putU32(&out, quint32(library.size()));
    out += library;
    putRecords(&out, contents.records);
    // The sum is worked out before putU32 appends to out, so it covers everything but itself.
    putU32(&out, checkOf(out));
    return out;
}

Stored::Stored(QByteArray bytes, const QString &root)
    : m_bytes(std::move(bytes)), m_root(root)
{
    // For input shorter than the checksum body is negative, and the size test then returns before
    // any slice is taken. The least that passes is 8 bytes of magic and 4 of checksum.
    const qsizetype body = m_bytes.size() - kCheckSize;
    if (body < kMagicSize || !m_bytes.startsWith(QByteArrayView(kMagic, kMagicSize)))
        return;
    Reader check(QByteArrayView(m_bytes).sliced(body));
    if (check.u32() != checkOf(QByteArrayView(m_bytes).first(body)))
        return;
    const QByteArrayView all = QByteArrayView(m_bytes).first(body);
    Reader in(all.sliced(kMagicSize));
    if (in.u32() != kVersion || in.u32() != kTagReader || in.text() != qtVersion()
        || in.text() != root || !in.ok())
        return;
    const QByteArrayView listing = in.bytes(in.u32());
    const QByteArrayView library = in.bytes(in.u32());
    // The two parts come together or not at all, as encode writes them.
    if (!in.ok() || listing.isEmpty() != library.isEmpty())
        return;
    // Offsets are kept instead of views, so they stay right when a Stored is copied or moved along
    // with its bytes.
    m_listingAt = listing.data() - m_bytes.constData();
    m_listingSize = listing.size();
    m_libraryAt = library.data() - m_bytes.constData();
    m_librarySize = library.size();
    // The records have no length of their own: they fill what lies between the library's end and
    // the checksum.
    m_recordsAt = m_libraryAt + m_librarySize;
    m_recordsSize = body - m_recordsAt;
    m_valid = true;
}

Stored Stored::load(const QString &root)
{
    // Without blocking and only a regular file: whatever lies at the index's
    // place, the start goes on.
    const int fd = ::open(QFile::encodeName(fileFor(root)).constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Stored();
    struct stat st;
    QByteArray bytes;
    // The size is tested before the buffer is made, so an oversized file costs no memory.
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
        // A file that shrank while being read comes up short here and gives an invalid Stored.
        read = at == bytes.size();
    }
    ::close(fd);
    return read ? Stored(std::move(bytes), root) : Stored();
}

// In an invalid Stored the offset and size are both 0, so this is an empty view.
QByteArrayView Stored::listing() const
{
    return QByteArrayView(m_bytes).sliced(m_listingAt, m_listingSize);
}

bool Stored::library(Library *library, QStringList *warnings) const
{
    FolderWalk::Listing files;
    // The stored listing is decoded first, because LibraryImage::read needs it to rebuild the
    // library. The tests run left to right, so an invalid index or one without a listing decodes
    // nothing.
    return m_valid && m_listingSize > 0
        && FolderWalk::Listing::fromBytes(listing().toByteArray(), &files)
        && LibraryImage::read(QByteArrayView(m_bytes).sliced(m_libraryAt, m_librarySize),
                              m_root, files, library, warnings);
}

bool Stored::records(Records *records) const
{
    records->clear();
    return m_valid
        && readRecords(QByteArrayView(m_bytes).sliced(m_recordsAt, m_recordsSize), records);
}

namespace {

// Everything is gathered in out and moved over at the end, so a library that fails after the
// records were read leaves contents empty. An index without a library is still good for its
// records.
bool decodeStored(const Stored &stored, Contents *contents)
{
    *contents = Contents();
    Contents out;
    if (!stored.isValid() || !stored.records(&out.records))
        return false;
    if (!stored.listing().isEmpty()) {
        if (!stored.library(&out.library, &out.warnings))
            return false;
        out.listing = stored.listing().toByteArray();
    }
    *contents = std::move(out);
    return true;
}

} // namespace

bool decode(const QByteArray &bytes, const QString &root, Contents *contents)
{
    return decodeStored(Stored(bytes, root), contents);
}

bool load(const QString &root, Contents *contents)
{
    return decodeStored(Stored::load(root), contents);
}

bool save(const QString &root, const Contents &contents, QString *error)
{
    const QString path = fileFor(root);
    const QString folder = QFileInfo(path).absolutePath();
    // The permissions are set on each save, so a folder that already existed with wider ones is
    // narrowed as well.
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
    // mkstemp writes the chosen name into temporary, which rename and unlink use later. The file
    // lies in the index's own folder, so the rename stays within one file system, where it is
    // atomic.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        *error = QStringLiteral("cannot write in %1: %2").arg(folder, qt_error_string(errno));
        return false;
    }
    const QByteArray bytes = encode(root, contents);
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        at += n;
    }
    // A write that returns 0 need not set errno, so EIO stands in when it is 0; otherwise the
    // short file would pass for a good one.
    const int writeError = at == bytes.size() ? 0 : errno ? errno : EIO;
    // close comes first so that the descriptor is released even after a failed write, and its own
    // error counts too. The rename is reached only when all bytes were written, so a failure until
    // then leaves the old index in place.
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
