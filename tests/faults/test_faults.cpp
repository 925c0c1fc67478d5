#include "app/application.h"
#include "browse/browsecatalog.h"
#include "browse/chartactions.h"
#include "browse/chartwindow.h"
#include "core/text.h"
#include "fakes/fakeplayer.h"
#include "fakes/fakeuserdialogs.h"
#include "faults/uiwatch.h"
#include "hosted/httpdownloader.h"
#include "hosted/httppageloader.h"
#include "lyrics/lyricactions.h"
#include "lyrics/lyricwindow.h"
#include "playback/songdownload.h"
#include "playlist/batchdownload.h"
#include "support/faultserver.h"
#include "support/files.h"
#include "support/loopbackserver.h"
#include "support/resultpage.h"
#include "support/testmedia.h"
#include "widgets/textgridview.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

// The network fault matrix: every road that loads something over the network
// meets every kind of broken server, with the real page loader, downloader
// and libmpv, and must end as Tunvale's rules say while the user-interface
// thread keeps running and memory stays bounded.

namespace {

enum class Road { SearchPage, Media, LyricPage, ChartPage, SongDownload, BatchDownload };

enum class Fault {
    NoHost,            // the host lookup fails (".invalid")
    Refused,           // nothing listens on the port
    NotFound,          // 404
    ServerError,       // 500
    HangBeforeHeaders, // accepts, never answers
    HangInBody,        // headers, half the body, then silence
    ShortBody,         // a length announced, half the body, then a close
    NoLength,          // no length, the body, then a close
    NotItsKind,        // pages: binary junk; media: an HTML page
    RedirectLoop,      // two addresses that redirect to each other
    Huge,              // 50 MiB
    Drip,              // a byte a second
};

const char *roadName(Road road)
{
    static const char *const names[] = {"SearchPage",   "Media",        "LyricPage",
                                        "ChartPage",    "SongDownload", "BatchDownload"};
    return names[int(road)];
}

const char *faultName(Fault fault)
{
    static const char *const names[] = {"NoHost",     "Refused",     "NotFound",
                                        "ServerError", "HangBeforeHeaders", "HangInBody",
                                        "ShortBody",  "NoLength",    "NotItsKind",
                                        "RedirectLoop", "Huge",      "Drip"};
    return names[int(fault)];
}

// Names for the parameters in test names and messages.
void PrintTo(Road road, std::ostream *out)
{
    *out << roadName(road);
}

void PrintTo(Fault fault, std::ostream *out)
{
    *out << faultName(fault);
}

// Short limits for the hidden page loaders and the downloaders, so that a hang
// ends within seconds; the drip outlives the page deadline.
constexpr int kPageStallMs = 2000;
constexpr int kPageDeadlineMs = 4000;
constexpr int kDownloadStallMs = 2000;
// The longest gap the user-interface thread may show.
constexpr qint64 kLongestGapMs = 100;
constexpr qint64 kMiB = 1024 * 1024;

// The pages that a road reads, padded with blanks after the markup, so that
// the half that a cut or hanging server sends holds the whole page.
QByteArray padded(const QByteArray &page)
{
    return page + QByteArray(page.size() + 64, ' ');
}

QByteArray lyricPage()
{
    return Text::toGbk(QStringLiteral(
        "<html><body><p><font size=+1>天空之城<br>风在吹<br></p></body></html>"));
}

QByteArray chartPage()
{
    return Text::toGbk(QStringLiteral("<html><body><a href=\"zsmp3?word=歌一\">歌一</a>"
                                      "<a href=\"zsmp3?word=歌二\">歌二</a></body></html>"));
}

// Bytes that are no page: every byte value, NUL included, in a fixed order.
QByteArray binaryJunk()
{
    QByteArray junk(64 * 1024, '\0');
    quint32 x = 12345;
    for (char &c : junk) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 23);
    }
    return junk;
}

// A page of text without a body element or a link, repeated by the server.
QByteArray fillerPage()
{
    QByteArray filler;
    while (filler.size() < 64 * 1024)
        filler += Text::toGbk(QStringLiteral("<p>一段很长的填充文字 filler text</p>\r\n"));
    return filler;
}

const QByteArray kHtmlPage = "<html><head><title>Welcome</title></head>"
                             "<body><p>This is a web page, not a song.</p></body></html>";

