// Under Xvfb with openbox (see desktop-test.sh; app_desktop_places runs it at
// 1024 x 768 with a tray host): where Tunvale's windows open the first time,
// and that the tray gives every window back where it was.
#include "../apprig.h"

#include "app/mainwindow.h"
#include "app/trayicon.h"
#include "lyrics/lyricwindow.h"
#include "playlist/historywindow.h"
#include "playlist/playlistwindow.h"
#include "support/loopbackserver.h"
#include "support/windowmanager.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

class Places : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display with a window manager; run desktop-test.sh";
        ASSERT_TRUE(windowManagerRuns())
            << "the window manager did not start";
        rig.start();
        app = rig.app.get();
        app->showMainWindow();
        ASSERT_TRUE(settled(app->mainWindow()));
    }
    void TearDown() override
    {
        if (app)
            app->closeMainWindow();
    }
    QRect available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    AppRig rig;
    Application *app = nullptr;
};

} // namespace

// The lyric and history windows have no place of their own: the first time
// they open beside the main window, one on each side, inside the screen and
// covering as little of the main window as the screen allows (at 1024 x 768
// neither fits beside it whole, so each covers at most a sliver).
TEST_F(Places, FirstOpensGoBesideTheMainWindowOnTheScreen)
{
    const QRect main = app->mainWindow().frameGeometry();
    app->commands().run(CommandMap::ShowLyrics);
    app->commands().run(CommandMap::ShowHistory);
    QWidget *windows[] = {&app->lyricWindow(), &app->historyWindow()};
    for (QWidget *window : windows) {
        ASSERT_TRUE(settled(*window));
        const QRect frame = window->frameGeometry();
        SCOPED_TRACE(describe(frame).toStdString() + " main " + describe(main).toStdString());
        EXPECT_TRUE(available().contains(frame));
        const QRect covered = frame.intersected(main);
        const int coveredArea = covered.isValid() ? covered.width() * covered.height() : 0;
        EXPECT_LE(coveredArea, main.width() * main.height() / 8);
        // Beside: level with the main window, not below the playlist's place.
        EXPECT_LT(std::abs(frame.center().y() - main.center().y()), frame.height());
    }
    // The lyrics on the right, the history on the left.
    EXPECT_GT(app->lyricWindow().frameGeometry().center().x(), main.center().x());
    EXPECT_LT(app->historyWindow().frameGeometry().center().x(), main.center().x());
}

// Into the tray and back: the main, lyric and history windows are where they
// were (the window manager would place the last two afresh, and could swap
// them). The playlist docks below the main window again by itself.
TEST_F(Places, TheTrayRoundTripLeavesEveryWindowWhereItWas)
{
    if (!waitUntil([] { return TrayIcon::isAvailable(); }, 5000))
        GTEST_SKIP() << "needs a tray host: TUNVALE_TEST_TRAY=1";
    app->options().set(Options::MinimizeToTray, true);
    app->commands().run(CommandMap::ShowPlaylist);
    app->commands().run(CommandMap::ShowLyrics);
    app->commands().run(CommandMap::ShowHistory);
    QWidget *windows[] = {&app->mainWindow(), &app->lyricWindow(), &app->historyWindow()};
    for (QWidget *window : windows)
        ASSERT_TRUE(settled(*window));
    // The user moves the lyric window somewhere else first.
    const QPoint corner = available().topLeft() + QPoint(20, 20);
    app->lyricWindow().move(corner);
    ASSERT_TRUE(waitUntil(
        [&] { return app->lyricWindow().frameGeometry().topLeft() == corner; }, 3000));
    QList<QRect> before;
    for (QWidget *window : windows)
        before << window->frameGeometry();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Minimised as the user does it, through the window manager.
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("windowminimize"),
                           QString::number(app->mainWindow().winId())});
        ASSERT_TRUE(waitUntil([&] { return app->mainWindow().isHidden(); }, 3000))
            << "minimising did not go to the tray";
        waitUntil([] { return false; }, 300);
        app->commands().run(CommandMap::ShowMainWindow);
        for (int i = 0; i < int(std::size(windows)); ++i) {
            ASSERT_TRUE(settled(*windows[i]))
                << i << " visible " << windows[i]->isVisible() << " minimised "
                << windows[i]->isMinimized() << " exposed "
                << (windows[i]->windowHandle() && windows[i]->windowHandle()->isExposed());
            EXPECT_TRUE(waitUntil([&] { return windows[i]->frameGeometry() == before[i]; }, 3000))
                << windows[i]->metaObject()->className() << " was "
                << describe(before[i]).toStdString() << " now "
                << describe(windows[i]->frameGeometry()).toStdString();
        }
    }
}
