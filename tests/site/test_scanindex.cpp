// The scan index: what a scan keeps for the next one, and how the next one
// takes it, or drops it when it is not what a scan wrote.

#include "folderwalk.h"
#include "indexbytes.h"
#include "libraryscanner.h"
#include "scanindex.h"
#include "sitetext.h"

#include "indextesting.h"
#include "support/files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>

namespace {

// Everything a song shows, one line, for comparing scans.
QStringList shown(const Library &lib)
{
    QStringList out;
    for (const Song &s : lib.songs()) {
        out << QStringList{s.id, s.title, s.singer, s.album, s.extension, s.filePath,
                           s.relativePath, s.folders.join('/'), QString::number(s.size),
                           QString::number(s.seconds), QString::number(s.modified),
                           s.lyricLines.join('|'), s.timedLyricLines.join('|')}
                   .join(u'\x1f');
    }
    return out;
}

ScanIndex::Record playable(const QString &title)
{
    ScanIndex::Record r;
    r.stamp = {4096, 1700000000123456789, 1700000000223456789};
    r.playable = true;
    r.title = title;
    r.singer = QStringLiteral("林晓雨");
    r.seconds = 61;
    return r;
}

ScanIndex::Contents withRecords(const ScanIndex::Records &records)
{
    ScanIndex::Contents contents;
    contents.records = records;
    return contents;
}

// Where the header's fields are in an index of root: the version, the tag
// reader's version, the length of the Qt version, of root, of the listing, of
// the kept library, then the record count.
std::vector<qsizetype> headerFields(const QByteArray &index, const QString &root)
{
    const qsizetype qt = 16;
    const qsizetype rootAt = qt + 4 + qsizetype(std::strlen(qVersion()));
    const qsizetype listingAt = rootAt + 4 + root.toUtf8().size();
    const auto u32At = [&index](qsizetype at) {
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v |= quint32(static_cast<unsigned char>(index.at(at + i))) << (8 * i);
        return qsizetype(v);
    };
    const qsizetype libraryAt = listingAt + 4 + u32At(listingAt);
    const qsizetype recordsAt = libraryAt + 4 + u32At(libraryAt);
    return {8, 12, qt, rootAt, listingAt, libraryAt, recordsAt};
}

class ScanIndexLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeTagLibrary(m_dir.path() + "/music", m_dir.path() + "/outside"));
        m_root = canonical(m_dir.path() + "/music");
        QFile::remove(ScanIndex::fileFor(m_root));
    }
    void TearDown() override { QFile::remove(ScanIndex::fileFor(m_root)); }

    QTemporaryDir m_dir;
    QString m_root;
};

} // namespace

TEST(SiteScanIndex, RecordsComeBackAsWritten)
{
    ScanIndex::Records records;
    records.insert("林晓雨/山谷回声/01 晨光.mp3", playable(QStringLiteral("晨光小调")));
    ScanIndex::Record lyric = playable("Blue Lanterns ★");
    lyric.lyricPath = "a/b.lrc";
    lyric.lyricStamp = {10, 20, 30};
    lyric.lyricLines = QStringList{"one", QString(), "two"};
    lyric.timedLyricLines = QStringList{"[00:01.00]one"};
    records.insert("a/b.mp3", lyric);
    ScanIndex::Record broken;
    broken.stamp = {0, 1, 2};
    broken.why = "empty file";
    records.insert("empty.mp3", broken);

    ScanIndex::Contents contents;
    ASSERT_TRUE(
        ScanIndex::decode(ScanIndex::encode("/music", withRecords(records)), "/music", &contents));
    const ScanIndex::Records &back = contents.records;
    ASSERT_EQ(back.keys(), records.keys());
    EXPECT_TRUE(contents.listing.isEmpty());
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        const ScanIndex::Record &r = back.value(it.key());
        EXPECT_EQ(r.stamp, it->stamp);
        EXPECT_EQ(r.playable, it->playable);
        EXPECT_EQ(QStringList({r.why, r.title, r.singer, r.album, r.lyricPath}),
                  QStringList({it->why, it->title, it->singer, it->album, it->lyricPath}));
        EXPECT_EQ(r.seconds, it->seconds);
        EXPECT_EQ(r.lyricStamp, it->lyricStamp);
        EXPECT_EQ(r.lyricLines, it->lyricLines);
        EXPECT_EQ(r.timedLyricLines, it->timedLyricLines);
    }
}