FaultServer::Fault serverFault(Fault fault)
{
    switch (fault) {
    case Fault::NotFound: return FaultServer::Fault::NotFound;
    case Fault::ServerError: return FaultServer::Fault::ServerError;
    case Fault::HangBeforeHeaders: return FaultServer::Fault::HangBeforeHeaders;
    case Fault::HangInBody: return FaultServer::Fault::HangInBody;
    case Fault::ShortBody: return FaultServer::Fault::ShortBody;
    case Fault::NoLength: return FaultServer::Fault::NoLength;
    case Fault::RedirectLoop: return FaultServer::Fault::RedirectLoop;
    case Fault::Huge: return FaultServer::Fault::Huge;
    case Fault::Drip: return FaultServer::Fault::Drip;
    default: return FaultServer::Fault::Plain;
    }
}

// Where a road meets its fault: a host that does not exist, a closed port, or
// a fault server answering with the road's own body.
struct FaultSite
{
    std::unique_ptr<FaultServer> server;
    QString host; // "host:port"

    FaultSite(Fault fault, const QByteArray &body, const QByteArray &type)
    {
        if (fault == Fault::NoHost) {
            host = QStringLiteral("nosuch.invalid");
        } else if (fault == Fault::Refused) {
            host = QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort());
        } else {
            server = std::make_unique<FaultServer>(serverFault(fault), body, type);
            host = QStringLiteral("127.0.0.1:%1").arg(server->port());
        }
    }
    QString url(const QString &path) const { return QStringLiteral("http://") + host + path; }
};

// The medium or file a road fetches; the redirect loop starts at one of its two
// addresses. Both end in ".mp3", so that the result parser lists them.
QString faultPath(Fault fault)
{
    return fault == Fault::RedirectLoop ? QStringLiteral("/loop-a.mp3")
                                        : QStringLiteral("/a.mp3");
}

// The program's rules for each fault. Pages: whether the page's content gets
// through (the loader completes with whatever arrived). Media: the first
// candidate's "状态" (its start), or "" when it plays and then ends by itself.
// Downloads: the downloader's failure text (its start), or "" when the file
// is complete.
struct Rule
{
    Fault fault;
    bool pageDelivered;
    const char *mediaStatus;
    const char *songDownload;
    const char *batchDownload;
};

const Rule kRules[] = {
    {Fault::NoHost, false, "主机不存在", "找不到服务器", "找不到服务器"},
    {Fault::Refused, false, "播放失败：", "无法连接服务器", "无法连接服务器"},
    {Fault::NotFound, false, "播放失败：", "服务器拒绝了下载请求（HTTP 404）",
     "服务器拒绝了下载请求（HTTP 404）"},
    {Fault::ServerError, false, "播放失败：", "服务器拒绝了下载请求（HTTP 500）",
     "服务器拒绝了下载请求（HTTP 500）"},
    {Fault::HangBeforeHeaders, false, "连接超时", "连接超时", "连接超时"},
    {Fault::HangInBody, true, "", "连接超时", "连接超时"},
    {Fault::ShortBody, true, "", "服务器中断了连接", "服务器中断了连接"},
    {Fault::NoLength, true, "正在播放", "", "服务器没有告知文件大小"},
    {Fault::NotItsKind, false, "播放失败：", "", ""},
    {Fault::RedirectLoop, false, "播放失败：", "重定向次数过多", "重定向次数过多"},
    {Fault::Huge, false, "正在播放", "", ""},
    {Fault::Drip, false, "连接超时", "", ""},
};

const Rule &ruleFor(Fault fault)
{
    for (const Rule &rule : kRules) {
        if (rule.fault == fault)
            return rule;
    }
    ADD_FAILURE() << "no rule for " << faultName(fault);
    return kRules[0];
}

// Tunvale on its real back ends (the page loaders and downloaders with the
// short limits above), with fake dialogs, in a folder of its own whose
// tvl.ini names the search and chart sites.
struct Rig
{
    QTemporaryDir folder;
    QString dir = folder.path() + QLatin1Char('/');
    FakeUserDialogs *dialogs = nullptr;
    FakePlayer *fakePlayer = nullptr;
    HttpPageLoader *searchLoader = nullptr;
    HttpPageLoader *lyricLoader = nullptr;
    HttpDownloader *songDownloader = nullptr;
    HttpDownloader *batchDownloaders[2] = {};
    std::unique_ptr<Application> app;

