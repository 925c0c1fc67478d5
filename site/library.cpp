#include "library.h"

#include "catalog.h"

#include <algorithm>

namespace {

constexpr int kNewestSongs = 50;

bool lessText(const QString &a, const QString &b)
{
    // Empty names go last; otherwise case-insensitive, then exact, for a
    // stable order.
    if (a.isEmpty() != b.isEmpty())
        return b.isEmpty();
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

bool inFolderNamed(const Song &song, const char *key, const char *name)
{
    for (const QString &folder : song.folders) {
        if (folder.compare(QLatin1String(key), Qt::CaseInsensitive) == 0
            || folder == QString::fromUtf8(name))
            return true;
    }
    return false;
}

} // namespace

Library::Library(QList<Song> songs, const ChartsFile &charts)
    : m_songs(std::move(songs))
{
    for (qsizetype i = 0; i < m_songs.size(); ++i)
        m_songs[i].id = int(i + 1);
    buildSingers(charts);
    buildCharts(charts);
}

QString Library::unknownSinger()
{
    return QStringLiteral("未知歌手");
}

const Song *Library::song(int id) const
{
    return id >= 1 && id <= m_songs.size() ? &m_songs.at(id - 1) : nullptr;
}

const Singer *Library::singer(int id) const
{
    return id >= 1 && id <= m_singers.size() ? &m_singers.at(id - 1) : nullptr;
}

const Album *Library::album(int id) const
{
    return id >= 1 && id <= m_albums.size() ? &m_albums.at(id - 1) : nullptr;
}

const Singer *Library::singerNamed(const QString &name) const
{
    const auto it = m_singerIds.constFind(name);
    return it == m_singerIds.constEnd() ? nullptr : singer(*it);
}

void Library::buildSingers(const ChartsFile &charts)
{
    QStringList names;
    for (const Song &s : m_songs) {
        if (!names.contains(s.singer))
            names << s.singer;
    }
    std::sort(names.begin(), names.end(), lessText);
    for (const QString &name : names) {
        Singer singer;
        singer.id = int(m_singers.size() + 1);
        singer.name = name;
        m_singerIds.insert(name, singer.id);
        m_singers << singer;
    }

    // Albums of each singer, and the songs of each album, in order of name.
    QList<int> order(m_songs.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i] = int(i + 1);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        const Song &x = m_songs.at(a - 1);
        const Song &y = m_songs.at(b - 1);
        if (x.album != y.album)
            return lessText(x.album, y.album);
        return lessText(x.title, y.title);
    });
    QHash<QString, int> albumIds; // singer id + "\n" + album name
    for (int songId : order) {
        const Song &s = m_songs.at(songId - 1);
        Singer &singer = m_singers[m_singerIds.value(s.singer) - 1];
        const QString key = QString::number(singer.id) + QLatin1Char('\n') + s.album;
        int albumId = albumIds.value(key);
        if (albumId == 0) {
            Album album;
            album.id = albumId = int(m_albums.size() + 1);
            album.name = s.album;
            album.singerId = singer.id;
            m_albums << album;
            albumIds.insert(key, albumId);
            singer.albumIds << albumId;
        }
        m_albums[albumId - 1].songIds << songId;
    }

    // Categories: charts.txt first, then the folders the singer's songs lie in.
    for (Singer &singer : m_singers) {
        for (auto it = charts.singerCategories.cbegin(); it != charts.singerCategories.cend();
             ++it) {
            if (singer.category.isEmpty() && !singer.name.isEmpty()
                && it.value().contains(singer.name, Qt::CaseInsensitive))
                singer.category = it.key();
        }
    }
    for (const Song &s : m_songs) {
        Singer &singer = m_singers[m_singerIds.value(s.singer) - 1];
        if (!singer.category.isEmpty())
            continue;
        for (const Catalog::SingerCategory &c : Catalog::singerCategories()) {
            if (!charts.singerCategories.contains(QLatin1String(c.key))
                && inFolderNamed(s, c.key, c.name)) {
                singer.category = QLatin1String(c.key);
                break;
            }
        }
    }
}

void Library::buildCharts(const ChartsFile &charts)
{
    for (const Catalog::ChartCategory &c : Catalog::chartCategories()) {
        const QString key = QLatin1String(c.key);
        QList<ChartEntry> entries;
        if (charts.charts.contains(key)) {
            entries = charts.charts.value(key);
            for (ChartEntry &e : entries) {
                if (!e.singer.isEmpty())
                    continue;
                for (const Song &s : m_songs) {
                    if (s.title.compare(e.title, Qt::CaseInsensitive) == 0) {
                        e.singer = s.singer;
                        break;
                    }
                }
            }
        } else {
            for (const Song &s : m_songs) {
                if (inFolderNamed(s, c.key, c.name))
                    entries << ChartEntry{s.title, s.singer};
            }
            if (entries.isEmpty() && key == QLatin1String("topsongs")) {
                QList<const Song *> newest;
                for (const Song &s : m_songs)
                    newest << &s;
                std::stable_sort(newest.begin(), newest.end(),
                                 [](const Song *a, const Song *b) {
                                     return a->modified > b->modified;
                                 });
                for (const Song *s : newest.mid(0, kNewestSongs))
                    entries << ChartEntry{s->title, s->singer};
            }
        }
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
        if (s.category == categoryKey)
            out << &s;
    }
    return out;
}

QList<const Song *> Library::search(const QString &rawWord, int limit) const
{
    const QString word = rawWord.simplified();
    if (word.isEmpty())
        return {};
    const QStringList parts = word.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<QPair<int, const Song *>> ranked;
    for (const Song &s : m_songs) {
        int rank = -1;
        if (s.title.compare(word, Qt::CaseInsensitive) == 0)
            rank = 0;
        else if (s.title.contains(word, Qt::CaseInsensitive))
            rank = 1;
        else if (s.singer.contains(word, Qt::CaseInsensitive))
            rank = 2;
        else if (parts.size() > 1
                 && std::all_of(parts.cbegin(), parts.cend(), [&s](const QString &p) {
                        return s.title.contains(p, Qt::CaseInsensitive)
                            || s.singer.contains(p, Qt::CaseInsensitive);
                    }))
            rank = 3;
        if (rank >= 0)
            ranked << qMakePair(rank, &s);
    }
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
