#include "libraryscanner.h"

#include "catalog.h"
#include "chartsfile.h"
#include "folderwalk.h"
#include "safefile.h"
#include "scanindex.h"
#include "sitetext.h"
#include "tagtext.h"

#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/textidentificationframe.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace LibraryScanner {
namespace {

constexpr int kMaxSongs = ScanIndex::kMaxRecords;
constexpr qint64 kMaxLyricBytes = 256 * 1024;
constexpr qint64 kMaxChartsBytes = 1024 * 1024;
// Threads that read tags at a scan, and the fewest files that are worth one.
constexpr int kMaxScanThreads = 8;
constexpr qsizetype kPathsPerThread = 64;

QString fromTagLib(const TagLib::String &s)
{
    return QString::fromUtf8(s.toCString(true));
}

// Which of title, artist and album of an MP3 file are stored as 8-bit text
// (an ID3v2 frame so marked, or only the ID3v1 tag): their bytes may be
// Latin-1, GBK or UTF-8 (tagtext.h). Tags of other formats are Unicode.
std::array<bool, 3> eightBitFields(TagLib::File *opened)
{
    std::array<bool, 3> eightBit{false, false, false};
    auto *file = dynamic_cast<TagLib::MPEG::File *>(opened);
    if (!file || !file->isValid())
        return eightBit;
    const TagLib::ID3v2::Tag *id3v2 = file->hasID3v2Tag() ? file->ID3v2Tag() : nullptr;
    const char *frames[] = {"TIT2", "TPE1", "TALB"};
    for (int i = 0; i < 3; ++i) {
        const TagLib::ID3v2::FrameList list =
            id3v2 ? id3v2->frameList(frames[i]) : TagLib::ID3v2::FrameList();
        const auto *text = list.isEmpty()
            ? nullptr
            : dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame *>(list.front());
        eightBit[i] = text ? text->textEncoding() == TagLib::String::Latin1 : file->hasID3v1Tag();
    }
    return eightBit;
}

// Read through SafeFile: a link out of root, a FIFO or a device is never read.
bool readSmallFile(const QString &root, const QString &path, qint64 limit, QByteArray *bytes)
{
    return SafeFile::readInside(root, path, limit, bytes);
}

// The lyric file beside media (files: what the folder holds) into record:
// its shown lines, and its lines with their LRC tags when it has time tags. A
// lyric file whose stamp is the one in known is not read again.
void readLyrics(const QString &inside, const QString &media, const FolderWalk::Files &files,
                const ScanIndex::Record &known, ScanIndex::Record *record)
{
    const qsizetype slash = media.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = media.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > slash + 1 ? media.left(dot) : media;
    for (const char *ext : {".lrc", ".LRC", ".txt", ".TXT"}) {
        const QString path = base + QLatin1String(ext);
        const auto file = files.constFind(path);
        if (file == files.constEnd())
            continue;
        const QString relative = path.mid(inside.size());
        const ScanIndex::FileStamp stamp = file->stamp;
        // A link is read again each time, so that what it leads to is checked
        // by the reading itself, never taken on trust from the index.
        if (!file->link && known.lyricPath == relative && known.lyricStamp == stamp) {
            record->lyricLines = known.lyricLines;
            record->timedLyricLines = known.timedLyricLines;
        } else {
            QByteArray bytes;
            if (!readSmallFile(inside, path, kMaxLyricBytes, &bytes))
                continue;
            const QString text = SiteText::decodeTextFile(bytes);
            record->timedLyricLines = SiteText::timedLyricLines(text);
            record->lyricLines = SiteText::lyricLines(text);
        }
        record->lyricPath = relative;
        record->lyricStamp = stamp;
        return;
    }
}

// What the tags of a media file say, with one opening of the file; not
// playable (with the reason in why) when the tag reader cannot open it or
// finds no length.
ScanIndex::Record readTags(const QString &path, const QString &extension,
                           const QStringList &names)
{
    ScanIndex::Record r;
    TagLib::FileRef ref(QFile::encodeName(path).constData(), true,
                        TagLib::AudioProperties::Fast);
    if (ref.isNull() || !ref.audioProperties()) {
        r.why = QStringLiteral("not a media file the tag reader can open");
        return r;
    }
    const int milliseconds = ref.audioProperties()->lengthInMilliseconds();
    if (milliseconds <= 0) {
        r.why = QStringLiteral("no play length");
        return r;
    }
    r.playable = true;
    r.seconds = qMax(1, (milliseconds + 500) / 1000);
    if (ref.tag()) {
        QStringList fields{fromTagLib(ref.tag()->title()), fromTagLib(ref.tag()->artist()),
                           fromTagLib(ref.tag()->album())};
        const std::array<bool, 3> eightBit = extension == QLatin1String("mp3")
            ? eightBitFields(ref.file())
            : std::array<bool, 3>{false, false, false};
        QList<QByteArray> bytes;
        for (int i = 0; i < 3; ++i) {
            if (eightBit[i])
                bytes << fields.at(i).toLatin1();
        }
        const QStringList decoded = TagText::decode(bytes, names);
        for (int i = 0, next = 0; i < 3; ++i) {
            if (eightBit[i])
                fields[i] = decoded.at(next++);
        }
        r.title = SiteText::cleanLine(fields.at(0));
        r.singer = SiteText::cleanLine(fields.at(1));
        r.album = SiteText::cleanLine(fields.at(2));
    }
    return r;
}

// The record of the media file at path (below inside): known's when its stamp
// is still the file's, else read from the file. *read tells which.
ScanIndex::Record recordOf(const QString &inside, const QString &path,
                           const FolderWalk::Files &files, const ScanIndex::Records &known,
                           bool *read)
{
    const QString relative = path.mid(inside.size());
    const ScanIndex::FileStamp stamp = files.value(path).stamp;
    const auto old = known.constFind(relative);
    ScanIndex::Record r;
    *read = old == known.constEnd() || old->stamp != stamp;
    if (!*read) {
        r = *old;
        r.lyricLines.clear();
        r.timedLyricLines.clear();
        r.lyricPath.clear();
        r.lyricStamp = {};
    } else if (stamp.size <= 0) {
        r.why = QStringLiteral("empty file");
    } else {
        // The folder names and the file name, which tip the reading of 8-bit tags.
        const QStringList names = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        r = readTags(path, names.last().mid(names.last().lastIndexOf(QLatin1Char('.')) + 1)
                               .toLower(),
                     names);
    }
    r.stamp = stamp;
    if (r.playable) {
        const ScanIndex::Record none;
        readLyrics(inside, path, files, old == known.constEnd() ? none : *old, &r);
        if (old != known.constEnd()
            && (old->lyricPath != r.lyricPath || old->lyricStamp != r.lyricStamp))
            *read = true;
    }
    return r;
}

// The records of the media files at paths, on a few threads: the tag reader
// spends most of a first scan waiting for the files. read[i] tells whether
// the record of paths[i] was read from its file (see recordOf).
std::vector<ScanIndex::Record> recordsOf(const QString &inside, const QStringList &paths,
                                         const FolderWalk::Files &files,
                                         const ScanIndex::Records &known,
                                         std::vector<unsigned char> *read,
                                         const Progress &progress)
{
    std::vector<ScanIndex::Record> out(size_t(paths.size()));
    std::atomic<qsizetype> next{0};
    std::atomic<qsizetype> done{0};
    // Progress is told on the calling thread only, in steps, as the files are
    // done in whatever order.
    qsizetype told = 0;
    const auto tell = [&](qsizetype upTo) {
        for (; progress && told + ProgressStep <= upTo; told += ProgressStep)
            progress(told + ProgressStep);
    };
    // Only const access to the shared lists and hashes, so that none detaches.
    const auto work = [&](bool caller) {
        for (qsizetype i; (i = next++) < paths.size();) {
            bool fromFile = false;
            out[size_t(i)] = recordOf(inside, paths.at(i), files, known, &fromFile);
            (*read)[size_t(i)] = fromFile ? 1 : 0;
            const qsizetype finished = ++done;
            if (caller)
                tell(finished);
        }
    };
    const int threads = paths.size() < kPathsPerThread
        ? 1
        : qBound(1, int(std::thread::hardware_concurrency()), kMaxScanThreads);
    std::vector<std::thread> others;
    try {
        for (int t = 1; t < threads; ++t)
            others.emplace_back(work, false);
    } catch (const std::system_error &) {
        // No more threads: the ones there are (this one at least) do it all.
    }
    work(true);
    for (std::thread &t : others)
        t.join();
    tell(done);
    return out;
}

// The song of a media file at path (below inside) from what its record says.
Song songOf(const QString &inside, const QString &path, const ScanIndex::Record &r,
            const Song *previous)
{
    Song song;
    Library::place(&song, inside, path.mid(inside.size()), previous);
    const QString fileName = song.relativePath.mid(song.relativePath.lastIndexOf(u'/') + 1);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    song.size = r.stamp.size;
    // As QFileInfo::lastModified() gives it: whole milliseconds.
    song.modified = r.stamp.modifiedNs / 1000000;
    song.title = r.title;
    song.singer = r.singer;
    song.album = r.album;
    song.seconds = r.seconds;

    const QString name = SiteText::cleanLine(fileName.left(dot));
    const qsizetype dash = name.indexOf(QLatin1String(" - "));
    if (song.title.isEmpty())
        song.title = dash > 0 ? name.mid(dash + 3).trimmed() : name;
    if (song.singer.isEmpty() && dash > 0)
        song.singer = name.left(dash).trimmed();
    if (song.album.isEmpty() && !song.folders.isEmpty())
        song.album = SiteText::cleanLine(song.folders.last());
    if (song.title.isEmpty())
        song.title = QStringLiteral("未命名歌曲");
    song.lyricLines = r.lyricLines;
    song.timedLyricLines = r.timedLyricLines;
    return song;
}

// The files a scan reads, by name: media files, and the lyric and text files
// that may be a song's lyrics or charts.txt (ASCII case is ignored; a name
// whose extension holds anything else is no media file either).
bool scannedName(QByteArrayView name)
{
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0 || name.size() - dot - 1 > 4)
        return false;
    char lower[4];
    qsizetype n = 0;
    for (char c : name.sliced(dot + 1))
        lower[n++] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    const QLatin1StringView extension(lower, n);
    return extension == QLatin1StringView("lrc") || extension == QLatin1StringView("txt")
        || Catalog::mediaContentType(extension);
}

} // namespace

