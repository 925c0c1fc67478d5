/*
 * Packs a built library into bytes and rebuilds it from them, both against a listing of files. put
 * writes songs, singers, albums, charts and warnings in that order, and read must take them in the
 * same order and widths. Links between records are written as positions in the lists instead of
 * ids, and what the listing or another record already gives, such as a song's path, size, singer
 * and album, is left out. Both return false at the first mismatch and change their outputs only on
 * success.
 */
#include "libraryimage.h"

#include "catalog.h"
#include "indexbytes.h"

#include <QFile>
#include <QHash>

#include <vector>

namespace LibraryImage {
namespace {

using namespace IndexBytes;

// Longest play length read accepts: 360000 seconds, or 100 hours. It also keeps the later cast to
// int in range.
constexpr quint32 kMaxSeconds = 100 * 3600;
constexpr quint32 kNone = 0xffffffff;

// "/music" becomes "/music/" and "/" stays as it is, so a relative path can be appended directly.
QString insideOf(const QString &root)
{
    return root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
}

// Index of the item of list whose address is item, as a 4-byte number; kNone
// for none.
template <typename T>
quint32 indexIn(const QList<T> &list, const T *item)
{
    // Pointer arithmetic, so item must be an element of this very list, as the pointers from
    // Library's lookups are for its own lists. The third element gives 2.
    return item ? quint32(item - list.constData()) : kNone;
}

// The image holds the position in the catalog, not the key, so it keeps its meaning only while the
// catalog keeps its order.
quint32 categoryIndex(const QString &key)
{
    quint32 i = 0;
    for (const Catalog::SingerCategory &c : Catalog::singerCategories()) {
        if (key == QLatin1String(c.key))
            return i;
        ++i;
    }
    return kNone;
}

// Ids are written without a length, so each must have exactly kIdSize characters; otherwise
// everything after it would be read out of step.
bool putId(QByteArray *out, const QString &id)
{
    if (id.size() != kIdSize)
        return false;
    out->append(id.toLatin1());
    return true;
}

} // namespace

bool put(QByteArray *out, const FolderWalk::Listing &listing, const QString &root,
         const Library &library, const QStringList &warnings)
{
    // Path to position in the listing, so that finding a song's file takes one lookup.
    QHash<QString, quint32> places;
    places.reserve(listing.fileCount());
    for (qsizetype i = 0; i < listing.fileCount(); ++i)
        places.insert(listing.file(i).pathText(), quint32(i));
    const QString inside = insideOf(root);
    // Collected here and appended to *out at the end, so a refusal halfway adds nothing to *out.
    QByteArray o;
    const QList<Song> &songs = library.songs();
    putU32(&o, quint32(songs.size()));
    for (const Song &s : songs) {
        // Only the file's position is written. read rebuilds the path from the listing and the
        // root, so both must give exactly what the song holds.
        const quint32 place = places.value(s.relativePath, kNone);
        if (place == kNone || s.filePath != inside + s.relativePath)
            return false;
        const FolderWalk::Listing::File file = listing.file(place);
        // Size and time are not written either, as read takes them from the listing. The stamp
        // counts nanoseconds and the song milliseconds: 1500000000 becomes 1500.
        if (s.size != file.stamp.size || s.modified != file.stamp.modifiedNs / 1000000)
            return false;
        putU32(&o, place);
        if (!putId(&o, s.id))
            return false;
        putText(&o, s.title);
        putU32(&o, quint32(s.seconds));
        putLines(&o, s.lyricLines);
        putLines(&o, s.timedLyricLines);
    }
    const QList<Singer> &singers = library.singers();
    const QList<Album> &albums = library.albums();
    putU32(&o, quint32(singers.size()));
    for (const Singer &s : singers) {
        if (!putId(&o, s.id))
            return false;
        putText(&o, s.name);
        putU32(&o, quint32(s.categories.size()));
        for (const QString &key : s.categories) {
            const quint32 category = categoryIndex(key);
            if (category == kNone)
                return false;
            putU32(&o, category);
        }
        putU32(&o, quint32(s.albumIds.size()));
        for (const QString &id : s.albumIds) {
            // The albums are written after the singers, so read has to hold these positions back
            // until it knows the albums.
            const quint32 album = indexIn(albums, library.album(id));
            if (album == kNone)
                return false;
            putU32(&o, album);
        }
    }
    putU32(&o, quint32(albums.size()));
    for (const Album &a : albums) {
        const Singer *singer = library.singer(a.singerId);
        if (!putId(&o, a.id) || !singer)
            return false;
        putText(&o, a.name);
        putU32(&o, indexIn(singers, singer));
        putU32(&o, quint32(a.songIds.size()));
        for (const QString &id : a.songIds) {
            const Song *song = library.song(id);
            // The song's own record leaves out singer and album; read fills them in from the album
            // that lists the song, so they must agree here.
            if (!song || song->singer != singer->name || song->album != a.name)
                return false;
            putU32(&o, indexIn(songs, song));
        }
    }
    const auto charts = Catalog::chartCategories();
    // Charts are written in catalog order without their keys, so the library must have exactly one
    // for each category.
    if (library.charts().size() != qsizetype(charts.size()))
        return false;
    putU32(&o, quint32(charts.size()));
    for (const Catalog::ChartCategory &c : charts) {
        const auto chart = library.charts().constFind(QLatin1String(c.key));
        if (chart == library.charts().constEnd())
            return false;
        putU32(&o, quint32(chart->size()));
        for (const ChartEntry &e : *chart) {
            putText(&o, e.title);
            putText(&o, e.singer);
        }
    }
    putLines(&o, warnings);
    *out += o;
    return true;
}

bool read(QByteArrayView bytes, const QString &root, const FolderWalk::Listing &listing,
          Library *library, QStringList *warnings)
{
    Reader in(bytes);
    const QString inside = insideOf(root);

    // Songs, in the order of their paths, each a file of the listing.
    const quint32 songCount = in.u32();
    // The smallest song record is a position, an id and four more 4-byte numbers. The count is
    // checked before reserve, so a damaged one cannot ask for a huge list, and it may not exceed
    // the files because each song needs its own.
    if (!in.fits(songCount, 4 + kIdSize + 4 + 4 + 4 + 4) || songCount > quint64(listing.fileCount()))
        return false;
    QList<Song> songs;
    songs.reserve(songCount);
    std::vector<unsigned char> taken(size_t(listing.fileCount()), 0);
    for (quint32 i = 0; i < songCount && in.ok(); ++i) {
        const quint32 place = in.u32();
        if (!in.ok() || place >= quint64(listing.fileCount()) || taken[place])
            return false;
        taken[place] = 1;
        const FolderWalk::Listing::File file = listing.file(place);
        Song s;
        Library::place(&s, inside, file.pathText(),
                       songs.isEmpty() ? nullptr : &songs.constLast());
        // fromBuilt does not sort, so the path order must be in the image already; an equal path
        // is refused as well.
        if (!songs.isEmpty() && !(songs.constLast().relativePath < s.relativePath))
            return false;
        s.size = file.stamp.size;
        s.modified = file.stamp.modifiedNs / 1000000;
        s.id = in.id();
        s.title = in.text();
        const quint32 seconds = in.u32();
        s.lyricLines = in.lines();
        s.timedLyricLines = in.lines();
        if (!in.ok() || s.title.isEmpty() || !cleanText(s.title) || seconds == 0
            || seconds > kMaxSeconds)
            return false;
        s.seconds = int(seconds);
        songs << std::move(s);
    }

    // Singers, with their albums as indices until the albums are read.
    const auto categories = Catalog::singerCategories();
    QStringList categoryKeys;
    for (const Catalog::SingerCategory &c : categories)
        categoryKeys << QLatin1String(c.key);
    const quint32 singerCount = in.u32();
    // Each singer comes from at least one song, so there cannot be more singers than songs.
    if (!in.fits(singerCount, kIdSize + 4 + 4 + 4) || singerCount > songCount)
        return false;
    QList<Singer> singers;
    singers.reserve(singerCount);
    // Positions in the album list, still unchecked; they are resolved once the albums are read.
    std::vector<std::vector<quint32>> albumsOf(singerCount);
    for (quint32 i = 0; i < singerCount && in.ok(); ++i) {
        Singer s;
        s.id = in.id();
        s.name = in.text();
        const quint32 count = in.u32();
        if (!in.ok() || !cleanText(s.name) || count > quint64(categories.size()))
            return false;
        for (quint32 n = 0; n < count; ++n) {
            const quint32 category = in.u32();
            if (!in.ok() || category >= quint64(categories.size()))
                return false;
            s.categories << categoryKeys.at(category);
        }
        const quint32 albums = in.u32();
        if (!in.fits(albums, 4))
            return false;
        for (quint32 n = 0; n < albums; ++n)
            albumsOf[i].push_back(in.u32());
        singers << std::move(s);
    }

    // Albums: every song in exactly one, which gives it its singer and album.
    const quint32 albumCount = in.u32();
    if (!in.fits(albumCount, kIdSize + 4 + 4 + 4) || albumCount > songCount)
        return false;
    QList<Album> albums;
    albums.reserve(albumCount);
    std::vector<unsigned char> placed(songCount, 0);
    for (quint32 i = 0; i < albumCount && in.ok(); ++i) {
        Album a;
        a.id = in.id();
        a.name = in.text();
        const quint32 singer = in.u32();
        const quint32 count = in.u32();
        if (!in.ok() || !cleanText(a.name) || singer >= singerCount || !in.fits(count, 4))
            return false;
        a.singerId = singers.at(singer).id;
        a.songIds.reserve(count);
        for (quint32 n = 0; n < count; ++n) {
            const quint32 song = in.u32();
            // A second mention of a song would overwrite the singer and album that the first one
            // gave it.
            if (!in.ok() || song >= songCount || placed[song])
                return false;
            placed[song] = 1;
            Song &s = songs[song];
            s.singer = singers.at(singer).name;
            s.album = a.name;
            a.songIds << s.id;
        }
        albums << std::move(a);
    }
    // A song that no album lists would be left without singer and album, since only the loop above
    // sets them.
    for (quint32 i = 0; i < songCount; ++i) {
        if (!placed[i])
            return false;
    }
    // Each album is its own singer's, listed once.
    std::vector<unsigned char> listed(albumCount, 0);
    for (quint32 i = 0; i < singerCount; ++i) {
        for (quint32 album : albumsOf[i]) {
            if (album >= albumCount || listed[album]
                || albums.at(album).singerId != singers.at(i).id)
                return false;
            listed[album] = 1;
            // Keeps the order of the image, which put took from the singer's albumIds.
            singers[i].albumIds << albums.at(album).id;
        }
    }
    for (quint32 i = 0; i < albumCount; ++i) {
        if (!listed[i])
            return false;
    }

    const auto chartList = Catalog::chartCategories();
    QMap<QString, QList<ChartEntry>> charts;
    // Charts are matched to categories by position alone, so another number of them means the
    // image belongs to a different catalog.
    if (in.u32() != quint32(chartList.size()))
        return false;
    for (const Catalog::ChartCategory &c : chartList) {
        const quint32 count = in.u32();
        // An entry is two texts, counted with at least 4 bytes each.
        if (!in.fits(count, 8))
            return false;
        QList<ChartEntry> entries;
        entries.reserve(count);
        for (quint32 n = 0; n < count && in.ok(); ++n) {
            ChartEntry e;
            e.title = in.text();
            e.singer = in.text();
            if (!in.ok() || e.title.isEmpty() || !cleanText(e.title) || !cleanText(e.singer))
                return false;
            entries << std::move(e);
        }
        charts.insert(QLatin1String(c.key), std::move(entries));
    }
    // Held back until fromBuilt has agreed, so that a refusal adds no warnings. Bytes left over
    // after them make the image invalid too.
    const QStringList kept = in.lines();
    if (!in.ok() || !in.atEnd())
        return false;
    // Adds the checks not made above, for repeated ids and singer names. The id lists were filled
    // from checked positions, which meets what fromBuilt asks of its caller.
    if (!Library::fromBuilt(std::move(songs), std::move(singers), std::move(albums),
                            std::move(charts), library))
        return false;
    *warnings << kept;
    return true;
}

} // namespace LibraryImage
