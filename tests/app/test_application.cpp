#include "apprig.h"

#include "app/mainwindow.h"
#include "app/trayicon.h"
#include "test_mainwindow_helpers.h"
#include "core/smallfile.h"
#include "core/text.h"
#include "playback/statuswindow.h"
#include "playback/supervisor.h"
#include "playlist/playlistactions.h"
#include "playlist/playlistwindow.h"
#include "search/candidatewindow.h"
#include "search/playbackattempt.h"
#include "search/searchcontroller.h"
#include "support/files.h"
#include "support/resultpage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The search site's result page with the titles song1, song2, ...
QByteArray resultPage(const QStringList &addresses)
{
    QList<QPair<QString, QString>> links;
    for (const QString &address : addresses)
        links.append({QStringLiteral("song%1").arg(links.size() + 1), address});
    return makeResultPage(links);
}

// Tunvale with fake back ends in a temporary program folder (the test
// program's desktop folders are temporary too).
struct TunvaleFixture : ::testing::Test, AppRig
{
    QString iniText() { return Text::fromGbk(readFile(dir + "tvl.ini")); }
};

} // namespace

TEST_F(TunvaleFixture, FirstStartWithoutSettings)
{
    start();
    EXPECT_EQ(app->mainWindow().skinCaption(), QStringLiteral("当前皮肤:default.skn"));
    EXPECT_EQ(app->search().musicType(), "mp3");
    EXPECT_EQ(app->mainWindow().shownMediaType(), "mp3");
    EXPECT_EQ(app->attempt().currentCandidate(), 1);
    EXPECT_TRUE(app->options().isOn(Options::ConnectTimeout));
    EXPECT_TRUE(app->options().isOn(Options::ValidityCheck));
    EXPECT_TRUE(messages.isEmpty());
    app->closeMainWindow();
    ASSERT_TRUE(app->hasClosed());
    const QString ini = iniText();
    EXPECT_TRUE(ini.contains(QStringLiteral("皮肤=") + dir + "skin/default.skn"))
        << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("默认音乐类型=mp3")));
    for (const char *name : {"Song_history.txt", "list_history.txt", "HistoryList.txt"})
        EXPECT_TRUE(QFile::exists(dir + name)) << name;
    // The player goes first, before any save.
    EXPECT_EQ(player->calls.last(), "shutdown");
}

TEST_F(TunvaleFixture, MediaTypesFromTheSettingsFile)
{
    const struct { const char *stored; const char *shown; const char *type; } cases[] = {
        {"wma", "wma", "wma"}, {"a", "a", "a"}, {"ogg", "mp3", "ogg"},
    };
    for (const auto &c : cases) {
        writeFile(dir + "tvl.ini",
                  Text::toGbk(QStringLiteral("[程序参数]\r\n默认音乐类型=%1\r\n").arg(c.stored)));
        start();
        EXPECT_EQ(app->mainWindow().shownMediaType(), c.shown) << c.stored;
        EXPECT_EQ(app->search().musicType(), c.type) << c.stored;
        app->closeMainWindow();
        EXPECT_TRUE(iniText().contains(QStringLiteral("默认音乐类型=%1").arg(c.type)));
        app.reset();
    }
}

TEST_F(TunvaleFixture, DeletedSkinIsNamedAndWrittenBack)
{
    const QString gone = dir + "skin/gone.skn";
    writeFile(dir + "tvl.ini", Text::toGbk(QStringLiteral("[程序参数]\r\n皮肤=%1\r\n").arg(gone)));
    start();
    EXPECT_EQ(app->mainWindow().skinCaption(), QStringLiteral("当前皮肤:gone.skn"));
    app->closeMainWindow();
    EXPECT_TRUE(iniText().contains(QStringLiteral("皮肤=") + gone));
}

