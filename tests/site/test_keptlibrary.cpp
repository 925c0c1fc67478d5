// The built library kept in the scan index: taken as it was while the folder
// is unchanged, and after any change the same library a full scan builds.

#include "catalog.h"
#include "libraryscanner.h"
#include "scanindex.h"

#include "indextesting.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <fcntl.h>

namespace {

// Everything a library tells, one line per item: songs, singers, albums,
// charts, the singer categories and a few searches.
std::string everything(const Library &lib)
{
    QStringList out;
    for (const Song &s : lib.songs()) {
        out << QStringList{"song", s.id, s.title, s.singer, s.album, s.extension, s.filePath,
                           s.relativePath, s.folders.join('/'), QString::number(s.size),
                           QString::number(s.seconds), QString::number(s.modified),
                           s.lyricLines.join('|'), s.timedLyricLines.join('|')}
                   .join(u'\x1f');
    }
    for (const Singer &s : lib.singers()) {
        out << QStringList{"singer", s.id, s.name, s.categories.join(','), s.albumIds.join(',')}
                   .join(u'\x1f');
        EXPECT_EQ(lib.singerNamed(s.name), &s);
    }
    for (const Album &a : lib.albums())
        out << QStringList{"album", a.id, a.name, a.singerId, a.songIds.join(',')}.join(u'\x1f');
    for (const Catalog::ChartCategory &c : Catalog::chartCategories()) {
        for (const ChartEntry &e : lib.chart(QLatin1String(c.key)))
            out << QStringList{"chart", c.key, e.title, e.singer}.join(u'\x1f');
    }
    for (const Catalog::SingerCategory &c : Catalog::singerCategories()) {
        for (const Singer *s : lib.singersIn(QLatin1String(c.key)))
            out << QStringList{"category", c.key, s->id}.join(u'\x1f');
    }
    for (const char *word : {"海", "mira", "o", "晨光 林", "BLUE"}) {
        for (const Song *s : lib.search(QString::fromUtf8(word)))
            out << QStringList{"search", word, s->id}.join(u'\x1f');
    }
    return out.join(u'\n').replace(u'\x1f', u'|').toStdString();
}

// Sets a file's times back to what they were, so that only its change time
// tells that it was written.
void setTimes(const QString &path, const struct stat &before)
{
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

struct stat statOf(const QString &path)
{
    struct stat st = {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st;
}

class KeptLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeTagLibrary(m_dir.path() + "/music", m_dir.path() + "/outside"));
        m_root = canonical(m_dir.path() + "/music");
        // No link: a folder with one is always built again.
        ASSERT_TRUE(QFile::remove(m_root + "/linked.mp3"));
        writeFile(m_root + "/gbk/haibian.lrc", "[00:01.00]海风\n[00:02.00]吹过\n");
        writeFile(m_root + "/charts.txt",
                  "[huaijiu]\n海阔天空\n[cband]\nBeyond乐队\n[topsongs]\n晨光小调 | 林晓雨\n");
        QFile::remove(ScanIndex::fileFor(m_root));
    }
    void TearDown() override { QFile::remove(ScanIndex::fileFor(m_root)); }

    // The library of a full scan, the index made again after it.
    std::string full()
    {
        QFile::remove(ScanIndex::fileFor(m_root));
        return everything(scanned(m_root));
    }

    QTemporaryDir m_dir;
    QString m_root;
};

} // namespace

// The kept library is what a restart gives while every file is as it was
// (a title changed in the index shows), and never once a stamp differs.
TEST_F(KeptLibrary, TakenOnlyWhileTheFolderIsAsItWas)
{
    QStringList firstWarnings, againWarnings;
    const std::string first = everything(scanned(m_root, &firstWarnings));
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(everything(scanned(m_root, &againWarnings)), first);
    EXPECT_EQ(againWarnings, firstWarnings);
    EXPECT_TRUE(againWarnings.join('\n').contains("not playable"));

    ScanIndex::Contents contents;
    ASSERT_TRUE(ScanIndex::load(m_root, &contents));
    ASSERT_FALSE(contents.listing.isEmpty());
    QList<Song> songs = contents.library.songs();
    songs[0].title = QStringLiteral("From the index");
    Library marked;
    ASSERT_TRUE(Library::fromBuilt(songs, contents.library.singers(), contents.library.albums(),
                                   contents.library.charts(), &marked));
    contents.library = marked;
    QString error;
    ASSERT_TRUE(ScanIndex::save(m_root, contents, &error)) << error.toStdString();
    EXPECT_EQ(scanned(m_root).songs().first().title, QStringLiteral("From the index"));

    // The song's own file, rewritten as it was: its change time differs.
    const QString path = m_root + "/" + songs[0].relativePath;
    const struct stat before = statOf(path);
    writeFile(path, readFile(path));
    setTimes(path, before);
    EXPECT_EQ(everything(scanned(m_root)), first);

    // A link in the folder: the library is built again on every start.
    ASSERT_TRUE(ScanIndex::load(m_root, &contents));
    ASSERT_TRUE(QFile::link(m_root + "/gbk/beyond.mp3", m_root + "/link.mp3"));
    scanned(m_root);
    ASSERT_TRUE(ScanIndex::load(m_root, &contents));
    songs = contents.library.songs();
    songs[0].title = QStringLiteral("From the index");
    ASSERT_TRUE(Library::fromBuilt(songs, contents.library.singers(), contents.library.albums(),
                                   contents.library.charts(), &marked));
    contents.library = marked;
    ASSERT_TRUE(ScanIndex::save(m_root, contents, &error)) << error.toStdString();
    EXPECT_NE(scanned(m_root).songs().first().title, QStringLiteral("From the index"));
}

