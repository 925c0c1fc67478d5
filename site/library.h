#pragma once

#include "searchindex.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// One song of the library, as the site shows and serves it.
struct Song
{
    // Stable id (see Library): the media address is "/media/<id>.<extension>".
    QString id;
    QString title;            // never empty
    QString singer;           // may be empty (shown as "未知歌手")
    QString album;            // may be empty
    QString extension;        // lower case, without the dot: "mp3", "wma"
    QString filePath;         // absolute path of the media file, inside the library
    QString relativePath;     // path below the library root, "/"-separated; names the id
    QStringList folders;      // folder names between the library root and the file
    qint64 size = 0;          // bytes, when indexed
    int seconds = 0;          // play length, 0 when unknown
    qint64 modified = 0;      // modification time, ms since the epoch
    QStringList lyricLines;   // from the lyric file beside it; empty when none
    QStringList timedLyricLines; // the same with its LRC tags, when it has time tags
};

// An entry of a chart: a title to request, and its singer (may be empty).
struct ChartEntry
{
    QString title;
    QString singer;
};

// What charts.txt says (see chartsfile.h): chart entries and singer
// categories by category key. A key that is absent was not given.
struct ChartsFile
{
    QMap<QString, QList<ChartEntry>> charts;
    QMap<QString, QStringList> singerCategories;
};

struct Singer
{
    QString id;             // stable: from the name
    QString name;           // empty for songs without a singer
    QStringList categories; // singer category keys; empty when none
    QStringList albumIds;   // in order of album name
};

struct Album
{
    QString id;             // stable: from the singer's name and the album's
    QString name;           // may be empty
    QString singerId;
    QStringList songIds;    // in order of title
};

// The index of a music folder: songs, singers, albums and charts. Built once,
// then read only, so any number of threads may read it at the same time.
//
// Ids are derived from what they name, so an address keeps naming the same
// thing across restarts and changes to the rest of the library: a song's id is
// the first 12 hex digits of the SHA-1 of its relative path (UTF-8), a
// singer's of "singer\n" + name, an album's of "album\n" + singer + "\n" +
// album. On the (unlikely) clash of two ids the later one in path or name
// order is hashed again with "\n2", "\n3", ... appended.
class Library
{
public:
    Library() = default;
    // songs: relativePath set; ids are given here. charts: what the library's
    // charts.txt says; categories it does not give are taken from the folders
    // of the songs, else from the script of the singer's name (a Chinese name
    // goes to both "华人男歌手" and "华人女歌手", a Japanese or Korean one to both
    // "日韩" singer categories, a Latin one to "欧美音乐"; bands only by folder).
    Library(QList<Song> songs, const ChartsFile &charts);
    // A library as another one built it (the scan index keeps them): songs
    // with their ids in the order of songs(), singers, albums and every
    // chart. Only the lookups and the search index are made here. False when
    // an id or a singer's name is repeated or an album's singer is none of
    // singers; the ids an album or singer lists must name its songs or albums
    // (the caller checks them).
    static bool fromBuilt(QList<Song> songs, QList<Singer> singers, QList<Album> albums,
                          QMap<QString, QList<ChartEntry>> charts, Library *library);

    const QList<Song> &songs() const { return m_songs; }
    const Song *song(const QString &id) const;
    const QList<Singer> &singers() const { return m_singers; }
    const Singer *singer(const QString &id) const;
    const Album *album(const QString &id) const;
    const QList<Album> &albums() const { return m_albums; }
    // The singer of a song, by name; nullptr for an unknown name.
    const Singer *singerNamed(const QString &name) const;

    // Songs whose title, singer or album holds word (case-insensitive), best
    // first: equal title, title holding the word, singer holding it, album
    // holding it, then songs where every blank-separated part of the word is in
    // the title, singer or album. A blank word finds nothing. At most limit.
    QList<const Song *> search(const QString &word, int limit = 200) const;

    // Entries of a chart by its key ("topsongs", "huaijiu", ...).
    QList<ChartEntry> chart(const QString &key) const;
    // Every chart by key: one for each of Catalog::chartCategories().
    const QMap<QString, QList<ChartEntry>> &charts() const { return m_charts; }
    // Singers of a singer category by its key ("cmale", ...), sorted by name
    // (Chinese names in pinyin order).
    QList<const Singer *> singersIn(const QString &categoryKey) const;

    // The text shown for an empty singer.
    static QString unknownSinger();
    // The id text of what key names: 12 lower-case hex digits.
    static QString idOf(const QString &key);
    // Sets what a song's place gives it: relativePath, filePath (inside, the
    // library's root with a final "/", and relativePath), extension and
    // folders. folders is shared with previous when it lies in the same folder.
    static void place(Song *song, const QString &inside, const QString &relativePath,
                      const Song *previous = nullptr);

private:
    void buildSingers();
    void buildCategories(const ChartsFile &charts);
    void buildCharts(const ChartsFile &charts);

    QList<Song> m_songs;
    QList<Singer> m_singers;
    QList<Album> m_albums;
    QHash<QString, qsizetype> m_songIndex;
    QHash<QString, qsizetype> m_singerIndex;
    QHash<QString, qsizetype> m_albumIndex;
    QHash<QString, qsizetype> m_singerByName;
    QMap<QString, QList<ChartEntry>> m_charts;
    SearchIndex m_searchIndex; // of m_songs, in their order
};