    ~Rig()
    {
        if (app)
            app->closeMainWindow();
        app.reset();
        qunsetenv("TUNVALE_MPV_OPTIONS");
    }

    static std::unique_ptr<HttpPageLoader> pageLoader(HttpPageLoader **seen)
    {
        auto loader = std::make_unique<HttpPageLoader>();
        loader->setTimeout(kPageStallMs);
        loader->setDeadline(kPageDeadlineMs);
        if (seen)
            *seen = loader.get();
        return loader;
    }
    static std::unique_ptr<HttpDownloader> downloader(HttpDownloader **seen, bool song)
    {
        auto d = std::make_unique<HttpDownloader>();
        d->setTimeout(kDownloadStallMs);
        d->setCompleteWithoutLength(song); // as the program makes them
        *seen = d.get();
        return d;
    }

    // withFakePlayer: the downloads only need an address in the player.
    bool start(const QString &searchHost, const QString &chartHost, bool withFakePlayer)
    {
        QApplication::setQuitOnLastWindowClosed(false);
        QFile ini(dir + "tvl.ini");
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        ini.write(Text::toGbk(QStringLiteral("[站点]\r\n搜索站点=%1\r\n排行站点=%2\r\n")
                                  .arg(searchHost, chartHost)));
        ini.close();
        qputenv("TUNVALE_MPV_OPTIONS", "ao=null");
        Application::Backends backends = Application::Backends::real();
        if (withFakePlayer) {
            auto player = std::make_unique<FakePlayer>();
            fakePlayer = player.get();
            backends.player = std::move(player);
        }
        backends.searchLoader = pageLoader(&searchLoader);
        backends.lyricLoader = pageLoader(&lyricLoader);
        backends.chartLoader = pageLoader(nullptr);
        backends.songDownloader = downloader(&songDownloader, true);
        backends.batchDownloader = downloader(&batchDownloaders[0], false);
        backends.batchDownloader2 = downloader(&batchDownloaders[1], false);
        auto fakeDialogs = std::make_unique<FakeUserDialogs>();
        dialogs = fakeDialogs.get();
        backends.dialogs = std::move(fakeDialogs);
        app = std::make_unique<Application>(dir, dir + "tunvale", std::move(backends));
        return true;
    }
};

// A good server beside the fault: the song that plays when a candidate fails,
// the result page that lists the candidates, the file a batch gets first.
struct GoodSite
{
    QTemporaryDir folder;
    LoopbackServer server;
    std::string mp3;
    std::string page;
    std::string file;

    bool start(const QByteArray &fileBody = {})
    {
        const QString song = makeTestTone(folder.path(), QStringLiteral("song.mp3"), 4);
        if (song.isEmpty())
            return false;
        mp3 = readFile(song).toStdString();
        file = fileBody.toStdString();
        server.server().Get("/media/song.mp3", [this](const httplib::Request &,
                                                      httplib::Response &r) {
            r.set_content(mp3, "audio/mpeg");
        });
        server.server().Get("/m", [this](const httplib::Request &, httplib::Response &r) {
            r.set_content(page, "text/html; charset=gbk");
        });
        server.server().Get("/file.bin", [this](const httplib::Request &,
                                                httplib::Response &r) {
            r.set_content(file, "application/octet-stream");
        });
        server.start();
        return true;
    }
    QString songUrl() const { return server.url(QStringLiteral("/media/song.mp3")); }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }
};

// A byte pattern that a download must reproduce exactly.
QByteArray downloadBody()
{
    QByteArray body(100 * 1024, '\0');
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 7 + i / 251);
    return body;
}

class Faults : public ::testing::TestWithParam<std::tuple<Road, Fault>>
{
protected:
    void TearDown() override
    {
        std::printf("[faults] %s %s: \"%s\", longest gap %lld ms, memory +%lld MiB\n",
                    roadName(road()), faultName(fault()), qPrintable(outcome),
                    watch.longestGapMs(), watch.peakGrowth() / kMiB);
#ifndef TUNVALE_SANITIZE
        // The sanitizers slow every byte down and keep freed memory, so the
        // bounds measure them there, not Tunvale; the roads' ends still count.
        EXPECT_LT(watch.longestGapMs(), kLongestGapMs)
            << "the user-interface thread stalled";
        EXPECT_LT(watch.peakGrowth(), memoryBound()) << "memory grew with the transfer";
#endif
    }

