// Runs under Xvfb with openbox on a 1366 x 768 screen and the C locale (see
// desktop-test.sh): Tunvale's real windows as the window manager frames and
// moves them, driven from outside with xdotool.
#include "../apprig.h"

#include "app/mainwindow.h"
#include "app/qttranslation.h"
#include "playback/statuswindow.h"
#include "playlist/historywindow.h"
#include "playlist/playlistwindow.h"
#include "search/candidatewindow.h"
#include "support/loopbackserver.h"
#include "support/windowmanager.h"
#include "widgets/qtuserdialogs.h"
#include "widgets/windowutil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

void pointerTo(const QPoint &point)
{
    xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
}

QString xprop(const QWidget &window, const QString &property)
{
    QProcess process;
    process.start(QStringLiteral("xprop"),
                  {QStringLiteral("-id"), QString::number(window.winId()), property});
    process.waitForFinished(5000);
    return QString::fromLatin1(process.readAllStandardOutput());
}

void useSkin(const char *name)
{
    QFile skin(QStringLiteral(TUNVALE_SOURCE_DIR "/skin/") + QLatin1String(name));
    ASSERT_TRUE(skin.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
}

class Desktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display with a window manager; run desktop-test.sh";
        // openbox announces itself on the root window once it manages windows.
        ASSERT_TRUE(windowManagerRuns())
            << "the window manager did not start";
        rig.start();
        app = rig.app.get();
        main = &app->mainWindow();
    }
    void TearDown() override
    {
        if (app)
            app->closeMainWindow();
        qApp->setStyleSheet(QString());
    }

    QRect available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    AppRig rig;
    Application *app = nullptr;
    MainWindow *main = nullptr;
};

// The playlist's frame touches the main window's frame from below, at its
// first show and after the main window moves; once the user has moved the
// playlist away it stays where it was put.
TEST_F(Desktop, PlaylistDocksBelowTheMainWindowAndFollowsIt)
{
    app->showMainWindow();
    ASSERT_TRUE(settled(*main));
    app->commands().run(CommandMap::ShowPlaylist);
    PlaylistWindow &list = app->playlistWindow();
    ASSERT_TRUE(settled(list));
    const auto docked = [&] {
        const QRect top = main->frameGeometry();
        const QRect below = list.frameGeometry();
        return below.top() == top.bottom() + 1 && below.left() == top.left();
    };
    EXPECT_TRUE(waitUntil(docked, 10000))
        << "main " << main->frameGeometry().top() << "+" << main->frameGeometry().height()
        << ", list " << list.frameGeometry().top();
    // As wide as the main window. The frames are compared above by their
    // edges only: on a loaded machine the playlist's frame has read 2 px
    // narrower than the main window's for seconds, as wide as its client,
    // as if its side borders were none.
    EXPECT_TRUE(waitUntil([&] { return list.width() == main->width(); }, 10000))
        << "frames " << list.frameGeometry().width() << " / " << main->frameGeometry().width()
        << ", clients " << list.width() << " / " << main->width() << ", side borders "
        << list.windowHandle()->frameMargins().left() << "+"
        << list.windowHandle()->frameMargins().right() << " / "
        << main->windowHandle()->frameMargins().left() << "+"
        << main->windowHandle()->frameMargins().right();

    ASSERT_TRUE(xdotool({QStringLiteral("windowmove"), QString::number(main->winId()),
                         QStringLiteral("200"), QStringLiteral("120")}));
    EXPECT_TRUE(waitUntil([&] { return main->frameGeometry().left() != 0 && docked(); }, 10000));
    const QPoint followed = list.frameGeometry().topLeft();
    EXPECT_NE(followed, QPoint());

    // After the frames have settled, a move of the playlist is the user's.
    waitUntil([] { return false; }, 700);
    ASSERT_TRUE(xdotool({QStringLiteral("windowmove"), QString::number(list.winId()),
                         QStringLiteral("700"), QStringLiteral("400")}));
    ASSERT_TRUE(waitUntil([&] { return list.frameGeometry().topLeft() != followed; }, 10000));
    EXPECT_TRUE(waitUntil([&] { return !list.followsDock(); }, 2000));
    const QPoint away = list.frameGeometry().topLeft();
    ASSERT_TRUE(xdotool({QStringLiteral("windowmove"), QString::number(main->winId()),
                         QStringLiteral("100"), QStringLiteral("60")}));
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(list.frameGeometry().topLeft(), away);

    // Shown again, it docks again.
    list.hide();
    app->commands().run(CommandMap::ShowPlaylist);
    EXPECT_TRUE(waitUntil(docked, 10000));
}

