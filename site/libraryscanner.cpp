#include "libraryscanner.h"

#include "catalog.h"
#include "chartsfile.h"
#include "sitetext.h"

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

QString fromTagLib(const TagLib::String &s, bool latin1)
{
    const QString text = QString::fromUtf8(s.toCString(true));
    return SiteText::cleanLine(latin1 ? SiteText::repairLatin1(text) : text);
}

// Which of title, artist and album of an MP3 file are stored as Latin-1 text
// (an ID3v2 frame so marked, or only the ID3v1 tag): Chinese taggers often put
// GBK bytes there. Tags of other formats are Unicode.
std::array<bool, 3> latin1Fields(const QString &path)
{
    std::array<bool, 3> latin1{false, false, false};
    TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
    if (!file.isValid())
        return latin1;
    const TagLib::ID3v2::Tag *id3v2 = file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr;
    const char *frames[] = {"TIT2", "TPE1", "TALB"};
    for (int i = 0; i < 3; ++i) {
        const TagLib::ID3v2::FrameList list =
            id3v2 ? id3v2->frameList(frames[i]) : TagLib::ID3v2::FrameList();
        const auto *text = list.isEmpty()
            ? nullptr
            : dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame *>(list.front());
        latin1[i] = text ? text->textEncoding() == TagLib::String::Latin1 : file.hasID3v1Tag();
    }
    return latin1;
}

bool readSmallFile(const QString &path, qint64 limit, QByteArray *bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.read(limit);
    return true;
}

// The lyric file beside media: its shown lines, and its lines with their LRC
// tags when it has time tags.
QStringList readLyrics(const QFileInfo &media, QStringList *timed)
{
    const QString base = media.absolutePath() + QLatin1Char('/') + media.completeBaseName();
    for (const char *ext : {".lrc", ".LRC", ".txt", ".TXT"}) {
        QByteArray bytes;
        const QString path = base + QLatin1String(ext);
        if (QFileInfo(path).isFile() && readSmallFile(path, kMaxLyricBytes, &bytes)) {
            const QString text = SiteText::decodeTextFile(bytes);
            *timed = SiteText::timedLyricLines(text);
            return SiteText::lyricLines(text);
        }
    }
    return {};
}

Song readSong(const QString &root, const QFileInfo &info)
{
    Song song;
    song.filePath = info.absoluteFilePath();
    song.extension = info.suffix().toLower();
    song.size = info.size();
    song.modified = info.lastModified().toMSecsSinceEpoch();
    const QString relative = QDir(root).relativeFilePath(info.absolutePath());
    if (relative != QLatin1String("."))
        song.folders = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);

    TagLib::FileRef ref(QFile::encodeName(song.filePath).constData(), true,
                        TagLib::AudioProperties::Fast);
    if (!ref.isNull() && ref.tag()) {
        const std::array<bool, 3> latin1 = song.extension == QLatin1String("mp3")
            ? latin1Fields(song.filePath)
            : std::array<bool, 3>{false, false, false};
        song.title = fromTagLib(ref.tag()->title(), latin1[0]);
        song.singer = fromTagLib(ref.tag()->artist(), latin1[1]);
        song.album = fromTagLib(ref.tag()->album(), latin1[2]);
    }
    if (!ref.isNull() && ref.audioProperties())
        song.seconds = ref.audioProperties()->lengthInSeconds();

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
    song.lyricLines = readLyrics(info, &song.timedLyricLines);
    return song;
}

} // namespace

bool scan(const QString &folder, Library *library, QStringList *warnings, QString *error)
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
    for (const QString &path : paths)
        songs << readSong(root, QFileInfo(path));

    ChartsFile charts;
    QByteArray chartBytes;
    if (QFileInfo(inside + QStringLiteral("charts.txt")).isFile()
        && readSmallFile(inside + QStringLiteral("charts.txt"), kMaxChartsBytes, &chartBytes)) {
        QStringList chartWarnings;
        charts = ChartsFileFormat::parse(SiteText::decodeTextFile(chartBytes), &chartWarnings);
        for (const QString &w : chartWarnings)
            *warnings << QStringLiteral("charts.txt ") + w;
    }
    *library = Library(std::move(songs), charts);
    return true;
}

} // namespace LibraryScanner