    Road road() const { return std::get<0>(GetParam()); }
    Fault fault() const { return std::get<1>(GetParam()); }
    const Rule &rule() const { return ruleFor(fault()); }

    // What the bounds of each road explain, with room for libmpv's own start
    // (about 55 MiB): the downloader holds at most 256 KiB of unread answer; the
    // page loader keeps at most 8 MiB of a page, which its decoding and the
    // scanners copy a few times, while a 50 MiB page held whole would take more
    // than 200 MiB once decoded; libmpv's demuxer cache (150 MiB by default) may take all of a
    // 50 MiB stream by design.
    qint64 memoryBound() const
    {
        switch (road()) {
        case Road::Media: return 250 * kMiB;
        case Road::SongDownload:
        case Road::BatchDownload: return 40 * kMiB;
        default: return 160 * kMiB;
        }
    }

    void runPageRoad();
    void runMedia();
    void runSongDownload();
    void runBatchDownload();

    UiWatch watch;
    // What the road showed at the end, for the log.
    QString outcome;
};

// The body a page road is served for this fault.
QByteArray pageBody(Fault fault, const QByteArray &page)
{
    if (fault == Fault::NotItsKind)
        return binaryJunk();
    if (fault == Fault::Huge)
        return fillerPage();
    return padded(page);
}

void Faults::runPageRoad()
{
    // The search page lists a song of the good site, which then plays.
    GoodSite good;
    if (road() == Road::SearchPage) {
        ASSERT_TRUE(good.start());
    }
    const QByteArray page = road() == Road::SearchPage
        ? makeResultPage({{QStringLiteral("realsong"), good.songUrl()}})
        : road() == Road::LyricPage ? lyricPage()
                                    : chartPage();
    FaultSite site(fault(), pageBody(fault(), page), "text/html; charset=gbk");
    Rig rig;
    ASSERT_TRUE(rig.start(site.host, site.host, false));
    Application &app = *rig.app;
    const bool delivered = rule().pageDelivered;

    watch.start();
    if (road() == Road::SearchPage) {
        QSignalSpy completed(rig.searchLoader, &PageLoader::documentComplete);
        app.panel().setRequestText(QStringLiteral("realsong"));
        app.commands().run(CommandMap::Request);
        if (delivered) {
            // The page that got through lists the song, which then plays.
            EXPECT_TRUE(runUntil(
                [&] { return app.candidates().status(1) == CandidateList::playingText(); },
                20000))
                << app.panel().statusLine().toStdString();
            EXPECT_EQ(app.candidates().address(1), good.songUrl());
        } else {
            EXPECT_TRUE(runUntil([&] { return completed.size() > 0; }, 20000));
            runFor(100);
            EXPECT_EQ(app.panel().statusLine(), QStringLiteral("没有您要找的歌曲"));
            EXPECT_TRUE(app.candidates().address(1).isEmpty());
        }
        EXPECT_EQ(completed.size(), 1);
        outcome = app.panel().statusLine() + QStringLiteral(" / ") + app.candidates().status(1);
    } else if (road() == Road::LyricPage) {
        QSignalSpy completed(rig.lyricLoader, &PageLoader::documentComplete);
        LyricWindow &window = app.lyricWindow();
        window.searchBox()->setText(QStringLiteral("天空之城"));
        window.pressSearch();
        EXPECT_TRUE(runUntil([&] { return completed.size() > 0; }, 20000));
        runFor(100);
        QStringList lines; // as the window's list shows them
        const QAbstractItemModel *shown = window.list()->model();
        for (int row = 0; row < shown->rowCount(); ++row)
            lines << shown->index(row, 0).data().toString();
        if (delivered)
            EXPECT_EQ(lines, QStringList({QStringLiteral("天空之城"),
                                          QStringLiteral("风在吹")}));
        else
            EXPECT_EQ(lines, QStringList(LyricActions::NotFoundMessage));
        EXPECT_EQ(completed.size(), 1);
        outcome = lines.join(QLatin1Char('|'));
    } else {
        const QString chart = QStringLiteral("最新流行");
        QSignalSpy completed(&app.chartLoader(), &PageLoader::documentComplete);
        app.chartActions().openChart(chart);
        EXPECT_TRUE(runUntil([&] { return completed.size() > 0; }, 20000));
        runFor(100);
        TextGridModel &grid = app.chartActions().grid();
        if (delivered) {
            EXPECT_EQ(app.chartActions().buttonCaption(), ChartActions::readyCaption());
            ASSERT_EQ(grid.rows(), 3);
            EXPECT_EQ(grid.cell(1, ChartActions::Title), QStringLiteral("歌一"));
            EXPECT_EQ(grid.cell(2, ChartActions::Title), QStringLiteral("歌二"));
        } else {
            // No page: the grid is empty and the button no longer says it loads.
            EXPECT_EQ(app.chartActions().buttonCaption(), ChartActions::readyCaption());
            EXPECT_EQ(grid.rows(), 2);
            EXPECT_TRUE(grid.cell(1, ChartActions::Title).isEmpty());
        }
        EXPECT_EQ(completed.size(), 1);
        EXPECT_EQ(app.chartWindow().button()->text(), app.chartActions().buttonCaption());
        outcome = app.chartActions().buttonCaption()
            + QStringLiteral(", %1 rows").arg(grid.rows());
    }
    watch.stop();
    EXPECT_TRUE(rig.dialogs->errors.isEmpty()) << rig.dialogs->errors.join('\n').toStdString();
}

