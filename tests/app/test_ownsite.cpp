#include "app/filefolders.h"
#include "app/musicfolder.h"
#include "app/ownsite.h"
#include "app/sitegate.h"
#include "app/sitekeeper.h"
#include "fakes/fakepageloader.h"
#include "support/loopbackserver.h"
#include "support/testmedia.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>

namespace {

void writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A port on the loopback that nothing listens on (free a moment ago).
quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

struct EnvironmentGuard
{
    explicit EnvironmentGuard(const char *name) : name(name), old(qgetenv(name)),
                                                  had(qEnvironmentVariableIsSet(name)) {}
    ~EnvironmentGuard() { had ? qputenv(name, old) : qunsetenv(name); }
    const char *name;
    QByteArray old;
    bool had;
};

} // namespace

// A writable folder without the install layout keeps every file beside the
// executable; one with PREFIX/share/tunvale/skin around it is an install.
TEST(FileFolders, ProgramFolderOrInstallLayout)
{
    QTemporaryDir dir;
    EnvironmentGuard config("XDG_CONFIG_HOME"), data("XDG_DATA_HOME");
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", "relative/data"); // not absolute: ignored

    QDir().mkpath(dir.path() + "/program");
    const FileFolders copied = FileFolders::forProgram(dir.path() + "/program");
    EXPECT_FALSE(copied.installed);
    EXPECT_EQ(copied.settings, dir.path() + "/program/");
    EXPECT_EQ(copied.lists, dir.path() + "/program/");
    EXPECT_EQ(copied.skins, dir.path() + "/program/skin/");

    writeFile(dir.path() + "/prefix/share/tunvale/skin/default.skn");
    QDir().mkpath(dir.path() + "/prefix/bin");
    const FileFolders installed = FileFolders::forProgram(dir.path() + "/prefix/bin");
    EXPECT_TRUE(installed.installed);
    EXPECT_EQ(installed.settings, dir.path() + "/config/tunvale/");
    EXPECT_EQ(installed.lists, QDir::homePath() + "/.local/share/tunvale/");
    EXPECT_EQ(installed.skins, dir.path() + "/prefix/share/tunvale/skin/");
    EXPECT_EQ(installed.demoLibrary, dir.path() + "/prefix/share/tunvale/demo-library/");
    EXPECT_EQ(installed.siteProgram, dir.path() + "/prefix/bin/tunvale-site");
    EXPECT_TRUE(FileFolders::isInstalled(QStringLiteral("/usr/bin")));
}

