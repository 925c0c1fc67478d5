// When the player gets going: at the first input, at once for a command-line
// playlist, and the child process that checks it at start.
#include "apprig.h"

#include "app/mainwindow.h"
#include "app/playerprobe.h"
#include "hosted/mpvlibrary.h"
#include "hosted/mpvplayer.h"
#include "playlist/playlistwindow.h"
#include "support/files.h"
#include "support/loopbackserver.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct PlayerStart : ::testing::Test, AppRig
{
};

} // namespace

// Only the first key or mouse press of all of Tunvale's windows gets the
// player going; nothing before it does.
TEST_F(PlayerStart, TheFirstInputPreparesThePlayerOnce)
{
    start();
    app->showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->mainWindow()));
    QCoreApplication::processEvents();
    EXPECT_EQ(player->prepares, 0);
    QTest::keyClick(&app->mainWindow(), Qt::Key_A);
    EXPECT_EQ(player->prepares, 1);
    QTest::mouseClick(&app->mainWindow(), Qt::LeftButton);
    QTest::keyClick(&app->mainWindow(), Qt::Key_B);
    EXPECT_EQ(player->prepares, 1);
    EXPECT_TRUE(messages.isEmpty());
}

// A player that cannot start once it is got going is said with the start-up's
// message, once.
TEST_F(PlayerStart, APlayerThatFailsWhenPreparedIsReportedOnce)
{
    start();
    app->showMainWindow();
    player->available = false;
    QTest::mouseClick(&app->mainWindow(), Qt::LeftButton);
    app->preparePlayer();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("您的系统缺少某些文件")));
}

// The command-line playlist's first song is searched for only once the player
// is ready, so the page's answer never waits behind the player's set-up.
TEST_F(PlayerStart, TheCommandLinePlaylistWaitsForThePlayer)
{
    start();
    player->holdPrepared = true;
    writeFile(dir + "one.tvp", "5,1\r\ncw 0,21\r\n1,0,first\r\n");
    ASSERT_TRUE(app->loadCommandLinePlaylist(dir + "one.tvp"));
    app->showMainWindow();
    app->startPlayerAfterShow(true);
    EXPECT_EQ(player->prepares, 1);
    EXPECT_TRUE(loader->navigations.isEmpty());
    player->finishPrepare();
    ASSERT_EQ(loader->navigations.size(), 1);
    EXPECT_TRUE(loader->navigations[0].contains("word=first")) << loader->navigations[0].toStdString();
}

// A check that cannot run at all (here: no executable) gets the player going
// at once instead, so a missing player is still said at start.
TEST_F(PlayerStart, ACheckThatCannotRunPreparesThePlayerAtOnce)
{
    start();
    app->showMainWindow();
    app->startPlayerAfterShow(false);
    EXPECT_TRUE(waitUntil([&] { return player->prepares == 1; }, 30000));
}

// The check in the real executable: its exit status and line for a player
// that can start, a library that does not exist, a library given as a path,
// and an option the player refuses.
TEST(PlayerProbeChild, ExitStatusAndReason)
{
    const struct {
        const char *variable;
        const char *value;
        int status;
        const char *said;
    } cases[] = {
        {nullptr, nullptr, 0, "ok"},
        {MpvLibrary::NameVariable, "libtunvale-missing.so.2", 1, "libtunvale-missing.so.2"},
        {MpvLibrary::NameVariable, "/usr/lib/libmpv.so.2", 1, "not a path"},
        {MpvPlayer::OptionsVariable, "ao=null,no-such-option=1", 1, "no-such-option=1"},
    };
    for (const auto &c : cases) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(MpvLibrary::NameVariable);
        env.insert(MpvPlayer::OptionsVariable, "ao=null");
        if (c.variable)
            env.insert(c.variable, c.value);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral(TUNVALE_PROGRAM_DIR "/tunvale"), {PlayerProbe::Argument});
        ASSERT_TRUE(child.waitForFinished(60000)) << (c.value ? c.value : "");
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), c.status) << output.toStdString();
        EXPECT_TRUE(output.contains(QString::fromUtf8(c.said))) << output.toStdString();
    }
}