void Faults::runMedia()
{
    GoodSite good;
    ASSERT_TRUE(good.start());
    QByteArray body = QByteArray::fromStdString(good.mp3);
    QByteArray type = "audio/mpeg";
    if (fault() == Fault::NotItsKind) {
        body = kHtmlPage;
        type = "text/html";
    }
    FaultSite site(fault(), body, type);
    const QString faulty =
        site.url(faultPath(fault()));
    good.page = makeResultPage({{QStringLiteral("faulty"), faulty},
                                {QStringLiteral("realsong"), good.songUrl()}})
                    .toStdString();
    Rig rig;
    ASSERT_TRUE(rig.start(good.host(), good.host(), false));
    Application &app = *rig.app;
    const CandidateList &list = app.candidates();
    const QString expected = QString::fromUtf8(rule().mediaStatus);

    watch.start();
    app.panel().setRequestText(QStringLiteral("realsong"));
    app.commands().run(CommandMap::Request);
    if (expected == CandidateList::playingText()) {
        EXPECT_TRUE(runUntil(
            [&] {
                return list.status(1) == expected
                    && app.player().playState() == MediaPlayer::Playing;
            },
            20000))
            << list.status(1).toStdString();
        EXPECT_TRUE(list.status(2).isEmpty());
    } else if (expected.isEmpty()) {
        // Cut short: what arrived plays, then the song ends by itself and the
        // road rests, the candidate reading "已播放"; the medium is not taken
        // for a failed candidate.
        EXPECT_TRUE(runUntil([&] { return list.status(1) == CandidateList::playingText(); },
                             20000))
            << list.status(1).toStdString();
        EXPECT_TRUE(runUntil(
            [&] { return app.player().playState() == MediaPlayer::Stopped; }, 30000))
            << app.panel().playStateText().toStdString();
        EXPECT_TRUE(runUntil([&] { return list.status(1) == CandidateList::playedText(); },
                             5000))
            << list.status(1).toStdString();
        EXPECT_TRUE(list.status(2).isEmpty()) << list.status(2).toStdString();
    } else {
        EXPECT_TRUE(runUntil([&] { return list.status(2) == CandidateList::playingText(); },
                             40000))
            << list.status(1).toStdString() << " / " << list.status(2).toStdString();
        EXPECT_TRUE(list.status(1).startsWith(expected)) << list.status(1).toStdString();
        if (fault() == Fault::NotFound || fault() == Fault::ServerError) {
            const char *code = fault() == Fault::NotFound ? "404" : "500";
            EXPECT_TRUE(list.status(1).contains(QLatin1String(code)))
                << list.status(1).toStdString();
        }
        EXPECT_EQ(app.player().url(), good.songUrl());
    }
    watch.stop();
    outcome = list.status(1) + QStringLiteral(" / ") + list.status(2);
    EXPECT_TRUE(rig.dialogs->errors.isEmpty()) << rig.dialogs->errors.join('\n').toStdString();
}

