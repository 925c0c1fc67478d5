/*
 * Turns a flat list of songs into a linked library of singers, albums, categories and charts, then
 * answers lookups and searches on it. Building runs in a fixed order: the songs are sorted and
 * given ids first, singers and albums are grouped from them, and the categories, charts and search
 * index read the finished lists. The hash tables hold positions in the lists, not pointers, so a
 * list must keep its order once it is indexed. A library can also be put together from lists built
 * before, which skips the grouping and makes only the lookups and the search index again.
 */
#include "library.h"

#include "catalog.h"

#include <QCollator>
#include <QCryptographicHash>
#include <QLocale>

#include <algorithm>
#include <span>
#include <vector>

namespace {

// Length of the "topsongs" chart when neither charts.txt nor a folder fills it.
constexpr int kNewestSongs = 50;

bool lessText(const QString &a, const QString &b)
{
    // Empty names go last; otherwise case-insensitive, then exact, for a
    // stable order.
    if (a.isEmpty() != b.isEmpty())
        return b.isEmpty();
    // "abc" and "ABC" compare equal here, so the exact comparison decides and puts "ABC" first;
    // two different names never count as equal.
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

// lessText for texts whose SearchIndex::folded forms are foldedA and foldedB:
// QString's case-insensitive order is the order of the folded texts.
bool lessFolded(const QString &a, const QString &b, const QString &foldedA,
                const QString &foldedB)
{
    if (a.isEmpty() != b.isEmpty())
        return b.isEmpty();
    const int c = foldedA.compare(foldedB);
    return c != 0 ? c < 0 : a < b;
}

// Which categories of a list the folders of a song are named after (a
// folder named by the category's key, in any case, or by its caption), one
// bit per category in list order. Songs share folders, so each folder name is
// weighed once.
class FolderCategories
{
public:
    // Category needs a key and a name. QLatin1String only points at the key's characters, so these
    // must outlive this object; the captions are copied.
    template <typename Category>
    explicit FolderCategories(std::span<const Category> categories)
    {
        for (const Category &c : categories) {
            m_keys << QLatin1String(c.key);
            m_names << QString::fromUtf8(c.name);
        }
    }

    // Joins the bits of all the song's folders: folders matching entries 0 and 2 of the list give
    // 1 | 4 = 5, and a song whose folders match nothing gives 0. The mask has 32 bits, so the list
    // may hold at most 32 categories.
    quint32 of(const Song &song)
    {
        quint32 mask = 0;
        for (const QString &folder : song.folders) {
            auto it = m_masks.constFind(folder);
            if (it == m_masks.constEnd()) {
                // A folder that names no category is stored with 0 too, so the next song in it
                // needs no comparison either.
                quint32 bits = 0;
                for (qsizetype i = 0; i < m_keys.size(); ++i) {
                    if (folder.compare(m_keys.at(i), Qt::CaseInsensitive) == 0
                        || folder == m_names.at(i))
                        bits |= 1u << i;
                }
                it = m_masks.insert(folder, bits);
            }
            mask |= *it;
        }
        return mask;
    }

private:
    // In step with m_names: position i in both belongs to bit i.
    QList<QLatin1String> m_keys;
    QStringList m_names;
    // Folder name to its bits, filled by of() as new names turn up.
    QHash<QString, quint32> m_masks;
};

// The id for key that is not yet in taken (see the class comment), recorded
// there with its index.
QString freshId(const QString &key, qsizetype index, QHash<QString, qsizetype> *taken)
{
    // Whoever asks first keeps the id of the plain key, so callers must come in a fixed order, by
    // path or name, for the ids to stay the same from one run to the next.
    QString id = Library::idOf(key);
    for (int n = 2; taken->contains(id); ++n)
        id = Library::idOf(key + QLatin1Char('\n') + QString::number(n));
    taken->insert(id, index);
    return id;
}

enum class Script { None, Chinese, JapaneseKorean, Latin };

// The script a singer's name is written in: kana or hangul make it Japanese
// or Korean, else Han characters Chinese, else Latin letters Latin.
Script scriptOf(const QString &name)
{
    bool han = false;
    bool latin = false;
    for (QChar c : name) {
        const ushort u = c.unicode();
        // Hiragana and katakana, then the hangul syllables and two blocks of hangul jamo. One such
        // character settles the matter, even after Han characters, since Japanese names mix both.
        if ((u >= 0x3040 && u <= 0x30ff) || (u >= 0xac00 && u <= 0xd7af)
            || (u >= 0x1100 && u <= 0x11ff) || (u >= 0x3130 && u <= 0x318f))
            return Script::JapaneseKorean;
        han = han || (u >= 0x4e00 && u <= 0x9fff) || (u >= 0x3400 && u <= 0x4dbf)
            || (u >= 0xf900 && u <= 0xfaff);
        // Only letters below U+0250 count, so a name of digits, punctuation or, say, Cyrillic
        // letters stays at None.
        latin = latin || (u < 0x250 && c.isLetter());
    }
    // A name that mixes Han and Latin, such as "A中", counts as Chinese.
    return han ? Script::Chinese : latin ? Script::Latin : Script::None;
}

// Both keys of a pair are returned, since the script does not tell a man's name from a woman's.
// Script::None yields an empty list, which leaves the singer without a category.
QStringList categoriesByScript(Script script)
{
    switch (script) {
    case Script::Chinese:
        return {QStringLiteral("cmale"), QStringLiteral("cfemale")};
    case Script::JapaneseKorean:
        return {QStringLiteral("jkmale"), QStringLiteral("jkfemale")};
    case Script::Latin:
        return {QStringLiteral("west")};
    case Script::None:
        break;
    }
    return {};
}

// The search field by field with QString's case-insensitive comparisons, for
// the words the search index cannot take (see SearchIndex::searchable).
QList<const Song *> searchByFields(const QList<Song> &songs, const QString &word,
                                   const QStringList &parts, int limit)
{
    // Every match is collected before the limit applies, because a better one may come late in the
    // list.
    QList<QPair<int, const Song *>> ranked;
    for (const Song &s : songs) {
        int rank = -1;
        // The tests run from best to worst and the first that holds gives the rank, so a word
        // found in both title and album counts as a title match.
        if (s.title.compare(word, Qt::CaseInsensitive) == 0)
            rank = 0;
        else if (s.title.contains(word, Qt::CaseInsensitive))
            rank = 1;
        else if (s.singer.contains(word, Qt::CaseInsensitive))
            rank = 2;
        else if (s.album.contains(word, Qt::CaseInsensitive))
            rank = 3;
        else if (parts.size() > 1
                 && std::all_of(parts.cbegin(), parts.cend(), [&s](const QString &p) {
                        // Each part may be found in a different field: "moon lee" matches the
                        // title "Moon" by the singer "Lee", though no field holds the whole text.
                        return s.title.contains(p, Qt::CaseInsensitive)
                            || s.singer.contains(p, Qt::CaseInsensitive)
                            || s.album.contains(p, Qt::CaseInsensitive);
                    }))
            rank = 4;
        if (rank >= 0)
            ranked << qMakePair(rank, &s);
    }
    // Stable, so songs of the same rank stay in library order.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<const Song *> out;
    for (const auto &r : ranked) {
        if (out.size() >= limit)
            break;
        out << r.second;
    }
    return out;
}

// What the search index reads of each song.
std::vector<SearchIndex::Fields> searchFields(const QList<Song> &songs)
{
    // One entry per song at the same position, which lets search apply the positions from the
    // index to m_songs.
    std::vector<SearchIndex::Fields> fields;
    fields.reserve(size_t(songs.size()));
    for (const Song &s : songs)
        fields.push_back({s.title, s.singer, s.album});
    return fields;
}

} // namespace

// The ids need the sorted list: m_songIndex stores positions, and on a clash the earlier path
// keeps the plain id. buildSingers then copies the ids into the albums and fills m_singers, which
// buildCategories goes through.
Library::Library(QList<Song> songs, const ChartsFile &charts)
    : m_songs(std::move(songs))
{
    const auto byPath = [](const Song &a, const Song &b) {
        return a.relativePath < b.relativePath;
    };
    // The scanner gives them in order already.
    if (!std::is_sorted(m_songs.cbegin(), m_songs.cend(), byPath))
        std::stable_sort(m_songs.begin(), m_songs.end(), byPath);
    for (qsizetype i = 0; i < m_songs.size(); ++i)
        m_songs[i].id = freshId(m_songs.at(i).relativePath, i, &m_songIndex);
    buildSingers();
    buildCategories(charts);
    buildCharts(charts);
    m_searchIndex = SearchIndex(searchFields(m_songs));
}

// Works on a local library and moves it to *library at the end, so a refusal leaves *library as it
// was. The lists are taken in the order given and not sorted here.
bool Library::fromBuilt(QList<Song> songs, QList<Singer> singers, QList<Album> albums,
                        QMap<QString, QList<ChartEntry>> charts, Library *library)
{
    Library out;
    out.m_songs = std::move(songs);
    out.m_singers = std::move(singers);
    out.m_albums = std::move(albums);
    out.m_charts = std::move(charts);
    const auto fresh = [](QHash<QString, qsizetype> *taken, const QString &key, qsizetype i) {
        // Inserting a key that is there already replaces its value and leaves the size alone, so
        // an unchanged size means a duplicate.
        const qsizetype before = taken->size();
        taken->insert(key, i);
        return taken->size() > before;
    };
    out.m_songIndex.reserve(out.m_songs.size());
    out.m_singerIndex.reserve(out.m_singers.size());
    out.m_singerByName.reserve(out.m_singers.size());
    out.m_albumIndex.reserve(out.m_albums.size());
    for (qsizetype i = 0; i < out.m_songs.size(); ++i) {
        if (!fresh(&out.m_songIndex, out.m_songs.at(i).id, i))
            return false;
    }
    // Comes before the albums, whose check looks up their singer in m_singerIndex. Names must be
    // unique too, as singerNamed finds a singer by name alone.
    for (qsizetype i = 0; i < out.m_singers.size(); ++i) {
        const Singer &s = out.m_singers.at(i);
        if (!fresh(&out.m_singerIndex, s.id, i) || !fresh(&out.m_singerByName, s.name, i))
            return false;
    }
    for (qsizetype i = 0; i < out.m_albums.size(); ++i) {
        if (!fresh(&out.m_albumIndex, out.m_albums.at(i).id, i)
            || !out.m_singerIndex.contains(out.m_albums.at(i).singerId))
            return false;
    }
    out.m_searchIndex = SearchIndex(searchFields(out.m_songs));
    *library = std::move(out);
    return true;
}

// With inside "/music/", the path "pop/west/a.MP3" gives the filePath "/music/pop/west/a.MP3", the
// extension "mp3" and the folders "pop" and "west".
void Library::place(Song *song, const QString &inside, const QString &relativePath,
                    const Song *previous)
{
    song->relativePath = relativePath;
    song->filePath = inside + relativePath;
    const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
    const QStringView fileName = QStringView(relativePath).mid(slash + 1);
    const QStringView extension = fileName.mid(fileName.lastIndexOf(QLatin1Char('.')) + 1);
    // Copying the previous song's string shares its storage instead of allocating a new one. The
    // stored extension is lower case, so "MP3" does not match it and goes through toLower.
    song->extension = previous && QStringView(previous->extension) == extension
        ? previous->extension
        : extension.toString().toLower();
    song->folders.clear();
    // A file directly in the library root has no folders.
    if (slash <= 0)
        return;
    const QStringView folder = QStringView(relativePath).left(slash + 1);
    // Equal text up to and including the last slash means the same folder. This saves most when
    // songs come in path order, where those of one folder tend to be neighbours.
    if (previous && previous->relativePath.lastIndexOf(QLatin1Char('/')) == slash
        && QStringView(previous->relativePath).left(slash + 1) == folder)
        song->folders = previous->folders;
    else
        song->folders = relativePath.left(slash).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString Library::unknownSinger()
{
    return QStringLiteral("未知歌手");
}

// The 12 digits are the first 6 bytes of the hash, or 48 bits; clashes are left to freshId.
QString Library::idOf(const QString &key)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

// The pointer leads into m_songs and holds only while this library lives unchanged; the same goes
// for the other lookups.
const Song *Library::song(const QString &id) const
{
    const auto it = m_songIndex.constFind(id);
    return it == m_songIndex.constEnd() ? nullptr : &m_songs.at(*it);
}

const Singer *Library::singer(const QString &id) const
{
    const auto it = m_singerIndex.constFind(id);
    return it == m_singerIndex.constEnd() ? nullptr : &m_singers.at(*it);
}

const Album *Library::album(const QString &id) const
{
    const auto it = m_albumIndex.constFind(id);
    return it == m_albumIndex.constEnd() ? nullptr : &m_albums.at(*it);
}

const Singer *Library::singerNamed(const QString &name) const
{
    const auto it = m_singerByName.constFind(name);
    return it == m_singerByName.constEnd() ? nullptr : &m_singers.at(*it);
}

// Works in two passes. The distinct singer names, sorted, become m_singers; then the songs, sorted
// by album and title across the whole library, are dealt out to albums. That one order is enough
// to make each singer's albumIds and each album's songIds come out sorted.
void Library::buildSingers()
{
    QStringList names;
    for (const Song &s : m_songs) {
        if (!m_singerByName.contains(s.singer)) {
            // The -1 only marks the name as seen; the real position replaces it once the names are
            // sorted.
            m_singerByName.insert(s.singer, -1);
            names << s.singer;
        }
    }
    std::sort(names.begin(), names.end(), lessText);
    for (const QString &name : names) {
        Singer singer;
        singer.name = name;
        singer.id = freshId(QStringLiteral("singer\n") + name, m_singers.size(), &m_singerIndex);
        m_singerByName.insert(name, m_singers.size());
        m_singers << singer;
    }

    // Albums of each singer, and the songs of each album, in order of name.
    QList<qsizetype> order(m_songs.size());
    // Folded once per song here, since folding inside the comparison would repeat the work
    // throughout the sort.
    std::vector<QString> albums(size_t(m_songs.size()));
    std::vector<QString> titles(size_t(m_songs.size()));
    for (qsizetype i = 0; i < order.size(); ++i) {
        order[i] = i;
        albums[size_t(i)] = SearchIndex::folded(m_songs.at(i).album);
        titles[size_t(i)] = SearchIndex::folded(m_songs.at(i).title);
    }
    // Album names are told apart exactly, so "Live" and "LIVE" do not mix their songs. Songs with
    // the same album and title keep their path order.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const Song &x = m_songs.at(a);
        const Song &y = m_songs.at(b);
        if (x.album != y.album)
            return lessFolded(x.album, y.album, albums[size_t(a)], albums[size_t(b)]);
        return lessFolded(x.title, y.title, titles[size_t(a)], titles[size_t(b)]);
    });
    QHash<QString, qsizetype> albumByKey; // singer name + "\n" + album name
    for (qsizetype songIndex : order) {
        const Song &s = m_songs.at(songIndex);
        Singer &singer = m_singers[m_singerByName.value(s.singer)];
        // The singer is part of the key because two singers may each have an album of the same
        // name, and each gets its own.
        const QString key = singer.name + QLatin1Char('\n') + s.album;
        auto it = albumByKey.constFind(key);
        if (it == albumByKey.constEnd()) {
            Album album;
            album.name = s.album;
            album.singerId = singer.id;
            album.id = freshId(QStringLiteral("album\n") + key, m_albums.size(), &m_albumIndex);
            singer.albumIds << album.id;
            // Taken before the append, so the size is the position the new album is about to get.
            it = albumByKey.insert(key, m_albums.size());
            m_albums << album;
        }
        m_albums[*it].songIds << s.id;
    }
}