// Windows placed near an edge stay inside the screen with their title bars:
// the candidate window centred on a main window at the top, the playlist
// docked below a main window at the bottom.
TEST_F(Desktop, WindowsPlacedNearAnEdgeStayOnTheScreen)
{
    app->showMainWindow();
    ASSERT_TRUE(settled(*main));
    main->move(available().left() + 10, available().top());
    waitUntil([] { return false; }, 300);
    app->commands().run(CommandMap::ShowCandidates);
    CandidateWindow &candidates = app->candidateWindow();
    ASSERT_TRUE(settled(candidates));
    EXPECT_TRUE(available().contains(candidates.frameGeometry()))
        << candidates.frameGeometry().top() << " " << candidates.frameGeometry().left();

    main->move(available().right() - 100, available().bottom() - 60);
    waitUntil([] { return false; }, 300);
    app->commands().run(CommandMap::ShowPlaylist);
    ASSERT_TRUE(settled(app->playlistWindow()));
    EXPECT_TRUE(waitUntil(
        [&] { return available().contains(app->playlistWindow().frameGeometry()); }, 2000))
        << app->playlistWindow().frameGeometry().bottom();
}

// A pointer grabs the volume bar's handle at 100 and drags it down; a click in
// the groove pages by a tenth. Both skins.
TEST_F(Desktop, VolumeHandleDragsFromTheTopOfTheRange)
{
    for (const char *skin : {"default.skn", "midnight.skn"}) {
        SCOPED_TRACE(skin);
        useSkin(skin);
        app->panel().setVolume(100);
        app->showMainWindow();
        ASSERT_TRUE(settled(*main));
        auto *bar = main->findChild<QScrollBar *>(QStringLiteral("sbvol"));
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->value(), 100);
        // At 100 the handle ends at the bar's right end, where it is grabbed.
        const QPoint grab = bar->mapToGlobal(QPoint(bar->width() - 4, bar->height() / 2));
        pointerTo(grab);
        xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        for (int dx = 5; dx <= 40; dx += 5)
            pointerTo(grab - QPoint(dx, 0));
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        EXPECT_TRUE(waitUntil([&] { return bar->value() < 70; }, 10000)) << bar->value();
        EXPECT_EQ(rig.player->volumeLevel, bar->value());
        EXPECT_EQ(app->panel().volume(), bar->value());

        waitUntil([] { return false; }, 200);
        const int before = bar->value();
        xdotool({QStringLiteral("mousemove"),
                 QString::number(bar->mapToGlobal(QPoint(2, bar->height() / 2)).x()),
                 QString::number(bar->mapToGlobal(QPoint(2, bar->height() / 2)).y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        EXPECT_TRUE(waitUntil([&] { return bar->value() == before - 10; }, 10000))
            << before << " -> " << bar->value();
    }
}

// Fixed-size windows offer no maximise action to the window manager.
TEST_F(Desktop, FixedWindowsCannotBeMaximised)
{
    app->showMainWindow();
    app->commands().run(CommandMap::ShowPlaylist);
    app->commands().run(CommandMap::ShowCandidates);
    app->commands().run(CommandMap::ShowHistory);
    const QList<QWidget *> windows = {main, &app->playlistWindow(), &app->candidateWindow(),
                                      &app->historyWindow()};
    for (QWidget *window : windows) {
        ASSERT_TRUE(settled(*window)) << window->windowTitle().toStdString();
        QString actions;
        waitUntil([&] {
            actions = xprop(*window, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
            return actions.contains(QLatin1String("_NET_WM_ACTION_MINIMIZE"));
        });
        EXPECT_TRUE(actions.contains(QLatin1String("_NET_WM_ACTION_MINIMIZE")))
            << window->windowTitle().toStdString() << ": " << actions.toStdString();
        EXPECT_FALSE(actions.contains(QLatin1String("MAXIMIZE")))
            << window->windowTitle().toStdString() << ": " << actions.toStdString();
    }
}

// A double click on the status strip brings the hidden main window back.
TEST_F(Desktop, StatusStripDoubleClickShowsTheMainWindow)
{
    StatusWindow &status = app->statusWindow();
    WindowUtil::showWindow(&status);
    ASSERT_TRUE(waitUntil([&] { return status.windowHandle()->isExposed(); }));
    ASSERT_TRUE(main->isHidden());
    pointerTo(status.mapToGlobal(QPoint(120, 20)));
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
             QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")});
    EXPECT_TRUE(waitUntil([&] { return main->isVisible() && !main->isMinimized(); }, 10000));
}

// Clicking into the request box and typing replaces its starting text.
TEST_F(Desktop, TypingIntoTheRequestBoxReplacesTheStartingText)
{
    app->showMainWindow();
    ASSERT_TRUE(settled(*main));
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
             QString::number(main->winId())});
    auto *box = main->findChild<QComboBox *>(QStringLiteral("Combo"));
    ASSERT_EQ(box->currentText(), QStringLiteral("输入歌名或歌手名"));
    // The box has the focus from the start: typing at once replaces the text.
    ASSERT_TRUE(waitUntil([&] { return box->lineEdit()->hasFocus(); }, 10000));
    xdotool({QStringLiteral("type"), QStringLiteral("Red")});
    EXPECT_TRUE(waitUntil([&] { return app->panel().requestText() == QLatin1String("Red"); },
                          3000))
        << app->panel().requestText().toStdString();
    // Back to the starting text, away and into it with a click.
    app->panel().setRequestText(QStringLiteral("输入歌名或歌手名"));
    main->findChild<QWidget *>(QStringLiteral("btnmain"))->setFocus();
    pointerTo(box->lineEdit()->mapToGlobal(box->lineEdit()->rect().center()));
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return box->lineEdit()->hasFocus(); }, 10000));
    waitUntil([] { return false; }, 100);
    xdotool({QStringLiteral("type"), QStringLiteral("Blue")});
    EXPECT_TRUE(waitUntil([&] { return app->panel().requestText() == QLatin1String("Blue"); },
                          3000))
        << app->panel().requestText().toStdString();
}

// With the C locale, Qt's file dialog reads in Chinese and a playlist dialog
// opens in the home folder.
TEST_F(Desktop, FileDialogsSpeakChinese)
{
    ASSERT_TRUE(QtTranslation::installChinese(*qApp));
    QtUserDialogs dialogs;
    QStringList buttons;
    QString folder;
    QTimer::singleShot(300, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        folder = dialog->directory().absolutePath();
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
            if (!button->text().isEmpty())
                buttons << button->text();
        dialog->reject();
    });
    dialogs.chooseFilesToOpen(QStringLiteral("Tunvale点歌单 (*.tvp)"), QString(), false);
    const QString all = buttons.join(u'|');
    EXPECT_TRUE(all.contains(QStringLiteral("打开"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("取消"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QLatin1String("Cancel"))) << all.toStdString();
    EXPECT_EQ(folder, QDir::homePath());
}

} // namespace