// The body a download road is served for this fault.
QByteArray downloadFaultBody(Fault fault)
{
    if (fault == Fault::NotItsKind)
        return kHtmlPage;
    if (fault == Fault::Drip)
        return QByteArrayLiteral("drip!\n");
    return downloadBody();
}

qint64 expectedFileSize(Fault fault)
{
    return fault == Fault::Huge ? 50 * kMiB : downloadFaultBody(fault).size();
}

void Faults::runSongDownload()
{
    FaultSite site(fault(), downloadFaultBody(fault()), "application/octet-stream");
    Rig rig;
    ASSERT_TRUE(rig.start(QStringLiteral("127.0.0.1:1"), QStringLiteral("127.0.0.1:1"), true));
    Application &app = *rig.app;
    rig.fakePlayer->setUrl(
        site.url(faultPath(fault())));
    const QString target = rig.dir + "saved.mp3";
    rig.dialogs->saveAnswer = target;
    QSignalSpy done(rig.songDownloader, &Downloader::doneFile);
    QSignalSpy failed(rig.songDownloader, &Downloader::error);
    const QString why = QString::fromUtf8(rule().songDownload);

    watch.start();
    app.songDownload().press();
    EXPECT_EQ(app.panel().downloadButtonCaption(), QStringLiteral("停止"));
    EXPECT_TRUE(runUntil([&] { return done.size() + failed.size() > 0; }, 30000));
    runFor(50);
    if (why.isEmpty()) {
        EXPECT_EQ(done.size(), 1) << app.panel().statusLine().toStdString();
        EXPECT_EQ(app.panel().downloadButtonCaption(), QStringLiteral("下载"));
        EXPECT_EQ(QFileInfo(target).size(), expectedFileSize(fault()));
    } else {
        ASSERT_EQ(failed.size(), 1);
        EXPECT_TRUE(app.panel().statusLine().startsWith(QStringLiteral("下载失败：") + why))
            << app.panel().statusLine().toStdString();
        // A failed transfer keeps its caption until the next press stops it.
        EXPECT_NE(app.panel().downloadButtonCaption(), QStringLiteral("下载"));
        app.songDownload().press();
        EXPECT_EQ(rig.dialogs->messages, QStringList(SongDownload::StopMessage));
        EXPECT_EQ(app.panel().downloadButtonCaption(), QStringLiteral("下载"));
    }
    EXPECT_FALSE(rig.songDownloader->busy());
    watch.stop();
    outcome = failed.isEmpty() ? QStringLiteral("done %1 bytes").arg(QFileInfo(target).size())
                               : app.panel().statusLine();
    EXPECT_TRUE(rig.dialogs->errors.isEmpty()) << rig.dialogs->errors.join('\n').toStdString();
}