void Library::buildCategories(const ChartsFile &charts)
{
    // charts.txt first, then the folders the singer's songs lie in, then the
    // script of the name; the last two only for categories charts.txt leaves out.
    for (Singer &singer : m_singers) {
        // The list's contains compares whole entries, not parts of them. The first category in key
        // order that names the singer wins, as later ones find categories filled.
        for (auto it = charts.singerCategories.cbegin(); it != charts.singerCategories.cend();
             ++it) {
            if (singer.categories.isEmpty() && !singer.name.isEmpty()
                && it.value().contains(singer.name, Qt::CaseInsensitive))
                singer.categories << it.key();
        }
    }
    FolderCategories folders(Catalog::singerCategories());
    for (const Song &s : m_songs) {
        Singer &singer = m_singers[m_singerByName.value(s.singer)];
        // The first song in path order whose folders yield a category settles it for the singer.
        if (!singer.categories.isEmpty())
            continue;
        const quint32 named = folders.of(s);
        int n = 0;
        for (const Catalog::SingerCategory &c : Catalog::singerCategories()) {
            // Takes the lowest set bit whose category charts.txt does not give. With named = 6 and
            // entry 1 given there, entry 1 is passed over and entry 2 is taken, as 6 >> 2 & 1 is
            // 1.
            if (!charts.singerCategories.contains(QLatin1String(c.key)) && (named >> n & 1)) {
                singer.categories << QLatin1String(c.key);
                break;
            }
            ++n;
        }
    }
    for (Singer &singer : m_singers) {
        if (!singer.categories.isEmpty() || singer.name.isEmpty())
            continue;
        for (const QString &key : categoriesByScript(scriptOf(singer.name))) {
            // A Chinese name usually gets both keys, but when charts.txt gives "cmale", that list
            // is taken as complete and only "cfemale" is added.
            if (!charts.singerCategories.contains(key))
                singer.categories << key;
        }
    }
}

