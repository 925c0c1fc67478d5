#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// One song of the library, as the site shows and serves it.
struct Song
{
    int id = 0;               // 1-based; the media address is "/media/<id>.<extension>"
    QString title;            // never empty
    QString singer;           // may be empty (shown as "未知歌手")
    QString album;            // may be empty
    QString extension;        // lower case, without the dot: "mp3", "wma"
    QString filePath;         // absolute path of the media file, inside the library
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
    int id = 0;             // 1-based, in order of name
    QString name;           // empty for songs without a singer
    QString category;       // singer category key, empty when none
    QList<int> albumIds;    // in order of album name
};

struct Album
{
    int id = 0;             // 1-based
    QString name;           // may be empty
    int singerId = 0;
    QList<int> songIds;     // in order of title
};

// The index of a music folder: songs, singers, albums and charts. Built once,
// then read only, so any number of threads may read it at the same time.
class Library
{
public:
    Library() = default;
    // songs: ids are given here, in the order of the list (1, 2, ...).
    // charts: what the library's charts.txt says; categories it does not name
    // are taken from the folders of the songs (see libraryscanner.h).
    Library(QList<Song> songs, const ChartsFile &charts);

    const QList<Song> &songs() const { return m_songs; }
    const Song *song(int id) const;
    const QList<Singer> &singers() const { return m_singers; }
    const Singer *singer(int id) const;
    const Album *album(int id) const;
    // The singer of a song, by name; nullptr for an unknown name.
    const Singer *singerNamed(const QString &name) const;

    // Songs whose title or singer holds word (case-insensitive), best first:
    // equal title, title holding the word, singer holding it, then songs where
    // every blank-separated part of the word is in the title or singer. A blank
    // word finds nothing. At most limit songs.
    QList<const Song *> search(const QString &word, int limit = 200) const;

    // Entries of a chart by its key ("topsongs", "huaijiu", ...).
    QList<ChartEntry> chart(const QString &key) const;
    // Singers of a singer category by its key ("cmale", ...).
    QList<const Singer *> singersIn(const QString &categoryKey) const;

    // The text shown for an empty singer.
    static QString unknownSinger();

private:
    void buildSingers(const ChartsFile &charts);
    void buildCharts(const ChartsFile &charts);

    QList<Song> m_songs;
    QList<Singer> m_singers;
    QList<Album> m_albums;
    QHash<QString, int> m_singerIds;
    QMap<QString, QList<ChartEntry>> m_charts;
};