void Faults::runBatchDownload()
{
    const QByteArray goodBody = downloadBody();
    GoodSite good;
    ASSERT_TRUE(good.start(goodBody));
    FaultSite site(fault(), downloadFaultBody(fault()), "application/octet-stream");
    Rig rig;
    ASSERT_TRUE(rig.start(good.host(), good.host(), true));
    Application &app = *rig.app;
    PlaylistModel &playlist = app.playlist();
    playlist.setTitle(0, QStringLiteral("good"));
    playlist.setAddress(0, good.server.url(QStringLiteral("/file.bin")));
    playlist.appendRow();
    playlist.setTitle(1, QStringLiteral("faulty"));
    playlist.setAddress(1, site.url(faultPath(fault())));
    const QString folder = rig.dir + "batch";
    ASSERT_TRUE(QDir().mkpath(folder));
    rig.dialogs->folderAnswer = folder;
    QSignalSpy failed(rig.batchDownloaders[1], &Downloader::error);
    const QString why = QString::fromUtf8(rule().batchDownload);

    watch.start();
    app.batchDownload().start();
    const auto idle = [&] {
        return !rig.batchDownloaders[0]->busy() && !rig.batchDownloaders[1]->busy();
    };
    EXPECT_TRUE(runUntil(
        [&] {
            return idle()
                && (playlist.cell(1, PlaylistModel::DownloadStatus) == BatchDownload::DoneStatus
                    || !failed.isEmpty());
        },
        30000));
    runFor(50);
    EXPECT_EQ(playlist.cell(0, PlaylistModel::DownloadStatus), BatchDownload::DoneStatus);
    EXPECT_EQ(QFileInfo(folder + "/good.bin").size(), goodBody.size());
    if (why.isEmpty()) {
        EXPECT_EQ(playlist.cell(1, PlaylistModel::DownloadStatus), BatchDownload::DoneStatus);
        EXPECT_EQ(QFileInfo(folder + "/faulty.mp3").size(), expectedFileSize(fault()));
        EXPECT_EQ(app.batchDownload().downloadRow(), 0);
    } else {
        // The batch ends silently at the failed row and goes on from it next time.
        ASSERT_EQ(failed.size(), 1);
        EXPECT_TRUE(failed.at(0).at(0).toString().startsWith(why))
            << failed.at(0).at(0).toString().toStdString();
        EXPECT_NE(playlist.cell(1, PlaylistModel::DownloadStatus), BatchDownload::DoneStatus);
        EXPECT_EQ(app.batchDownload().downloadRow(), 1);
        EXPECT_TRUE(rig.dialogs->messages.isEmpty());
    }
    watch.stop();
    outcome = playlist.cell(1, PlaylistModel::DownloadStatus)
        + (failed.isEmpty() ? QString()
                            : QStringLiteral(" (") + failed.at(0).at(0).toString() + ')');
    EXPECT_TRUE(rig.dialogs->errors.isEmpty()) << rig.dialogs->errors.join('\n').toStdString();
}