// Cut, bit-flipped, of another folder, or sealed with a valid check sum around
// what no scan writes: all dropped whole, never a crash.
TEST(SiteScanIndex, AnythingAScanWouldNotWriteIsDropped)
{
    ScanIndex::Records records;
    records.insert("a.mp3", playable("Title"));
    records.insert("b.mp3", playable("Other"));
    const QByteArray good = ScanIndex::encode("/music", withRecords(records));
    ScanIndex::Contents back;
    ASSERT_TRUE(ScanIndex::decode(good, "/music", &back));

    for (qsizetype n = 0; n < good.size(); ++n) {
        ASSERT_FALSE(ScanIndex::decode(good.left(n), "/music", &back)) << n;
        ASSERT_TRUE(back.records.isEmpty());
        QByteArray flipped = good;
        flipped[n] = char(flipped.at(n) ^ 0x10);
        ASSERT_FALSE(ScanIndex::decode(flipped, "/music", &back)) << n;
    }
    EXPECT_FALSE(ScanIndex::decode(good, "/other", &back));
    EXPECT_FALSE(ScanIndex::decode(good + "x", "/music", &back));

    // Resealed so that only the content can fail: every header field and the
    // first record's path length made huge in turn.
    std::vector<qsizetype> fields = headerFields(good, "/music");
    fields.push_back(fields.back() + 4);
    for (qsizetype at : fields) {
        QByteArray hostile = good;
        for (int i = 0; i < 4; ++i)
            hostile[at + i] = char(0xff);
        EXPECT_FALSE(ScanIndex::decode(resealed(hostile), "/music", &back)) << at;
    }
    // A listing without its library.
    QByteArray listingAlone = good;
    listingAlone.insert(fields[5], 'x');
    listingAlone[fields[4]] = 1;
    EXPECT_FALSE(ScanIndex::decode(resealed(listingAlone), "/music", &back));
    const auto sealedWith = [](const ScanIndex::Record &r) {
        ScanIndex::Records one;
        one.insert("x.mp3", r);
        return ScanIndex::encode("/music", withRecords(one));
    };
    ScanIndex::Record r = playable("Two\nlines");
    EXPECT_FALSE(ScanIndex::decode(sealedWith(r), "/music", &back));
    r = playable(" padded ");
    EXPECT_FALSE(ScanIndex::decode(sealedWith(r), "/music", &back));
    r = playable("Fine");
    r.seconds = 0;
    EXPECT_FALSE(ScanIndex::decode(sealedWith(r), "/music", &back));
    r = playable("Fine");
    r.lyricLines = QStringList{"a line without its file"};
    EXPECT_FALSE(ScanIndex::decode(sealedWith(r), "/music", &back));
    r = playable("Fine");
    EXPECT_TRUE(ScanIndex::decode(sealedWith(r), "/music", &back));
    // Text that is not UTF-8.
    QByteArray notUtf8 = sealedWith(playable("Fine"));
    const qsizetype title = notUtf8.indexOf("Fine");
    notUtf8[title] = char(0xff);
    EXPECT_FALSE(ScanIndex::decode(resealed(notUtf8), "/music", &back));
}