// Five requests a, b, a, c, d leave a history file reading d, c, a, b, a.
TEST_F(TunvaleFixture, RequestHistoryKeepsEveryRequestNewestFirst)
{
    start();
    for (const char *text : {"a", "b", "a", "c", "d"}) {
        app->panel().setRequestText(QString::fromLatin1(text));
        app->search().request();
    }
    app->closeMainWindow();
    EXPECT_EQ(readFile(dir + "Song_history.txt"), "d\r\nc\r\na\r\nb\r\na\r\n");

    app.reset();
    start();
    EXPECT_EQ(app->panel().requestHistory(), (QStringList{"d", "c", "a", "b", "a"}));
    app->commands().run(CommandMap::ClearRequestHistory);
    app->closeMainWindow();
    EXPECT_EQ(readFile(dir + "Song_history.txt"), QByteArray());
}

// A save that fails does not keep the later ones from running; the failures
// are reported together and the program still ends.
TEST_F(TunvaleFixture, ClosingSavesAllRunAndReportFailures)
{
    start();
    // A folder where the playlist file should go, made after the start read
    // the lists (one there at start is refused then: see KeptFile). The kept
    // list is read on a worker; a change waits for the read to end.
    app->playlistActions().addSong(QStringLiteral("song"));
    QDir(dir).mkdir("list_history.txt");
    app->closeMainWindow();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Cannot Create ")) << messages[0].toStdString();
    EXPECT_TRUE(QFile::exists(dir + "HistoryList.txt"));
    EXPECT_TRUE(QFile::exists(dir + "tvl.ini"));
    EXPECT_TRUE(app->hasClosed());
}

TEST_F(TunvaleFixture, MissingPlayerIsReportedOnceAndTheWindowStillOpens)
{
    start(/*playerAvailable=*/false);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("您的系统缺少某些文件")));
    app->showMainWindow();
    EXPECT_TRUE(app->mainWindow().isVisible());
    app->closeMainWindow();
    EXPECT_TRUE(QFile::exists(dir + "tvl.ini"));
}

TEST_F(TunvaleFixture, CommandLinePlaylist)
{
    start();
    EXPECT_FALSE(app->playCommandLinePlaylist(dir + "missing.tvp"));
    EXPECT_EQ(messages.value(0), "Cannot open file " + dir + "missing.tvp");

    writeFile(dir + "two.tvp", "5,2\r\ncw 0,21\r\n1,0,first\r\n4,0,http://10.0.0.9/f.mp3\r\n"
                               "1,1,second\r\n");
    ASSERT_TRUE(app->playCommandLinePlaylist(dir + "two.tvp"));
    EXPECT_EQ(app->playlist().playingRow(), 0);
    EXPECT_EQ(player->calls.last(), "url=http://10.0.0.9/f.mp3");
    app->closeMainWindow();
    EXPECT_TRUE(readFile(dir + "list_history.txt").contains("1,1,second"));
}

// The request road tick by tick: the first candidate's host does not resolve,
// the second stays connecting past 50 ticks, the third plays and is shown.
TEST_F(TunvaleFixture, RequestSkipsDeadAndSlowCandidates)
{
    start();
    app->panel().setRequestText(QStringLiteral("晴天"));
    app->commands().run(CommandMap::Request);
    ASSERT_EQ(loader->navigations.size(), 1);
    loader->complete(resultPage({"http://dead.example/1.mp3", "http://slow.example/2.mp3",
                                 "http://good.example/3.mp3"}));
    EXPECT_EQ(lookup->lastHost(), "dead.example");
    lookup->answer(1);
    EXPECT_EQ(lookup->lastHost(), "slow.example");
    lookup->answer(0);
    EXPECT_EQ(player->calls.last(), "url=http://slow.example/2.mp3");

    player->state = MediaPlayer::Transitioning;
    for (int tick = 1; tick < Supervisor::ConnectLimit; ++tick)
        app->supervisor().tick();
    EXPECT_EQ(app->panel().playStateText(), QStringLiteral("连接49/50"));
    EXPECT_EQ(app->attempt().currentCandidate(), 2);
    app->supervisor().tick();
    EXPECT_EQ(app->attempt().currentCandidate(), 3);
    EXPECT_EQ(app->attempt().waitTicks(), 0);
    lookup->answer(0);
    EXPECT_EQ(player->calls.last(), "url=http://good.example/3.mp3");

    player->state = MediaPlayer::Playing;
    player->length = 200;
    player->position = 3;
    player->statusText = QStringLiteral("正在播放");
    player->raiseMediaChange();
    app->supervisor().tick();
    EXPECT_EQ(app->panel().statusLine(), "song3.mp3");
    app->supervisor().tick();
    EXPECT_EQ(app->panel().applicationTitle(), "song3.mp3");
    EXPECT_EQ(app->panel().position(), 3);
    EXPECT_EQ(app->history().requestText(0), QStringLiteral("晴天"));
    EXPECT_EQ(app->history().address(0), "http://good.example/3.mp3");
}