// The choice in tvl.ini wins over the desktop's folder; a folder without a
// song, or a missing one, gives way to the demo library; keeping the choice
// leaves the file's other lines as they are.
TEST(MusicFolder, ChoiceDefaultAndDemo)
{
    QTemporaryDir dir;
    EnvironmentGuard config("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toLocal8Bit());
    writeFile(dir.path() + "/config/user-dirs.dirs",
              "XDG_MUSIC_DIR=\"" + (dir.path() + "/Musik").toUtf8() + "\"\n");
    const QString ini = dir.path() + "/tvl.ini";
    const QString demo = dir.path() + "/demo/";
    writeFile(demo + "song.mp3");
    EXPECT_EQ(MusicFolder::desktopDefault(), dir.path() + "/Musik");

    const struct {
        const char *what;
        QByteArray songFile;  // below the folder, relative; empty: none
        bool choose;          // the folder is chosen in tvl.ini, else the default
        bool demo;
    } cases[] = {
        {"default folder missing", "", false, true},
        {"default folder with a song deep down", "a/b/c/Song.FLAC", false, false},
        {"chosen folder with only a hidden song", ".hidden.mp3", true, true},
        {"chosen folder with a song", "x.wma", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = dir.path() + (c.choose ? "/chosen" : "/Musik");
        QDir(dir.path() + "/chosen").removeRecursively();
        QDir(dir.path() + "/Musik").removeRecursively();
        QFile::remove(ini);
        if (!c.songFile.isEmpty())
            writeFile(folder + "/" + QString::fromUtf8(c.songFile));
        if (c.choose) {
            writeFile(ini, "[站点]\r\n搜索站点=127.0.0.1:1\r\n");
            MusicFolder::keep(ini, folder);
        }
        const MusicFolder::Choice choice = MusicFolder::decide(ini, demo);
        EXPECT_EQ(choice.folder, folder);
        EXPECT_EQ(choice.demo, c.demo);
        EXPECT_EQ(choice.served, c.demo ? demo : folder);
    }
    QFile kept(ini);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().startsWith("[站点]\r\n搜索站点=127.0.0.1:1\r\n"));
}

TEST(SiteKeeper, OnlyLoopbackHostsAreOwnSites)
{
    const struct { const char *hostPort; bool own; const char *host; quint16 port; } cases[] = {
        {"127.0.0.1:8631", true, "127.0.0.1", 8631},
        {"localhost:80", true, "localhost", 80},
        {"[::1]:9000", true, "::1", 9000},
        {"127.3.4.5:1", true, "127.3.4.5", 1},
        {"192.168.1.2:8631", false, "", 0},
        {"www.example.com:80", false, "", 0},
        {"127.0.0.1", false, "", 0},
        {"127.0.0.1:0", false, "", 0},
        {"127.0.0.1:70000", false, "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hostPort);
        QString host;
        quint16 port = 0;
        EXPECT_EQ(SiteKeeper::loopbackHost(QString::fromUtf8(c.hostPort), &host, &port), c.own);
        if (c.own) {
            EXPECT_EQ(host, QString::fromUtf8(c.host));
            EXPECT_EQ(port, c.port);
        }
    }
}

// The real site as a child: a navigation waits until it listens; a child
// that dies is said and started again at the next navigation; stop() ends it.
TEST(OwnSite, StartsWaitsRestartsAndStops)
{
    QTemporaryDir library;
    const quint16 port = freePort();
    OwnSite site(QStringLiteral(TUNVALE_SITE_BINARY), QStringLiteral("127.0.0.1"), port);
    site.setLibrary(library.path());
    QStringList said;
    QObject::connect(&site, &OwnSite::status, [&](const QString &text) { said << text; });
    auto inner = std::make_unique<FakePageLoader>();
    FakePageLoader *fake = inner.get();
    SiteGate gate(std::move(inner), [&](const QUrl &url) {
        return url.port() == port ? &site : nullptr;
    });

    const QString page = QStringLiteral("http://127.0.0.1:%1/m?word=x").arg(port);
    gate.navigate(page);
    EXPECT_TRUE(gate.busy());
    EXPECT_TRUE(fake->navigations.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !fake->navigations.isEmpty(); }, 15000));
    EXPECT_EQ(site.state(), OwnSite::State::Ours);
    EXPECT_EQ(fake->navigations, QStringList{page});
    EXPECT_TRUE(said.contains(QStringLiteral("音乐文件夹：0 首")));

    // Another address goes at once, without the site.
    gate.navigate(QStringLiteral("http://127.0.0.1:1/"));
    EXPECT_EQ(fake->navigations.size(), 2);

    const qint64 first = site.childProcessId();
    ASSERT_GT(first, 0);
    ::kill(pid_t(first), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return site.state() == OwnSite::State::Unknown; }));
    EXPECT_TRUE(said.contains(QStringLiteral("本地站点意外退出，下次点歌时重新启动")));

    // A navigation stopped while it waits never reaches the inner loader.
    gate.navigate(page);
    gate.stop();
    EXPECT_FALSE(gate.busy());
    ASSERT_TRUE(waitUntil([&] { return site.state() == OwnSite::State::Ours; }, 15000));
    EXPECT_EQ(fake->navigations.size(), 2);
    EXPECT_NE(site.childProcessId(), first);

    const qint64 second = site.childProcessId();
    site.stop();
    EXPECT_EQ(site.childProcessId(), 0);
    EXPECT_NE(::kill(pid_t(second), 0), 0);
}

