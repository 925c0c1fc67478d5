#include "playlist/batchdownload.h"

#include "fakes/fakedownloader.h"
#include "hosted/httpdownloader.h"
#include "playlistrig.h"
#include "support/files.h"
#include "support/loopbackserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The batch on fake downloaders the test finishes or fails by hand.
struct BatchRig : PlaylistRig
{
    FakeDownloader first;
    FakeDownloader second;
    BatchDownload batch{playlist, actions, first, second, dialogs};

    BatchRig() { dialogs.folderAnswer = QStringLiteral("/down"); }

    FakeDownloader &running()
    {
        EXPECT_NE(first.running, second.running);
        return first.running ? first : second;
    }
    QString status(int row) const { return playlist.cell(row, PlaylistModel::DownloadStatus); }
};

} // namespace

// A, B and C download in order, A and C through the first downloader and B
// through the second; each row shows its per cent, then "已下载", and the
// finished batch leaves downloadRow at 0. Songs without an address go first.
TEST(BatchDownload, DownloadsTheFoundSongsInTurn)
{
    BatchRig rig;
    rig.setList({"A|http://h/a.mp3", "lost", "B|http://h:8080/b.wma?x=1", "C|http://h/c"});
    rig.batch.start();
    EXPECT_EQ(rig.dialogs.asked, QStringList{QStringLiteral("folder 请选择路径：")});
    EXPECT_EQ(rig.playlist.rows(), 3);
    EXPECT_EQ(rig.batch.downloadFolder(), QStringLiteral("/down/"));

    rig.first.raiseProgress(200, 90);
    EXPECT_EQ(rig.status(0), QStringLiteral("45%"));
    rig.first.raiseProgress(0, 120); // no length announced: nothing written
    EXPECT_EQ(rig.status(0), QStringLiteral("45%"));
    rig.first.finish(QString(), 200);
    EXPECT_EQ(rig.status(0), BatchDownload::DoneStatus);
    EXPECT_EQ(rig.batch.downloadRow(), 1);
    rig.second.raiseProgress(10, 10);
    EXPECT_EQ(rig.status(1), QStringLiteral("100%"));
    rig.second.finish(QString(), 10);
    EXPECT_EQ(rig.batch.downloadRow(), 2);
    rig.running().finish(QString(), 1);

    EXPECT_EQ(rig.first.requests, QStringList({"http://h/a.mp3 -> /down/A.mp3",
                                               "http://h/c -> /down/C"}));
    EXPECT_EQ(rig.second.requests,
              QStringList{"http://h:8080/b.wma?x=1 -> /down/B.wma?x=1"});
    EXPECT_EQ(rig.batch.downloadRow(), 0);
    EXPECT_FALSE(rig.first.busy() || rig.second.busy());
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(rig.status(row), BatchDownload::DoneStatus);
}

// A failure on row 2 ends the batch silently there; the next batch starts at
// row 2 and does not fetch rows 0 and 1 again.
TEST(BatchDownload, AFailureStopsAndTheNextBatchGoesOnFromIt)
{
    BatchRig rig;
    rig.setList({"A|http://h/a.mp3", "B|http://h/b.mp3", "C|http://h/c.mp3", "D|http://h/d.mp3"});
    rig.batch.start();
    rig.first.finish(QString(), 1);
    rig.second.finish(QString(), 1);
    rig.first.raiseProgress(100, 30);
    rig.first.fail(QStringLiteral("服务器中断了连接"));
    EXPECT_EQ(rig.batch.downloadRow(), 2);
    EXPECT_FALSE(rig.first.busy() || rig.second.busy());
    EXPECT_EQ(rig.status(2), QStringLiteral("30%"));
    EXPECT_TRUE(rig.dialogs.messages.isEmpty());
    EXPECT_TRUE(rig.reported.isEmpty());

    rig.first.requests.clear();
    rig.second.requests.clear();
    rig.batch.start();
    EXPECT_EQ(rig.first.requests, QStringList{"http://h/c.mp3 -> /down/C.mp3"});
    rig.first.finish(QString(), 1);
    rig.second.finish(QString(), 1);
    EXPECT_EQ(rig.second.requests, QStringList{"http://h/d.mp3 -> /down/D.mp3"});
    EXPECT_EQ(rig.batch.downloadRow(), 0);
}

// A list shortened after a stopped batch so that downloadRow lies past its end:
// the next batch resets it to 0 and downloads nothing; the one after starts at
// row 0. A cancelled folder changes nothing.
TEST(BatchDownload, AShortenedListResetsTheRow)
{
    BatchRig rig;
    rig.setList({"A|http://h/a.mp3", "B|http://h/b.mp3", "C|http://h/c.mp3"});
    rig.batch.start();
    rig.first.finish(QString(), 1);
    rig.second.finish(QString(), 1);
    rig.first.fail(QStringLiteral("x"));
    ASSERT_EQ(rig.batch.downloadRow(), 2);

    rig.setList({"A|http://h/a.mp3", "B|http://h/b.mp3"});
    rig.dialogs.folderAnswer.clear();
    rig.batch.start();
    EXPECT_EQ(rig.batch.downloadRow(), 2);
    rig.dialogs.folderAnswer = QStringLiteral("/down");

    rig.first.requests.clear();
    rig.second.requests.clear();
    rig.batch.start();
    EXPECT_EQ(rig.batch.downloadRow(), 0);
    EXPECT_TRUE(rig.first.requests.isEmpty() && rig.second.requests.isEmpty());
    rig.batch.start();
    EXPECT_EQ(rig.first.requests, QStringList{"http://h/a.mp3 -> /down/A.mp3"});
}

