#include "playback/songdownload.h"

#include "core/mainpanel.h"
#include "fakes/fakedownloader.h"
#include "fakes/fakeplayer.h"
#include "fakes/fakeuserdialogs.h"
#include "hosted/httpdownloader.h"
#include "support/files.h"
#include "support/loopbackserver.h"
#include "support/rawserver.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

const QString kIdle = QStringLiteral("下载");
const QString kStarted = QStringLiteral("停止");

std::string pattern(size_t size)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = char((i * 13 + i / 509) & 0xff);
    return data;
}


// Dialogs that also note whether the transfer still ran when a message came up.
class WatchingDialogs : public FakeUserDialogs
{
public:
    std::function<void()> onMessage;
    void showMessage(const QString &text) override
    {
        FakeUserDialogs::showMessage(text);
        if (onMessage)
            onMessage();
    }
};

// The download button on the real downloader, against loopback servers.
class SongDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        downloader.setCompleteWithoutLength(true);
        panel.setRequestText(QStringLiteral("月亮代表我的心"));
        QObject::connect(&panel, &MainPanel::downloadButtonCaptionChanged,
                         [this](const QString &caption) { captions << caption; });
        QObject::connect(&downloader, &Downloader::doneFile, [this] { ++completions; });
        QObject::connect(&downloader, &Downloader::error, [this] { ++failures; });
    }
    void TearDown() override { release = true; }

    QString path(const char *name) const { return folder.filePath(QString::fromUtf8(name)); }
    // Presses "下载" for url, saving to the chosen name.
    void pressFor(const QString &url, const QString &chosen, SongDownload *button = nullptr)
    {
        player.setUrl(url);
        dialogs.saveAnswer = chosen;
        (button ? button : &download)->press();
    }
    bool ended() const { return completions + failures > 0; }
    void waitForTheEnd()
    {
        ASSERT_TRUE(waitUntil([this] { return ended(); }, 20000));
        waitUntil([] { return false; }, 50);
    }

    QTemporaryDir folder;
    LoopbackServer site;
    MainPanel panel;
    FakePlayer player;
    WatchingDialogs dialogs;
    HttpDownloader downloader;
    SongDownload download{panel, player, downloader, dialogs};
    QStringList captions;
    int completions = 0;
    int failures = 0;
    std::atomic<bool> release = false;
};

} // namespace

// 30,000,000 bytes with their length: the caption climbs one per cent at a
// time from 0% to 100%, then reads "下载", and the file is the server's.
TEST_F(SongDownloadTest, ALongFileShowsItsPercentagesInOrder)
{
    const std::string song = pattern(30000000);
    site.server().Get("/big.mp3", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(song, "audio/mpeg");
    });
    site.start();
    pressFor(site.url("/big.mp3"), path("big.mp3"));
    EXPECT_EQ(panel.downloadButtonCaption(), kStarted);
    waitForTheEnd();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(failures, 0);
    QStringList expected{kStarted};
    for (int percent = 0; percent <= 100; ++percent)
        expected << QString::number(percent) + QLatin1Char('%');
    expected << kIdle;
    EXPECT_EQ(captions, expected);
    EXPECT_TRUE(readFile(path("big.mp3")) == QByteArray::fromStdString(song));
    EXPECT_EQ(dialogs.asked, QStringList{QStringLiteral("save ") + SongDownload::SaveFilter});
    EXPECT_EQ(dialogs.proposedName, QStringLiteral("月亮代表我的心.mp3"));
    EXPECT_EQ(dialogs.defaultSuffix, QStringLiteral("mp3"));
}

// A body without a length shows the kilobytes received and completes on a
// clean close; one cut short of its length, or a refused connection, leaves
// the caption as it stood and puts the reason into the status line.
TEST_F(SongDownloadTest, TransfersThatEndOtherwise)
{
    const QByteArray body(5000, 'b');
    RawServer noLength("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n" + body);
    RawServer tooShort("HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" + body);
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/a.mp3").arg(closed.serverPort());
    closed.close();

    const struct
    {
        QString url;
        bool complete;
        QString lastCaption;
        QString status; // the start of the status line afterwards
        QByteArray fileAfter;
    } cases[] = {
        {noLength.url("/a.mp3"), true, kIdle, QString(), body},
        {tooShort.url("/a.mp3"), false, QStringLiteral("50%"),
         QStringLiteral("下载失败："), body},
        {refused, false, kStarted, QStringLiteral("下载失败：无法连接服务器"), "<missing>"},
        {QStringLiteral("mms://127.0.0.1/a.wma"), false, kStarted,
         QStringLiteral("下载失败：无法下载这个地址"), "<missing>"},
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString target = path("a") + QString::number(++n) + QStringLiteral(".mp3");
        completions = failures = 0;
        captions.clear();
        panel.setStatusLine(QStringLiteral("晨光小调.mp3"));
        panel.setDownloadButtonCaption(kIdle);
        pressFor(c.url, target);
        waitForTheEnd();
        EXPECT_EQ(completions, c.complete ? 1 : 0) << qPrintable(c.url);
        EXPECT_EQ(panel.downloadButtonCaption(), c.lastCaption) << qPrintable(c.url);
        if (c.complete)
            EXPECT_EQ(panel.statusLine(), QStringLiteral("已下载：a%1.mp3").arg(n));
        else if (c.status.isEmpty())
            EXPECT_EQ(panel.statusLine(), QStringLiteral("晨光小调.mp3"));
        else
            EXPECT_TRUE(panel.statusLine().startsWith(c.status)) << qPrintable(panel.statusLine());
        EXPECT_EQ(readFile(target), c.fileAfter) << qPrintable(c.url);
    }
    // The no-length transfer counted kilobytes, not per cent.
    RawServer again("HTTP/1.1 200 OK\r\n\r\n" + QByteArray(126000, 'k'));
    captions.clear();
    completions = failures = 0;
    panel.setDownloadButtonCaption(kIdle);
    pressFor(again.url("/k.mp3"), path("k.mp3"));
    waitForTheEnd();
    EXPECT_EQ(captions.value(captions.size() - 2), QStringLiteral("123K"));
    EXPECT_EQ(captions.last(), kIdle);
}