// The candidate window's import turns every candidate title into the playlist,
// without addresses, and shows the playlist window.
TEST_F(TunvaleFixture, CandidateImportReplacesThePlaylist)
{
    start();
    app->playlist().setCell(0, PlaylistModel::Title, "old");
    app->panel().setRequestText("singer");
    app->search().searchOnly();
    loader->complete(resultPage({"http://h/1.mp3", "http://h/2.mp3", "http://h/3.mp3"}));
    EXPECT_TRUE(app->candidateWindow().isVisible());
    app->candidateWindow().importButton()->click();
    EXPECT_FALSE(app->candidateWindow().isVisible());
    EXPECT_TRUE(app->playlistWindow().isVisible());
    ASSERT_EQ(app->playlist().rows(), 3);
    EXPECT_EQ(app->playlist().title(2), "song3");
    EXPECT_EQ(app->playlist().address(0), QString());

    // No candidates never replace the list by nothing.
    app->search().reset();
    app->candidateWindow().importButton()->click();
    EXPECT_EQ(app->playlist().rows(), 3);
    EXPECT_EQ(app->playlist().title(2), "song3");
}

// The saves run in their order: request history, playlist, play history,
// settings; with every target unwritable all four report, in that order.
TEST_F(TunvaleFixture, ClosingSavesRunInTheirOrder)
{
    start();
    // The kept list is read on a worker; a change waits for the read to end.
    app->playlistActions().addSong(QStringLiteral("song"));
    for (const char *name : {"Song_history.txt", "list_history.txt", "HistoryList.txt", "tvl.ini"})
        QDir(dir).mkdir(QString::fromLatin1(name));
    app->closeMainWindow();
    ASSERT_EQ(messages.size(), 1);
    QStringList lines = messages[0].split(QLatin1Char('\n'));
    lines.removeFirst(); // the heading
    const QStringList names = {QStringLiteral("点歌栏历史记录"), QStringLiteral("点歌列表"),
                               QStringLiteral("历史记录"), QStringLiteral("设置")};
    ASSERT_EQ(lines.size(), names.size()) << messages[0].toStdString();
    for (int i = 0; i < names.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith(names[i] + QStringLiteral("："))) << lines[i].toStdString();
}

// With no usable player, a playlist on the command line still loads and the
// window still opens; the missing player is reported once, at start.
TEST_F(TunvaleFixture, CommandLinePlaylistWithoutAPlayer)
{
    writeFile(dir + "one.tvp", "5,1\r\ncw 0,21\r\n1,0,first\r\n4,0,http://10.0.0.9/f.mp3\r\n");
    start(/*playerAvailable=*/false);
    bool loaded = false;
    EXPECT_NO_THROW(loaded = app->playCommandLinePlaylist(dir + "one.tvp"));
    EXPECT_TRUE(loaded);
    EXPECT_EQ(app->playlist().title(0), "first");
    EXPECT_EQ(messages.size(), 1);
    app->showMainWindow();
    EXPECT_TRUE(app->mainWindow().isVisible());
    app->closeMainWindow();
    EXPECT_TRUE(readFile(dir + "list_history.txt").contains("1,0,first"));
}