void Library::buildCharts(const ChartsFile &charts)
{
    FolderCategories folders(Catalog::chartCategories());
    // Filled at the first chart that charts.txt does not give and kept for the later ones, so each
    // song's folders are weighed once.
    std::vector<quint32> named;
    int n = -1;
    for (const Catalog::ChartCategory &c : Catalog::chartCategories()) {
        ++n;
        const QString key = QLatin1String(c.key);
        QList<ChartEntry> entries;
        // A key given with an empty list still counts as given: the chart stays empty and is not
        // filled from folders or by age.
        if (charts.charts.contains(key)) {
            entries = charts.charts.value(key);
            for (ChartEntry &e : entries) {
                if (!e.singer.isEmpty())
                    continue;
                // The first song in path order with the same title lends its singer; with no such
                // song the entry stays without one.
                for (const Song &s : m_songs) {
                    if (s.title.compare(e.title, Qt::CaseInsensitive) == 0) {
                        e.singer = s.singer;
                        break;
                    }
                }
            }
        } else {
            if (named.empty()) {
                for (const Song &s : m_songs)
                    named.push_back(folders.of(s));
            }
            for (qsizetype i = 0; i < m_songs.size(); ++i) {
                if (named[size_t(i)] >> n & 1)
                    entries << ChartEntry{m_songs.at(i).title, m_songs.at(i).singer};
            }
            if (entries.isEmpty() && key == QLatin1String("topsongs")) {
                QList<const Song *> newest;
                for (const Song &s : m_songs)
                    newest << &s;
                // Newest first; songs with equal times stay in path order.
                std::stable_sort(newest.begin(), newest.end(),
                                 [](const Song *a, const Song *b) {
                                     return a->modified > b->modified;
                                 });
                for (const Song *s : newest.mid(0, kNewestSongs))
                    entries << ChartEntry{s->title, s->singer};
            }
        }
        // Stored even when empty, so that charts() has every catalog category; LibraryImage::put
        // refuses a library that lacks one.
        m_charts.insert(key, entries);
    }
}