// A new batch while one runs aborts the running row's transfer and starts
// that row again on the same downloader: one transfer at a time.
TEST(BatchDownload, ANewBatchRestartsTheRunningRow)
{
    BatchRig rig;
    rig.setList({"A|http://h/a.mp3", "B|http://h/b.mp3"});
    rig.batch.start();
    rig.first.finish(QString(), 1);
    rig.batch.start();
    EXPECT_EQ(rig.second.aborts, 2); // at its first start too, where nothing ran
    EXPECT_EQ(rig.second.requests, QStringList({"http://h/b.mp3 -> /down/B.mp3",
                                                "http://h/b.mp3 -> /down/B.mp3"}));
    EXPECT_FALSE(rig.first.busy());
    EXPECT_TRUE(rig.second.busy());
}

// A length of 100 MB and more never gives a negative or overflowing per cent.
TEST(BatchDownload, LargeLengthsGiveWholePercentages)
{
    BatchRig rig;
    rig.setList({"A|http://h/a.mp3"});
    rig.batch.start();
    const qint64 total = 100LL * 1024 * 1024;
    QStringList seen;
    for (qint64 received = 0; received <= total; received += total / 8) {
        rig.first.raiseProgress(total, received);
        seen << rig.status(0);
    }
    EXPECT_EQ(seen, QStringList({"0%", "12%", "25%", "37%", "50%", "62%", "75%", "87%",
                                 "100%"}));
    rig.first.raiseProgress(qint64(1) << 40, (qint64(1) << 40) - 1);
    EXPECT_EQ(rig.status(0), QStringLiteral("99%"));
}

// On the real downloaders against a loopback site: hostile titles become files
// directly inside the chosen folder, and an address that is not http or https
// fails its row.
TEST(BatchDownload, HostileTitlesStayInsideTheFolder)
{
    LoopbackServer site;
    site.server().Get(R"(/(\w+)\.mp3)", [](const httplib::Request &req, httplib::Response &res) {
        res.set_content("MP3 " + req.matches[1].str(), "audio/mpeg");
    });
    site.start();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("down"));
    ASSERT_TRUE(QDir().mkpath(folder));

    PlaylistRig rig;
    HttpDownloader first;
    HttpDownloader second;
    BatchDownload batch{rig.playlist, rig.actions, first, second, rig.dialogs};
    rig.dialogs.folderAnswer = folder;
    const QString chinese(100, QChar(0x6708));
    const QStringList titles = {QStringLiteral("AC/DC"), QStringLiteral(".."),
                                QStringLiteral("-rf"), chinese,
                                QStringLiteral("nul") + QChar(0) + QStringLiteral("/../x")};
    rig.playlist.setRows(int(titles.size()) + 1);
    for (int r = 0; r < titles.size(); ++r) {
        rig.playlist.setTitle(r, titles[r]);
        rig.playlist.setAddress(r, site.url(QStringLiteral("/s%1.mp3").arg(r)));
    }
    rig.playlist.setTitle(int(titles.size()), QStringLiteral("local"));
    rig.playlist.setAddress(int(titles.size()), QStringLiteral("/etc/hostname"));

    batch.start();
    ASSERT_TRUE(waitUntil([&] { return batch.downloadRow() == titles.size() && !first.busy()
                                       && !second.busy(); }));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(batch.downloadRow(), titles.size()); // the local path failed its row
    const QStringList expected = {QStringLiteral("AC_DC.mp3"), QStringLiteral("...mp3"),
                                  QStringLiteral("_-rf.mp3"),
                                  QString(83, QChar(0x6708)) + QStringLiteral(".mp3"),
                                  QStringLiteral("nul__.._x.mp3")};
    QStringList found = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    QStringList sorted = expected;
    sorted.sort();
    found.sort();
    EXPECT_EQ(found, sorted);
    for (int r = 0; r < expected.size(); ++r) {
        EXPECT_EQ(readFile(folder + QLatin1Char('/') + expected[r]),
                  QByteArray("MP3 s") + QByteArray::number(r));
        EXPECT_EQ(rig.playlist.cell(r, PlaylistModel::DownloadStatus), BatchDownload::DoneStatus);
    }
    EXPECT_EQ(QDir(root.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("down")});
}

// A link already in the chosen folder under a song's file name is replaced by
// the downloaded file; the file it pointed to keeps its bytes.
TEST(BatchDownload, ALinkInTheFolderIsReplacedNotWrittenThrough)
{
    LoopbackServer site;
    site.server().Get("/a.mp3", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("MP3 A", "audio/mpeg");
    });
    site.start();
    QTemporaryDir folder;
    QTemporaryDir outside;
    const QString victim = outside.filePath(QStringLiteral("victim"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("precious");
    }
    ASSERT_TRUE(QFile::link(victim, folder.filePath(QStringLiteral("A.mp3"))));

    PlaylistRig rig;
    HttpDownloader first;
    HttpDownloader second;
    BatchDownload batch{rig.playlist, rig.actions, first, second, rig.dialogs};
    rig.dialogs.folderAnswer = folder.path();
    rig.setList({QStringLiteral("A|") + site.url(QStringLiteral("/a.mp3"))});
    batch.start();
    ASSERT_TRUE(waitUntil([&] {
        return rig.playlist.cell(0, PlaylistModel::DownloadStatus) == BatchDownload::DoneStatus;
    }));
    EXPECT_EQ(readFile(victim), QByteArray("precious"));
    EXPECT_FALSE(QFileInfo(folder.filePath(QStringLiteral("A.mp3"))).isSymLink());
    EXPECT_EQ(readFile(folder.filePath(QStringLiteral("A.mp3"))), QByteArray("MP3 A"));
}