// A server that is not a Tunvale site keeps its port: nothing is started and
// the status line says why; a navigation then goes on to fail as it would.
TEST(OwnSite, AnotherServerOnThePortIsLeftAlone)
{
    LoopbackServer other;
    other.server().Get("/", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("<html><title>Welcome</title></html>", "text/html");
    });
    const int port = other.start();
    OwnSite site(QStringLiteral("/nonexistent/tunvale-site"), QStringLiteral("127.0.0.1"),
                 quint16(port));
    QSignalSpy said(&site, &OwnSite::status);
    site.ensure();
    ASSERT_TRUE(waitUntil([&] { return site.isSettled(); }));
    EXPECT_EQ(site.state(), OwnSite::State::Foreign);
    EXPECT_EQ(site.childProcessId(), 0);
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said.first().first().toString(),
              QStringLiteral("端口 127.0.0.1:%1 已被其他程序占用，Tunvale没有启动本地站点").arg(port));
}

// A Tunvale site that listens already is used and never ended by us.
TEST(OwnSite, ARunningTunvaleSiteIsShared)
{
    LoopbackServer running;
    running.server().Get("/", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("<html><head><title>Tunvale 点歌机</title>", "text/html");
    });
    const int port = running.start();
    OwnSite site(QStringLiteral("/nonexistent/tunvale-site"), QStringLiteral("127.0.0.1"),
                 quint16(port));
    site.ensure();
    ASSERT_TRUE(waitUntil([&] { return site.isSettled(); }));
    EXPECT_EQ(site.state(), OwnSite::State::Shared);
}

// A site program that cannot start is said, and the next need tries again; a
// music folder that is not there starts none.
TEST(OwnSite, AMissingProgramFails)
{
    QTemporaryDir library;
    OwnSite site(QStringLiteral("/nonexistent/tunvale-site"), QStringLiteral("127.0.0.1"),
                 freePort());
    site.setLibrary(library.path());
    QSignalSpy said(&site, &OwnSite::status);
    site.ensure();
    ASSERT_TRUE(waitUntil([&] { return site.isSettled(); }));
    EXPECT_EQ(site.state(), OwnSite::State::Failed);
    EXPECT_TRUE(said.last().first().toString().startsWith(QStringLiteral("无法启动本地站点")));
    site.ensure();
    EXPECT_FALSE(site.isSettled());
    ASSERT_TRUE(waitUntil([&] { return site.isSettled(); }));

    site.setLibrary(library.path() + "/gone");
    site.ensure();
    ASSERT_TRUE(waitUntil([&] { return site.isSettled(); }));
    EXPECT_EQ(site.state(), OwnSite::State::Failed);
    EXPECT_EQ(said.last().first().toString(),
              QStringLiteral("音乐文件夹 %1/gone 不存在，本地站点没有启动").arg(library.path()));
}

// A large folder reports the scan's progress on the status line before the
// count; a new music folder makes the running child start afresh on it.
TEST(OwnSite, ScanProgressAndAFolderChange)
{
    QTemporaryDir big, other;
    const QString tone = makeTestTone(big.path(), QStringLiteral("tone.mp3"), 0.3);
    ASSERT_FALSE(tone.isEmpty());
    for (int i = 1; i < 2 * 200; ++i)
        ASSERT_TRUE(QFile::copy(tone, big.path() + QStringLiteral("/%1.mp3").arg(i)));
    OwnSite site(QStringLiteral(TUNVALE_SITE_BINARY), QStringLiteral("127.0.0.1"), freePort());
    QStringList said;
    QObject::connect(&site, &OwnSite::status, [&](const QString &text) { said << text; });
    site.setLibrary(big.path());
    site.ensure();
    ASSERT_TRUE(waitUntil([&] { return site.isSettled(); }, 30000));
    ASSERT_EQ(site.state(), OwnSite::State::Ours);
    const QStringList progress = said.filter(QStringLiteral("正在整理音乐文件夹"));
    EXPECT_EQ(progress, (QStringList{QStringLiteral("正在整理音乐文件夹：200 首"),
                                     QStringLiteral("正在整理音乐文件夹：400 首")}));
    EXPECT_EQ(said.last(), QStringLiteral("音乐文件夹：400 首"));

    const qint64 first = site.childProcessId();
    said.clear();
    site.setLibrary(other.path());
    ASSERT_TRUE(waitUntil([&] { return site.state() == OwnSite::State::Ours; }, 15000));
    EXPECT_NE(site.childProcessId(), first);
    EXPECT_EQ(said.last(), QStringLiteral("音乐文件夹：0 首"));
}