// The restart sees exactly what the first start saw; the index is what it
// reads for a file whose stamp is unchanged, and nothing else.
TEST_F(ScanIndexLibrary, RestartGivesTheSameSongsAndReadsOnlyChangedFiles)
{
    QStringList firstWarnings, againWarnings;
    const Library first = scanned(m_root, &firstWarnings);
    ASSERT_TRUE(QFileInfo::exists(ScanIndex::fileFor(m_root)));
    const Library again = scanned(m_root, &againWarnings);
    EXPECT_EQ(shown(again), shown(first));
    EXPECT_EQ(againWarnings, firstWarnings);
    ASSERT_EQ(first.songs().size(), 10);

    // A record whose stamp matches is taken as it stands (so the file was not
    // opened); one whose stamp differs is read from the file again. The
    // library is built again (the folder holds a link, and none is kept here).
    ScanIndex::Contents contents;
    ASSERT_TRUE(ScanIndex::load(m_root, &contents));
    contents.listing.clear();
    ScanIndex::Records &records = contents.records;
    const QString kept = QStringLiteral("Mira Stone/Night Ferry/02.mp3");
    const QString stale = QStringLiteral("gbk/haibian.mp3");
    ASSERT_TRUE(records.contains(kept) && records.contains(stale));
    records[kept].title = QStringLiteral("From the index");
    records[stale].title = QStringLiteral("Stale");
    records[stale].stamp.modifiedNs += 1;
    QString error;
    ASSERT_TRUE(ScanIndex::save(m_root, contents, &error)) << error.toStdString();
    const Library third = scanned(m_root);
    QHash<QString, QString> titles;
    for (const Song &s : third.songs())
        titles.insert(s.relativePath, s.title);
    EXPECT_EQ(titles.value(kept), QStringLiteral("From the index"));
    EXPECT_EQ(titles.value(stale), QStringLiteral("海边的风"));
}

TEST_F(ScanIndexLibrary, ChangedAddedAndRemovedFilesAndLyrics)
{
    scanned(m_root);
    // New tags in place (same size: the times tell), a lyric file added, a
    // song removed, a song added.
    const QString song = m_root + "/latin/senorita.mp3";
    QByteArray bytes = readFile(song);
    bytes.replace("Se\xf1orita", "Senorita");
    writeFile(song, bytes);
    writeFile(m_root + "/Iron Owls - Loud Hours.lrc", "[00:01.00]first\n");
    ASSERT_TRUE(QFile::remove(m_root + "/latin/coracao.mp3"));
    ASSERT_TRUE(QFile::copy(m_root + "/gbk/haibian.mp3", m_root + "/gbk/copy.mp3"));

    const Library after = scanned(m_root);
    QFile::remove(ScanIndex::fileFor(m_root));
    const Library fresh = scanned(m_root);
    EXPECT_EQ(shown(after), shown(fresh));
    QHash<QString, const Song *> byPath;
    for (const Song &s : after.songs())
        byPath.insert(s.relativePath, &s);
    ASSERT_TRUE(byPath.value("latin/senorita.mp3"));
    EXPECT_EQ(byPath.value("latin/senorita.mp3")->title, "Senorita");
    EXPECT_EQ(byPath.value("Iron Owls - Loud Hours.mp3")->lyricLines, QStringList{"first"});
    EXPECT_FALSE(byPath.contains("latin/coracao.mp3"));
    EXPECT_TRUE(byPath.contains("gbk/copy.mp3"));

    // The lyric file changed, then gone.
    writeFile(m_root + "/Iron Owls - Loud Hours.lrc", "[00:01.00]second line\n");
    const Library changed = scanned(m_root);
    ASSERT_TRUE(QFile::remove(m_root + "/Iron Owls - Loud Hours.lrc"));
    const Library gone = scanned(m_root);
    for (const Song &s : changed.songs()) {
        if (s.relativePath == "Iron Owls - Loud Hours.mp3") {
            EXPECT_EQ(s.lyricLines, QStringList{"second line"});
        }
    }
    for (const Song &s : gone.songs())
        EXPECT_TRUE(s.lyricLines.isEmpty()) << s.relativePath.toStdString();
}