bool scan(const QString &folder, Library *library, QStringList *warnings, QString *error)
{
    return scan(folder, library, warnings, error, {});
}

bool scan(const QString &folder, Library *library, QStringList *warnings, QString *error,
          const Progress &progress)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        *error = QStringLiteral("not a folder: %1").arg(folder);
        return false;
    }
    const QString inside = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');

    // The folder is listed on other threads while this one reads the index
    // and decodes the library kept in it, then helps to finish the listing;
    // the kept library is taken when the folder is as it was.
    FolderWalk::Walk walk(root, scannedName);
    ScanIndex::Stored stored = ScanIndex::Stored::load(root);
    Library kept;
    QStringList keptWarnings;
    const bool keptFits = stored.isValid() && !stored.listing().isEmpty()
        && stored.library(&kept, &keptWarnings);
    const FolderWalk::Listing listing = walk.finish();
    // A link is looked at again on every start (where it leads may change
    // without any stamp of the listing changing).
    const bool sameListing = stored.listing() == QByteArrayView(listing.bytes());
    if (keptFits && sameListing && !listing.hasLinks()) {
        *library = std::move(kept);
        *warnings << keptWarnings;
        return true;
    }
    // A kept library that does not decode makes the whole index unfit.
    ScanIndex::Records known;
    if (stored.isValid() && (keptFits || stored.listing().isEmpty()))
        stored.records(&known);
    stored = ScanIndex::Stored();
    kept = Library();

    // Links to folders are not followed and the root is canonical, so only a
    // file that is itself a link can lie outside.
    const FolderWalk::Files files = FolderWalk::filesOf(root, listing);
    QStringList found; // the warnings of this scan, kept with the library
    QStringList paths;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString &path = it.key();
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
        if (dot <= slash || !Catalog::mediaContentType(path.mid(dot + 1).toLower()))
            continue;
        if (it->link && !QFileInfo(path).canonicalFilePath().startsWith(inside)) {
            found << QStringLiteral("outside the library, skipped: %1").arg(path);
            continue;
        }
        paths << path;
    }
    std::sort(paths.begin(), paths.end());
    if (paths.size() > kMaxSongs) {
        found << QStringLiteral("more than %1 songs; the rest is skipped").arg(kMaxSongs);
        paths = paths.mid(0, kMaxSongs);
    }

    std::vector<unsigned char> read(size_t(paths.size()), 0);
    const std::vector<ScanIndex::Record> records =
        recordsOf(inside, paths, files, known, &read, progress);
    ScanIndex::Contents contents;
    contents.records.reserve(paths.size());
    const bool changed = std::find(read.cbegin(), read.cend(), 1) != read.cend();
    QList<Song> songs;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString &path = paths.at(i);
        const ScanIndex::Record &r = records[size_t(i)];
        // A file gone since the listing is not kept: its next stamp decides.
        if (r.stamp.size >= 0)
            contents.records.insert(path.mid(inside.size()), r);
        if (r.playable)
            songs << songOf(inside, path, r, songs.isEmpty() ? nullptr : &songs.constLast());
        else
            found << QStringLiteral("not playable (%1), skipped: %2").arg(r.why, path);
    }

    ChartsFile charts;
    QByteArray chartBytes;
    if (QFileInfo(inside + QStringLiteral("charts.txt")).isFile()
        && readSmallFile(root, inside + QStringLiteral("charts.txt"), kMaxChartsBytes,
                         &chartBytes)) {
        QStringList chartWarnings;
        charts = ChartsFileFormat::parse(SiteText::decodeTextFile(chartBytes), &chartWarnings);
        for (const QString &w : chartWarnings)
            found << QStringLiteral("charts.txt ") + w;
    }
    *library = Library(std::move(songs), charts);
    *warnings << found;

    if (changed || contents.records.size() != known.size() || !sameListing || !keptFits) {
        contents.listing = listing.bytes();
        contents.library = *library;
        contents.warnings = found;
        QString why;
        if (!ScanIndex::save(root, contents, &why))
            *warnings << QStringLiteral("the scan index is not kept: %1").arg(why);
    }
    return true;
}

} // namespace LibraryScanner
