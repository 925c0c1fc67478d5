// Runs under Xvfb with a tray host (see tray-test.sh): the real tray icon,
// clicked from outside with xdotool.
#include "../apprig.h"
#include "../test_mainwindow_helpers.h"

#include "app/trayicon.h"
#include "playlist/historywindow.h"
#include "playlist/playlistwindow.h"
#include "playback/statuswindow.h"
#include "support/loopbackserver.h"

#include <QFile>
#include <QApplication>
#include <QScreen>
#include <QWindow>
#include <QProcess>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace {

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

QStringList at(const QPoint &point)
{
    return {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())};
}

class Tray : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display with a tray host; run through tray-test.sh";
        ASSERT_TRUE(waitUntil([] { return TrayIcon::isAvailable(); }, 10000))
            << "the tray host did not appear";
    }
};

} // namespace

// The icon appears on the first minimise to the tray, its menu opens on a
// right click, a double click brings the hidden windows back, and the icon
// stays. Every window of Tunvale that was shown goes into the tray with the
// main window and comes back with it; the status strip stays out.
TEST_F(Tray, MinimiseRightClickAndDoubleClick)
{
    AppRig rig;
    rig.start();
    Application &app = *rig.app;
    MainWindow &window = app.mainWindow();
    app.showMainWindow();
    ASSERT_TRUE(waitUntil([&] { return window.windowHandle()->isExposed(); }));
    app.commands().run(CommandMap::ShowPlaylist);
    app.commands().run(CommandMap::ShowHistory);
    ASSERT_TRUE(app.playlistWindow().isVisible());
    QSystemTrayIcon *icon = app.trayIcon().systemTrayIcon();
    EXPECT_FALSE(icon->isVisible());

    menuBarAction(window, QStringLiteral("选项|设置为最小化至托盘"))->trigger();
    EXPECT_TRUE(window.isHidden());
    EXPECT_TRUE(app.playlistWindow().isHidden());
    EXPECT_TRUE(app.historyWindow().isHidden());
    EXPECT_TRUE(app.statusWindow().isVisible());
    EXPECT_TRUE(icon->isVisible());
    // Until the tray host has embedded it, Qt places the icon at the origin.
    ASSERT_TRUE(waitUntil([&] {
        return !icon->geometry().isEmpty() && icon->geometry().topLeft() != QPoint(0, 0);
    })) << "the icon never reached the tray";

    app.panel().setTrayHint(QStringLiteral("月亮代表我的心.mp3"));
    app.panel().setVolume(64);
    EXPECT_EQ(icon->toolTip(), QStringLiteral("月亮代表我的心.mp3\n音量：64"));

    QMenu *menu = app.trayIcon().menu();
    const QPoint centre = icon->geometry().center();
    ASSERT_TRUE(xdotool(at(centre) << QStringLiteral("click") << QStringLiteral("3")));
    EXPECT_TRUE(waitUntil([&] { return menu->isVisible(); }, 5000));
    menu->hide();
    EXPECT_TRUE(window.isHidden());

    ASSERT_TRUE(xdotool(at(centre) << QStringLiteral("click") << QStringLiteral("--repeat")
                                   << QStringLiteral("2") << QStringLiteral("--delay")
                                   << QStringLiteral("60") << QStringLiteral("1")));
    EXPECT_TRUE(waitUntil([&] { return window.isVisible() && !window.isMinimized(); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return window.windowHandle()->isExposed(); }, 5000));
    EXPECT_TRUE(app.playlistWindow().isVisible());
    EXPECT_TRUE(app.historyWindow().isVisible());

    // The window's own minimise hides them again; the icon has stayed all along.
    app.historyWindow().hide();
    window.showMinimized();
    EXPECT_TRUE(waitUntil([&] { return window.isHidden(); }, 2000));
    EXPECT_TRUE(app.playlistWindow().isHidden());
    EXPECT_TRUE(icon->isVisible());
    EXPECT_FALSE(icon->geometry().isEmpty());
    trayAction(app.trayIcon(), QStringLiteral("显示主界面"))->trigger();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(app.playlistWindow().isVisible());
    EXPECT_FALSE(app.historyWindow().isVisible());
    app.closeMainWindow();
}

// On a screen of 1024 × 768 the status strip stands at 788, 688.
TEST_F(Tray, StatusWindowAtTheBottomRightOfTheScreen)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen != QSize(1024, 768))
        GTEST_SKIP() << "the screen is not 1024 x 768";
    MainPanel panel;
    StatusWindow window(panel);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.windowHandle()->isExposed(); }));
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(788, 688));
}

// Takes a picture of the whole screen with the main window and the status
// strip on it, when TUNVALE_SCREENSHOT names the file to write.
TEST_F(Tray, Screenshot)
{
    const QString path = qEnvironmentVariable("TUNVALE_SCREENSHOT");
    if (path.isEmpty())
        GTEST_SKIP() << "set TUNVALE_SCREENSHOT to a file name to take the picture";
    QFile skin(QStringLiteral(TUNVALE_SOURCE_DIR "/skin/default.skn"));
    ASSERT_TRUE(skin.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));

    MainWindowFixture f;
    f.panel.setRequestHistory({QStringLiteral("月亮代表我的心"), QStringLiteral("甜蜜蜜")});
    f.panel.setRequestText(QStringLiteral("月亮代表我的心"));
    f.panel.setStatusLine(QStringLiteral("月亮代表我的心.mp3"));
    f.panel.setPlayStateText(QStringLiteral("正在播放"));
    f.panel.setTimeText(QStringLiteral("01:15/03:28"));
    f.panel.setPositionMaximum(208);
    f.panel.setPosition(75);
    f.panel.setVolume(60);
    f.window->move(300, 250);
    f.window->show();
    StatusWindow status(f.panel);
    status.show();
    ASSERT_TRUE(waitUntil([&] { return f.window->windowHandle()->isExposed(); }));
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(QProcess::execute(QStringLiteral("import"),
                                {QStringLiteral("-window"), QStringLiteral("root"), path}),
              0);
    qApp->setStyleSheet(QString());
}
