#include "libraryscanner.h"

#include "catalog.h"
#include "chartsfile.h"
#include "sitetext.h"

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace LibraryScanner {
namespace {

constexpr int kMaxSongs = 20000;
constexpr qint64 kMaxLyricBytes = 256 * 1024;
constexpr qint64 kMaxChartsBytes = 1024 * 1024;

QString fromTagLib(const TagLib::String &s)
{
    return SiteText::cleanLine(QString::fromUtf8(s.toCString(true)));
}

bool readSmallFile(const QString &path, qint64 limit, QByteArray *bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.read(limit);
    return true;
}

QStringList readLyrics(const QFileInfo &media)
{
    const QString base = media.absolutePath() + QLatin1Char('/') + media.completeBaseName();
    for (const char *ext : {".lrc", ".LRC", ".txt", ".TXT"}) {
        QByteArray bytes;
        const QString path = base + QLatin1String(ext);
        if (QFileInfo(path).isFile() && readSmallFile(path, kMaxLyricBytes, &bytes))
            return SiteText::lyricLines(SiteText::decodeTextFile(bytes));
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
        song.title = fromTagLib(ref.tag()->title());
        song.singer = fromTagLib(ref.tag()->artist());
        song.album = fromTagLib(ref.tag()->album());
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
    song.lyricLines = readLyrics(info);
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
