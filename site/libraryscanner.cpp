#include "libraryscanner.h"

#include "catalog.h"
#include "chartsfile.h"
#include "safefile.h"
#include "sitetext.h"
#include "tagtext.h"

#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/textidentificationframe.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

namespace LibraryScanner {
namespace {

constexpr int kMaxSongs = 20000;
constexpr qint64 kMaxLyricBytes = 256 * 1024;
constexpr qint64 kMaxChartsBytes = 1024 * 1024;

QString fromTagLib(const TagLib::String &s)
{
    return QString::fromUtf8(s.toCString(true));
}

// Which of title, artist and album of an MP3 file are stored as 8-bit text
// (an ID3v2 frame so marked, or only the ID3v1 tag): their bytes may be
// Latin-1, GBK or UTF-8 (tagtext.h). Tags of other formats are Unicode.
std::array<bool, 3> eightBitFields(const QString &path)
{
    std::array<bool, 3> eightBit{false, false, false};
    TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
    if (!file.isValid())
        return eightBit;
    const TagLib::ID3v2::Tag *id3v2 = file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr;
    const char *frames[] = {"TIT2", "TPE1", "TALB"};
    for (int i = 0; i < 3; ++i) {
        const TagLib::ID3v2::FrameList list =
            id3v2 ? id3v2->frameList(frames[i]) : TagLib::ID3v2::FrameList();
        const auto *text = list.isEmpty()
            ? nullptr
            : dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame *>(list.front());
        eightBit[i] = text ? text->textEncoding() == TagLib::String::Latin1 : file.hasID3v1Tag();
    }
    return eightBit;
}

// Read through SafeFile: a link out of root, a FIFO or a device is never read.
bool readSmallFile(const QString &root, const QString &path, qint64 limit, QByteArray *bytes)
{
    return SafeFile::readInside(root, path, limit, bytes);
}

// The lyric file beside media: its shown lines, and its lines with their LRC
// tags when it has time tags.
QStringList readLyrics(const QString &root, const QFileInfo &media, QStringList *timed)
{
    const QString base = media.absolutePath() + QLatin1Char('/') + media.completeBaseName();
    for (const char *ext : {".lrc", ".LRC", ".txt", ".TXT"}) {
        QByteArray bytes;
        const QString path = base + QLatin1String(ext);
        if (QFileInfo(path).isFile() && readSmallFile(root, path, kMaxLyricBytes, &bytes)) {
            const QString text = SiteText::decodeTextFile(bytes);
            *timed = SiteText::timedLyricLines(text);
            return SiteText::lyricLines(text);
        }
    }
    return {};
}

// The song of a media file; false (with the reason in why) when it is no
// song the site can offer: the tag reader cannot open it or finds no length.
bool readSong(const QString &root, const QFileInfo &info, Song *out, QString *why)
{
    Song song;
    song.filePath = info.absoluteFilePath();
    song.relativePath = QDir(root).relativeFilePath(song.filePath);
    song.extension = info.suffix().toLower();
    song.size = info.size();
    song.modified = info.lastModified().toMSecsSinceEpoch();
    const QString relative = QDir(root).relativeFilePath(info.absolutePath());
    if (relative != QLatin1String("."))
        song.folders = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (song.size == 0) {
        *why = QStringLiteral("empty file");
        return false;
    }

    TagLib::FileRef ref(QFile::encodeName(song.filePath).constData(), true,
                        TagLib::AudioProperties::Fast);
    if (ref.isNull() || !ref.audioProperties()) {
        *why = QStringLiteral("not a media file the tag reader can open");
        return false;
    }
    const int milliseconds = ref.audioProperties()->lengthInMilliseconds();
    if (milliseconds <= 0) {
        *why = QStringLiteral("no play length");
        return false;
    }
    song.seconds = qMax(1, (milliseconds + 500) / 1000);
    if (ref.tag()) {
        QStringList fields{fromTagLib(ref.tag()->title()), fromTagLib(ref.tag()->artist()),
                           fromTagLib(ref.tag()->album())};
        const std::array<bool, 3> eightBit = song.extension == QLatin1String("mp3")
            ? eightBitFields(song.filePath)
            : std::array<bool, 3>{false, false, false};
        QList<QByteArray> bytes;
        for (int i = 0; i < 3; ++i) {
            if (eightBit[i])
                bytes << fields.at(i).toLatin1();
        }
        const QStringList decoded =
            TagText::decode(bytes, song.folders + QStringList{info.fileName()});
        for (int i = 0, next = 0; i < 3; ++i) {
            if (eightBit[i])
                fields[i] = decoded.at(next++);
        }
        song.title = SiteText::cleanLine(fields.at(0));
        song.singer = SiteText::cleanLine(fields.at(1));
        song.album = SiteText::cleanLine(fields.at(2));
    }

    const QString name = SiteText::cleanLine(info.completeBaseName());
    const qsizetype dash = name.indexOf(QLatin1String(" - "));
    if (song.title.isEmpty())
        song.title = dash > 0 ? name.mid(dash + 3).trimmed() : name;
    if (song.singer.isEmpty() && dash > 0)
        song.singer = name.left(dash).trimmed();
    if (song.album.isEmpty() && !song.folders.isEmpty())
        song.album = SiteText::cleanLine(song.folders.last());
    if (song.title.isEmpty())
        song.title = QStringLiteral("未命名歌曲");
    song.lyricLines = readLyrics(root, info, &song.timedLyricLines);
    *out = song;
    return true;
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

    QStringList paths;
    QDirIterator it(root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (!Catalog::mediaContentType(info.suffix().toLower()))
            continue;
        const QStringList parts = QDir(root).relativeFilePath(path).split(QLatin1Char('/'));
        if (std::any_of(parts.cbegin(), parts.cend(),
                        [](const QString &p) { return p.startsWith(QLatin1Char('.')); }))
            continue;
        if (!info.canonicalFilePath().startsWith(inside)) {
            *warnings << QStringLiteral("outside the library, skipped: %1").arg(path);
            continue;
        }
        paths << path;
    }
    std::sort(paths.begin(), paths.end());
    if (paths.size() > kMaxSongs) {
        *warnings << QStringLiteral("more than %1 songs; the rest is skipped").arg(kMaxSongs);
        paths = paths.mid(0, kMaxSongs);
    }

    QList<Song> songs;
    qsizetype read = 0;
    for (const QString &path : paths) {
        Song song;
        QString why;
        if (readSong(root, QFileInfo(path), &song, &why))
            songs << song;
        else
            *warnings << QStringLiteral("not playable (%1), skipped: %2").arg(why, path);
        if (progress && ++read % ProgressStep == 0)
            progress(read);
    }

    ChartsFile charts;
    QByteArray chartBytes;
    if (QFileInfo(inside + QStringLiteral("charts.txt")).isFile()
        && readSmallFile(root, inside + QStringLiteral("charts.txt"), kMaxChartsBytes,
                         &chartBytes)) {
        QStringList chartWarnings;
        charts = ChartsFileFormat::parse(SiteText::decodeTextFile(chartBytes), &chartWarnings);
        for (const QString &w : chartWarnings)
            *warnings << QStringLiteral("charts.txt ") + w;
    }
    *library = Library(std::move(songs), charts);
    return true;
}

} // namespace LibraryScanner