TEST_P(Faults, RoadEndsAsTheRulesSay)
{
    switch (road()) {
    case Road::SearchPage:
    case Road::LyricPage:
    case Road::ChartPage:
        runPageRoad();
        break;
    case Road::Media:
        runMedia();
        break;
    case Road::SongDownload:
        runSongDownload();
        break;
    case Road::BatchDownload:
        runBatchDownload();
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Matrix, Faults,
    ::testing::Combine(::testing::Values(Road::SearchPage, Road::Media, Road::LyricPage,
                                         Road::ChartPage, Road::SongDownload,
                                         Road::BatchDownload),
                       ::testing::Values(Fault::NoHost, Fault::Refused, Fault::NotFound,
                                         Fault::ServerError, Fault::HangBeforeHeaders,
                                         Fault::HangInBody, Fault::ShortBody, Fault::NoLength,
                                         Fault::NotItsKind, Fault::RedirectLoop, Fault::Huge,
                                         Fault::Drip)),
    [](const ::testing::TestParamInfo<Faults::ParamType> &info) {
        return std::string(roadName(std::get<0>(info.param))) + "_"
            + faultName(std::get<1>(info.param));
    });

// Pages inside the page loader's size cap that are huge in one way, shown in
// their windows: the lines and cells the windows show are bounded, so the
// user-interface thread keeps answering and memory stays within a bound that
// a page laid out in full (5 to 8 s, hundreds of MiB) would break.
enum class HugePage { ManyShortLines, ManyTimedLines, LongLine, UnendedTitle, LongChartTitle };

const char *hugePageName(HugePage page)
{
    static const char *const names[] = {"ManyShortLines", "ManyTimedLines", "LongLine",
                                        "UnendedTitle", "LongChartTitle"};
    return names[int(page)];
}

void PrintTo(HugePage page, std::ostream *out)
{
    *out << hugePageName(page);
}

constexpr qsizetype kManyLines = 600000;
constexpr qsizetype kLongLineBytes = 6 * 1000 * 1000;
constexpr qsizetype kUnendedTitleBytes = 4 * 1000 * 1000;
// Far below the seconds a page laid out in full takes; the many lines take a
// few hundred milliseconds on a quiet machine, and more beside other tests.
constexpr qint64 kHugeGapMs = 1000;
constexpr qint64 kHugeMemory = 150 * kMiB;

QByteArray hugePageBody(HugePage page)
{
    QByteArray body = "<html><body><P><FONT size=+1>";
    switch (page) {
    case HugePage::ManyShortLines:
        body += "title</FONT><BR>";
        body.reserve(body.size() + kManyLines * 5 + 64);
        for (qsizetype i = 0; i < kManyLines; ++i)
            body += "x<BR>";
        body += "</P>";
        break;
    case HugePage::ManyTimedLines:
        body += "title</FONT><BR>";
        body.reserve(body.size() + kManyLines * 12 + 64);
        for (qsizetype i = 0; i < kManyLines; ++i)
            body += '[' + QByteArray::number(100 + i / 6000 % 100).sliced(1) + ':'
                + QByteArray::number(100 + i / 100 % 60).sliced(1) + "]x<BR>";
        body += "</P>";
        break;
    case HugePage::LongLine:
        body += "title</FONT><BR>" + QByteArray(kLongLineBytes, 'w') + "<BR></P>";
        break;
    case HugePage::UnendedTitle:
        body += QByteArray(kUnendedTitleBytes, 't');
        break;
    case HugePage::LongChartTitle:
        body = "<html><body><a href=\"zsmp3?word=" + QByteArray(kLongLineBytes, 'c')
            + "\">c</a>";
        break;
    }
    return body + "</body></html>";
}

class HugePages : public ::testing::TestWithParam<HugePage>
{
};

TEST_P(HugePages, WindowKeepsAnswering)
{
    const HugePage page = GetParam();
    FaultServer server(FaultServer::Fault::Plain, hugePageBody(page), "text/html; charset=gbk");
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.port());
    Rig rig;
    ASSERT_TRUE(rig.start(host, host, true));
    Application &app = *rig.app;
    UiWatch watch;
    watch.start();
    QAbstractItemModel *shown = nullptr;
    if (page == HugePage::LongChartTitle) {
        QSignalSpy completed(&app.chartLoader(), &PageLoader::documentComplete);
        app.chartActions().openChart(QStringLiteral("最新流行"));
        EXPECT_TRUE(app.chartWindow().isVisible());
        EXPECT_TRUE(runUntil([&] { return completed.size() > 0; }, 20000));
        shown = app.chartWindow().grid()->model();
    } else {
        QSignalSpy completed(rig.lyricLoader, &PageLoader::documentComplete);
        LyricWindow &window = app.lyricWindow();
        window.show();
        window.searchBox()->setText(QStringLiteral("huge"));
        window.pressSearch();
        EXPECT_TRUE(runUntil([&] { return completed.size() > 0; }, 20000));
        shown = window.list()->model();
    }
    // Room for the views to lay out and paint what they were given.
    runFor(1000);
    watch.stop();

    // The long one: the chart's first data row, the lyric's second line, the
    // unended title.
    const int row = page == HugePage::LongChartTitle || page == HugePage::LongLine ? 1 : 0;
    const int column = page == HugePage::LongChartTitle ? ChartActions::Title : 0;
    ASSERT_GT(shown->rowCount(), row);
    const QString longest = shown->index(row, column).data().toString();
    std::printf("[faults] %s: %d rows, the long one %lld characters, longest gap %lld ms, "
                "memory +%lld MiB\n",
                hugePageName(page), shown->rowCount(), qlonglong(longest.size()),
                watch.longestGapMs(), watch.peakGrowth() / kMiB);
    if (page == HugePage::ManyShortLines || page == HugePage::ManyTimedLines) {
        EXPECT_EQ(shown->rowCount(), kManyLines + 1);
    } else if (page == HugePage::LongLine) {
        EXPECT_EQ(app.lyricActions().lines().value(1).size(), kLongLineBytes);
    }
    EXPECT_EQ(app.lyricActions().timed(), page == HugePage::ManyTimedLines);
    EXPECT_LT(longest.size(), 10000) << "the window shows a line of a page in full";
#ifndef TUNVALE_SANITIZE
    EXPECT_LT(watch.longestGapMs(), kHugeGapMs) << "the user-interface thread stalled";
    EXPECT_LT(watch.peakGrowth(), kHugeMemory) << "memory grew with the page";
#endif
    EXPECT_TRUE(rig.dialogs->errors.isEmpty()) << rig.dialogs->errors.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Huge, HugePages,
                         ::testing::Values(HugePage::ManyShortLines, HugePage::ManyTimedLines,
                                           HugePage::LongLine, HugePage::UnendedTitle,
                                           HugePage::LongChartTitle),
                         [](const ::testing::TestParamInfo<HugePage> &info) {
                             return std::string(hugePageName(info.param));
                         });

} // namespace