// Whatever lies at the index's place, the scan is a full one and right.
TEST_F(ScanIndexLibrary, AnUnfitIndexFileMeansAFullScan)
{
    const QStringList expected = shown(scanned(m_root));
    const QString index = ScanIndex::fileFor(m_root);
    const QByteArray good = readFile(index);
    const auto reset = [&index] {
        QFile::remove(index);
        QDir().rmdir(index);
    };
    const struct { const char *what; std::function<void()> make; } cases[] = {
        {"garbage", [&] { writeFile(index, QByteArray(5000, 'x')); }},
        {"cut", [&] { writeFile(index, good.left(good.size() / 2)); }},
        {"empty", [&] { writeFile(index, QByteArray()); }},
        {"a folder", [&] { QDir().mkpath(index); }},
        {"a FIFO", [&] { ::mkfifo(QFile::encodeName(index).constData(), 0600); }},
        {"a link to a device", [&] { QFile::link("/dev/zero", index); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        c.make();
        EXPECT_EQ(shown(scanned(m_root)), expected);
    }
    reset();
}

// The walk lists what QDirIterator lists with the filters the scanner used.
TEST(SiteFolderWalk, ListsWhatTheDirectoryIteratorLists)
{
    QTemporaryDir dir;
    const QString root = canonical(dir.path()) + "/music";
    const QString outside = canonical(dir.path()) + "/outside";
    ASSERT_TRUE(makeTagLibrary(root, outside));
    writeFile(root + "/.hidden.mp3", "x");
    writeFile(root + "/.folder/inside.mp3", "x");
    writeFile(root + "/deep/er/still/song.lrc", "[00:01.00]x");
    ASSERT_TRUE(QFile::link(outside, root + "/folder-link"));
    ASSERT_TRUE(QFile::link(root + "/gbk/haibian.mp3", root + "/inside-link.mp3"));
    ASSERT_TRUE(QFile::link(root + "/nothing.mp3", root + "/broken.mp3"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/fifo.mp3").constData(), 0600), 0);

    QStringList expected;
    QDirIterator it(root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        expected << it.next();
    expected.sort();
    const FolderWalk::Files files = FolderWalk::list(root);
    QStringList listed = files.keys();
    listed.sort();
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(files.value(root + "/inside-link.mp3").link);
    EXPECT_TRUE(files.value(root + "/linked.mp3").link);
    EXPECT_FALSE(files.value(root + "/gbk/haibian.mp3").link);
    EXPECT_EQ(files.value(root + "/gbk/haibian.mp3").stamp.size,
              QFileInfo(root + "/gbk/haibian.mp3").size());
}

// A folder large enough to be read on several threads gives every copy of a
// song what the song alone gives.
TEST_F(ScanIndexLibrary, ManyFilesReadOnSeveralThreadsGiveTheSameSongs)
{
    writeFile(m_root + "/Iron Owls - Loud Hours.lrc", "[00:01.00]a line\n");
    const Library one = scanned(m_root);
    const QString many = canonical(m_dir.path()) + "/many";
    for (int copy = 0; copy < 12; ++copy) {
        const QString folder = many + QStringLiteral("/copy%1").arg(copy, 2, 10, QChar('0'));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(QProcess::execute("cp", {"-a", m_root + "/.", folder}), 0);
    }
    const Library all = scanned(many);
    ASSERT_EQ(all.songs().size(), 12 * one.songs().size());
    QHash<QString, const Song *> byPath;
    for (const Song &s : one.songs())
        byPath.insert(s.relativePath, &s);
    for (const Song &s : all.songs()) {
        const QString inCopy = s.relativePath.section(u'/', 1);
        const Song *alone = byPath.value(inCopy);
        ASSERT_TRUE(alone) << s.relativePath.toStdString();
        // The folder of the copy is one more folder name, which can tip an
        // 8-bit tag; the tag library's tags do not hang on it.
        EXPECT_EQ(QStringList({s.title, s.singer, QString::number(s.seconds)}),
                  QStringList({alone->title, alone->singer, QString::number(alone->seconds)}))
            << s.relativePath.toStdString();
        EXPECT_EQ(s.lyricLines, alone->lyricLines);
    }
    QFile::remove(ScanIndex::fileFor(canonical(many)));
}

// A tree wide and deep enough to be shared out among the walk's threads: the
// same files as QDirIterator, in byte order, and the listing's bytes read back.
TEST(SiteFolderWalk, WideAndDeepTreesAreListedWholeOnSeveralThreads)
{
    QTemporaryDir dir;
    const QString root = canonical(dir.path());
    QStringList expected;
    for (int top = 0; top < 45; ++top) {
        for (int sub = 0; sub < top % 4; ++sub) {
            const QString folder = QStringLiteral("%1/t%2/s%3").arg(root).arg(top).arg(sub);
            writeFile(folder + "/deeper/a.mp3", QByteArray(top + sub, 'x'));
            writeFile(folder + "/b.lrc", "x");
            expected << folder + "/deeper/a.mp3" << folder + "/b.lrc";
        }
    }
    writeFile(root + "/歌.mp3", "x");
    expected << root + "/歌.mp3";
    expected.sort();

    const FolderWalk::Listing listing = FolderWalk::walk(root);
    QStringList listed;
    for (qsizetype i = 0; i < listing.fileCount(); ++i) {
        listed << root + "/" + listing.file(i).pathText();
        if (i > 0) {
            EXPECT_TRUE(listing.file(i - 1).path < listing.file(i).path);
        }
    }
    listed.sort();
    EXPECT_EQ(listed, expected);
    EXPECT_FALSE(listing.hasLinks());

    FolderWalk::Listing back;
    ASSERT_TRUE(FolderWalk::Listing::fromBytes(listing.bytes(), &back));
    EXPECT_EQ(back.bytes(), listing.bytes());
    ASSERT_EQ(back.fileCount(), listing.fileCount());
    EXPECT_EQ(back.file(3).stamp, listing.file(3).stamp);
    EXPECT_EQ(back.file(3).path, listing.file(3).path);

    // Only the names the filter takes, with the same stamps.
    const FolderWalk::Listing songs =
        FolderWalk::walk(root, [](QByteArrayView name) { return name.endsWith(".mp3"); });
    EXPECT_EQ(songs.fileCount(), listing.fileCount() / 2 + 1);
}

TEST(SiteFolderWalk, ListingBytesNoWalkWritesAreRefused)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/a.mp3", "a");
    writeFile(dir.path() + "/b.mp3", "b");
    const QByteArray good = FolderWalk::walk(canonical(dir.path())).bytes();
    FolderWalk::Listing back;
    ASSERT_TRUE(FolderWalk::Listing::fromBytes(good, &back));
    ASSERT_EQ(back.fileCount(), 2);
    const qsizetype second = good.indexOf("b.mp3") - 4;
    for (qsizetype n = 1; n < good.size(); ++n) {
        if (n != second) { // the first file alone is a listing
            EXPECT_FALSE(FolderWalk::Listing::fromBytes(good.left(n), &back)) << n;
        }
    }
    const struct { const char *what; QByteArray bytes; } cases[] = {
        {"unsorted", good.mid(second) + good.left(second)},
        {"repeated", good.left(second) + good.left(second)},
        {"link flag 2", good.left(good.size() - 1) + '\x02'},
        {"empty path", QByteArray(4 + 24 + 1, '\0')},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(FolderWalk::Listing::fromBytes(c.bytes, &back)) << c.what;
    ASSERT_TRUE(FolderWalk::Listing::fromBytes(good.left(good.size() - 1) + '\x01', &back));
    EXPECT_TRUE(back.hasLinks());
}

// The index's check of a one-line text is SiteText::cleanLine's fixed point.
TEST(SiteScanIndex, CleanTextIsWhatCleanLineLeavesAlone)
{
    const QString texts[] = {
        "", "a", " a", "a ", "a  b", "a b", "a\tb", "a\nb", QString("a") + QChar(0x7f),
        QString::fromUtf8("中文 歌"), QString::fromUtf8("a\u3000b"), QString::fromUtf8("a\u00a0b"),
        QString::fromUtf8("a\u2028b"), QString::fromUtf8("a\u0085b"),
        QString::fromUtf8("\U0001F600 x"), QString::fromUtf8("Björk ★"), " ",
        QString::fromUtf8("\u200b"),
    };
    for (const QString &t : texts) {
        EXPECT_EQ(IndexBytes::cleanText(t), SiteText::cleanLine(t) == t) << t.toStdString();
    }
}