// Whatever changes, the restart gives what a full scan of the changed folder
// gives, and the change shows.
TEST_F(KeptLibrary, AfterAnyChangeTheSameLibraryAsAFullScan)
{
    const struct { const char *what; std::function<void(const QString &)> change; } cases[] = {
        {"tags rewritten in place, times put back",
         [](const QString &root) {
             const QString song = root + "/latin/senorita.mp3";
             const struct stat before = statOf(song);
             QByteArray bytes = readFile(song);
             bytes.replace("Se\xf1orita", "Senorita"); // the same size
             writeFile(song, bytes);
             setTimes(song, before);
         }},
        {"a song added",
         [](const QString &root) {
             ASSERT_TRUE(QDir().mkpath(root + "/新"));
             ASSERT_TRUE(QFile::copy(root + "/gbk/haibian.mp3", root + "/新/haibian.mp3"));
         }},
        {"a song removed",
         [](const QString &root) { ASSERT_TRUE(QFile::remove(root + "/latin/coracao.mp3")); }},
        {"a folder renamed",
         [](const QString &root) { ASSERT_TRUE(QDir(root).rename("latin", "Latin Songs")); }},
        {"a folder hidden",
         [](const QString &root) { ASSERT_TRUE(QDir(root).rename("Música", ".Música")); }},
        {"a lyric file added",
         [](const QString &root) {
             writeFile(root + "/Iron Owls - Loud Hours.txt", "first line\nsecond line\n");
         }},
        {"a lyric file rewritten",
         [](const QString &root) { writeFile(root + "/gbk/haibian.lrc", "[00:01.00]新的\n"); }},
        {"the lyric file replaced by one in upper case",
         [](const QString &root) {
             ASSERT_TRUE(QFile::remove(root + "/gbk/haibian.lrc"));
             writeFile(root + "/gbk/haibian.TXT", "大写的\n");
         }},
        {"charts.txt edited",
         [](const QString &root) {
             writeFile(root + "/charts.txt", "[huaijiu]\nBlue Lanterns ★\n[cmale]\n陈远航\n");
         }},
        {"charts.txt removed",
         [](const QString &root) { ASSERT_TRUE(QFile::remove(root + "/charts.txt")); }},
        {"the empty file filled",
         [](const QString &root) {
             writeFile(root + "/empty.mp3", readFile(root + "/Iron Owls - Loud Hours.mp3"));
         }},
        {"a song swapped for a link to another",
         [](const QString &root) {
             ASSERT_TRUE(QFile::remove(root + "/gbk/beyond.mp3"));
             ASSERT_TRUE(QFile::link(root + "/Mira Stone/Night Ferry/02.mp3",
                                     root + "/gbk/beyond.mp3"));
         }},
        {"the link swapped to lead elsewhere",
         [](const QString &root) {
             ASSERT_TRUE(QFile::remove(root + "/gbk/beyond.mp3"));
             ASSERT_TRUE(QFile::link(root + "/林晓雨/山谷回声/01 晨光.mp3",
                                     root + "/gbk/beyond.mp3"));
         }},
        {"the link swapped to lead out of the library",
         [this](const QString &root) {
             ASSERT_TRUE(QFile::remove(root + "/gbk/beyond.mp3"));
             ASSERT_TRUE(QFile::link(m_dir.path() + "/outside/elsewhere.mp3",
                                     root + "/gbk/beyond.mp3"));
         }},
    };
    std::string before = full();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The index is that of the folder as it is now.
        ASSERT_EQ(everything(scanned(m_root)), before);
        c.change(m_root);
        const std::string restarted = everything(scanned(m_root));
        const std::string fresh = full();
        EXPECT_EQ(restarted, fresh);
        EXPECT_NE(restarted, before);
        before = fresh;
    }
}

// A kept library whose bytes were tampered with (any four bytes made 0xff,
// the check sum made right again) is dropped with the whole index, and the
// scan that follows is a full one.
TEST_F(KeptLibrary, ATamperedKeptLibraryIsDroppedWhole)
{
    const std::string expected = full();
    const QString index = ScanIndex::fileFor(m_root);
    const QByteArray good = readFile(index);
    ScanIndex::Contents contents;
    ASSERT_TRUE(ScanIndex::decode(good, m_root, &contents));
    ASSERT_FALSE(contents.listing.isEmpty());
    // The kept library lies before the records, which are written last.
    ScanIndex::Contents recordsOnly;
    recordsOnly.records = contents.records;
    const QByteArray tail = ScanIndex::encode(m_root, recordsOnly);
    const qsizetype header = 8 + 4 + 4 + 4 + qsizetype(std::strlen(qVersion())) + 4
        + m_root.toUtf8().size();
    const qsizetype recordsSize = tail.size() - header - 4 - 4 - 4;
    const qsizetype libraryEnd = good.size() - 4 - recordsSize;
    const qsizetype libraryStart = header + 4 + contents.listing.size() + 4;
    ASSERT_LT(libraryStart, libraryEnd);

    int scannedAgain = 0;
    for (qsizetype at = libraryStart; at + 4 <= libraryEnd; ++at) {
        QByteArray hostile = good;
        for (int i = 0; i < 4; ++i)
            hostile[at + i] = char(0xff);
        hostile = resealed(hostile);
        ScanIndex::Contents back;
        ASSERT_FALSE(ScanIndex::decode(hostile, m_root, &back)) << at - libraryStart;
        if ((at - libraryStart) % 199 == 0) {
            writeFile(index, hostile);
            EXPECT_EQ(everything(scanned(m_root)), expected) << at - libraryStart;
            ++scannedAgain;
        }
    }
    EXPECT_GT(scannedAgain, 2);
}