// Stopping a slow transfer shows the message while the transfer still runs,
// then aborts it: the part received stays on disk, no completion follows, the
// caption reads "下载" and the status line says no failure.
TEST_F(SongDownloadTest, StoppingKeepsThePartialFile)
{
    const std::string first = pattern(20000);
    site.server().Get("/slow.wma", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(1000000, "audio/x-ms-wma",
                                 [&](size_t offset, size_t, httplib::DataSink &sink) {
            if (offset == 0)
                return sink.write(first.data(), first.size());
            for (int i = 0; i < 250 && !release && sink.is_writable(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return false;
        });
    });
    site.start();
    panel.setStatusLine(QStringLiteral("晨光小调.wma"));
    pressFor(site.url("/slow.wma"), path("slow"));
    ASSERT_TRUE(waitUntil([&] { return panel.downloadButtonCaption() == "2%"; }));
    bool runningAtMessage = false;
    dialogs.onMessage = [&] { runningAtMessage = downloader.busy(); };
    download.press();
    EXPECT_TRUE(runningAtMessage);
    EXPECT_EQ(dialogs.messages, QStringList{SongDownload::StopMessage});
    EXPECT_EQ(panel.downloadButtonCaption(), kIdle);
    EXPECT_FALSE(downloader.busy());
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(panel.statusLine(), QStringLiteral("晨光小调.wma"));
    // "slow" had no extension: the address's was added.
    EXPECT_EQ(readFile(path("slow.wma")), QByteArray::fromStdString(first));
}

// The chosen name keeps its own extension, or takes the address's; the name
// offered is the request text and the address's extension, made a safe name.
TEST_F(SongDownloadTest, NamesTheFile)
{
    FakeDownloader fake;
    SongDownload button(panel, player, fake, dialogs);
    const struct
    {
        QString requestText, url, chosen, proposed, file;
    } cases[] = {
        {"abc", "http://h/x/yue.wma", "/d/abc", "abc.wma", "/d/abc.wma"},
        {"abc", "http://h/x/yue.wma", "/d/abc.txt", "abc.wma", "/d/abc.txt"},
        {"晨光", "http://h/stream", "/d/my.music/abc", "晨光", "/d/my.music/abc"},
        {"../../x", "http://h/a.mp3", "/d/x", ".._.._x.mp3", "/d/x.mp3"},
        {"-v", "http://h/a.mp3", "/d/-v.mp3", "_-v.mp3", "/d/-v.mp3"},
    };
    for (const auto &c : cases) {
        fake.requests.clear();
        fake.running = false;
        panel.setDownloadButtonCaption(kIdle);
        panel.setRequestText(c.requestText);
        pressFor(c.url, c.chosen, &button);
        EXPECT_EQ(dialogs.proposedName, c.proposed);
        EXPECT_EQ(fake.requests, QStringList{c.url + " -> " + c.file});
        EXPECT_EQ(panel.downloadButtonCaption(), kStarted);
        EXPECT_EQ(dialogs.titles.last(), QStringLiteral("下载歌曲"));
        // Done: the status line names the file written, not its folder.
        fake.finish(c.file, 1000);
        EXPECT_EQ(panel.statusLine(),
                  QStringLiteral("已下载：") + c.file.mid(c.file.lastIndexOf('/') + 1));
        EXPECT_EQ(panel.downloadButtonCaption(), kIdle);
    }
}

// Nothing loaded: the message, no dialog, nothing started. A cancelled dialog
// starts nothing either. A start the busy downloader ignores still reads
// "停止", and the next press resets it.
TEST_F(SongDownloadTest, NothingLoadedCancelledOrIgnored)
{
    FakeDownloader fake;
    SongDownload button(panel, player, fake, dialogs);
    player.close();
    dialogs.saveAnswer = path("x.mp3");
    button.press();
    EXPECT_EQ(dialogs.messages, QStringList{SongDownload::NothingLoadedMessage});
    EXPECT_TRUE(dialogs.asked.isEmpty());
    EXPECT_TRUE(fake.requests.isEmpty());
    EXPECT_EQ(panel.downloadButtonCaption(), kIdle);

    player.setUrl(QStringLiteral("http://h/a.mp3"));
    dialogs.saveAnswer.clear();
    button.press();
    EXPECT_EQ(dialogs.asked.size(), 1);
    EXPECT_TRUE(fake.requests.isEmpty());
    EXPECT_EQ(panel.downloadButtonCaption(), kIdle);

    fake.running = true; // a stopped transfer still winding down
    dialogs.saveAnswer = QStringLiteral("/d/a.mp3");
    button.press();
    EXPECT_TRUE(fake.requests.isEmpty());
    EXPECT_EQ(panel.downloadButtonCaption(), kStarted);
    button.press();
    EXPECT_EQ(panel.downloadButtonCaption(), kIdle);
    EXPECT_EQ(fake.aborts, 1);
}