// With no song in the user's folder the own site serves the demo library and
// says so; choosing a folder keeps it in tvl.ini and the site follows it.
TEST(SiteKeeper, DemoLibraryThenAChosenFolder)
{
    QTemporaryDir dir;
    EnvironmentGuard config("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toLocal8Bit());
    writeFile(dir.path() + "/config/user-dirs.dirs",
              "XDG_MUSIC_DIR=\"" + (dir.path() + "/Music").toUtf8() + "\"\n");
    for (const char *folder : {"/Music", "/demo", "/mine"})
        QDir().mkpath(dir.path() + folder);
    ASSERT_FALSE(makeTestTone(dir.path() + "/demo", QStringLiteral("demo.mp3"), 0.3).isEmpty());
    ASSERT_FALSE(makeTestTone(dir.path() + "/mine", QStringLiteral("mine.mp3"), 0.3).isEmpty());
    FileFolders folders = FileFolders::beside(dir.path() + "/program");
    folders.siteProgram = QStringLiteral(TUNVALE_SITE_BINARY);
    folders.demoLibrary = dir.path() + "/demo/";
    const QString host = QStringLiteral("127.0.0.1:%1").arg(freePort());

    SiteKeeper keeper(folders);
    QStringList said;
    QObject::connect(&keeper, &SiteKeeper::status, [&](const QString &text) { said << text; });
    keeper.start({host, host, QStringLiteral("192.168.0.1:80")});
    OwnSite *site = keeper.siteFor(QUrl("http://" + host + "/m"));
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(keeper.siteFor(QUrl(QStringLiteral("http://192.168.0.1/"))), nullptr);
    ASSERT_TRUE(waitUntil([&] { return site->state() == OwnSite::State::Ours; }, 15000));
    EXPECT_TRUE(keeper.folder().demo);
    EXPECT_EQ(said.mid(said.size() - 2),
              (QStringList{QStringLiteral("音乐文件夹：1 首"),
                           QStringLiteral("音乐文件夹 %1/Music 中没有歌曲，本地站点播放演示曲库")
                               .arg(dir.path())}));

    const qint64 first = site->childProcessId();
    keeper.setFolder(dir.path() + "/mine");
    EXPECT_FALSE(keeper.folder().demo);
    EXPECT_EQ(MusicFolder::chosen(dir.path() + "/program/tvl.ini"), dir.path() + "/mine");
    ASSERT_TRUE(waitUntil([&] { return site->state() == OwnSite::State::Ours; }, 15000));
    const qint64 second = site->childProcessId();
    EXPECT_NE(second, first);

    // The same folder again: read afresh, with the song added since.
    ASSERT_FALSE(makeTestTone(dir.path() + "/mine", QStringLiteral("new.mp3"), 0.3).isEmpty());
    said.clear();
    keeper.setFolder(dir.path() + "/mine");
    ASSERT_TRUE(waitUntil([&] { return site->state() == OwnSite::State::Ours; }, 15000));
    EXPECT_NE(site->childProcessId(), second);
    EXPECT_EQ(said.last(), QStringLiteral("音乐文件夹：2 首"));
    keeper.stop();
    EXPECT_EQ(site->childProcessId(), 0);
}