QList<ChartEntry> Library::chart(const QString &key) const
{
    return m_charts.value(key);
}

QList<const Singer *> Library::singersIn(const QString &categoryKey) const
{
    QList<const Singer *> out;
    for (const Singer &s : m_singers) {
        if (s.categories.contains(categoryKey))
            out << &s;
    }
    // Chinese names in pinyin order, others by the English collation; the
    // name itself breaks ties so that the order never depends on the input.
    QCollator collator(categoryKey == QLatin1String("west") ? QLocale(QLocale::English)
                                                            : QLocale(QLocale::Chinese));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(out.begin(), out.end(), [&collator](const Singer *a, const Singer *b) {
        const int c = collator.compare(a->name, b->name);
        return c != 0 ? c < 0 : a->name < b->name;
    });
    return out;
}

QList<const Song *> Library::search(const QString &rawWord, int limit) const
{
    // Trims the ends and turns each run of white space into one blank, so "  a   b " becomes "a
    // b".
    const QString word = rawWord.simplified();
    if (word.isEmpty())
        return {};
    const QStringList parts = word.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!SearchIndex::searchable(word))
        return searchByFields(m_songs, word, parts, limit);

    QList<const Song *> out;
    // The index was built from m_songs in their order, so its positions are valid for m_songs as
    // long as that list is not reordered.
    for (const qsizetype i : m_searchIndex.ranked(word, limit))
        out << &m_songs.at(i);
    return out;
}