// Where the desktop has no tray, minimising to the tray minimises normally:
// the window stays reachable and the icon never appears. "状态悬浮窗" decides
// whether the status window comes up.
TEST_F(TunvaleFixture, MinimiseToTrayWithoutATrayMinimisesNormally)
{
    ASSERT_FALSE(TrayIcon::isAvailable()) << "the offscreen platform has no tray";
    start();
    MainWindow &window = app->mainWindow();
    app->showMainWindow();
    app->commands().run(CommandMap::ShowPlaylist);
    QAction *item = menuBarAction(window, QStringLiteral("选项|设置为最小化至托盘"));
    ASSERT_NE(item, nullptr);

    item->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(app->options().isOn(Options::MinimizeToTray));
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(app->statusWindow().isVisible());
    EXPECT_TRUE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(app->playlistWindow().isVisible());
    EXPECT_FALSE(app->trayIcon().isInTray());

    trayAction(app->trayIcon(), QStringLiteral("显示主界面"))->trigger();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());

    // Turning it off changes nothing visible.
    item->trigger();
    EXPECT_FALSE(app->options().isOn(Options::MinimizeToTray));
    EXPECT_FALSE(window.isMinimized());

    // With "状态悬浮窗" unchecked the status window is hidden and stays so.
    trayAction(app->trayIcon(), QStringLiteral("状态悬浮窗"))->trigger();
    EXPECT_FALSE(app->statusWindow().isVisible());
    item->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(app->statusWindow().isVisible());
    EXPECT_TRUE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    app->closeMainWindow();
}

// Both "退出" items run the closing sequence once, also while the main window
// is hidden.
TEST_F(TunvaleFixture, BothExitItemsCloseOnce)
{
    const struct { bool tray; bool hidden; } cases[] = {
        {false, false}, {true, false}, {true, true}};
    for (const auto &c : cases) {
        start();
        int closings = 0;
        QObject::connect(app.get(), &Application::closed, [&] { ++closings; });
        app->showMainWindow();
        if (c.hidden)
            app->mainWindow().hide();
        QAction *exit = c.tray ? trayAction(app->trayIcon(), QStringLiteral("退出"))
                               : menuBarAction(app->mainWindow(), QStringLiteral("文件|退出"));
        ASSERT_NE(exit, nullptr);
        exit->trigger();
        EXPECT_TRUE(app->hasClosed());
        EXPECT_FALSE(app->mainWindow().isVisible());
        app->closeMainWindow();
        EXPECT_EQ(closings, 1) << c.tray << c.hidden;
        EXPECT_TRUE(QFile::exists(dir + "tvl.ini"));
    }
}

// A kept settings or request-history file too large to be Tunvale's is
// refused with a message naming it; Tunvale starts with the defaults and an
// empty history, and the oversized settings file is not overwritten.
TEST_F(TunvaleFixture, OversizedKeptFilesAreRefusedWithAMessage)
{
    for (const char *name : {"tvl.ini", "Song_history.txt"}) {
        QFile file(dir + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(SmallFile::MaxBytes + 1)); // sparse
    }
    start();
    ASSERT_EQ(messages.size(), 2) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[0].contains(dir + "tvl.ini")) << messages[0].toStdString();
    EXPECT_TRUE(messages[1].contains(dir + "Song_history.txt")) << messages[1].toStdString();
    EXPECT_EQ(app->search().musicType(), "mp3");
    EXPECT_TRUE(app->panel().requestHistory().isEmpty());
    app->closeMainWindow();
    EXPECT_EQ(QFileInfo(dir + "tvl.ini").size(), SmallFile::MaxBytes + 1);
}
