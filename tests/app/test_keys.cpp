/*
 * Drives the main window through key presses and mouse clicks and checks the commands, texts and
 * positions that come out. The first three tests run on a MainWindowFixture: the first turns every
 * command into a string in calls, the second writes the volume back to the panel, and the third
 * only reads menus and the help text. The last test starts a whole Application that plays a
 * generated tone. Tests that press keys first show and activate the window, because keyboard focus
 * exists only in an active window.
 */
#include "test_mainwindow_helpers.h"

#include "app/application.h"
#include "browse/abouttexts.h"
#include "fakes/fakeuserdialogs.h"
#include "support/loopbackserver.h"
#include "support/testmedia.h"
#include "widgets/slidebar.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

template <typename T = QWidget>
T *control(QWidget &window, const char *name)
{
    // T narrows the search as well as the name: a child with this name but another class counts as
    // not found. EXPECT is used because gtest's ASSERT macros need a function returning void, so a
    // null still reaches the caller.
    T *found = window.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

} // namespace

// The keys Linux players share, each with the focus where a user has it:
// the request box keeps the keys that edit text, everything else runs its
// command (under the offscreen platform, through Qt's shortcut handling).
TEST(Keys, EachKeyRunsItsCommandWhereTheFocusIs)
{
    MainWindowFixture f;
    f.recordAll();
    f.panel.setPositionMaximum(200);
    // Position 100 and volume 50 are the base of the expected calls: Seek=95 is 100 - 5 and
    // SetVolume=55 is 50 + 5. The recording handlers never write to the panel, so a later row
    // starts from the same values.
    f.panel.setPosition(100);
    f.panel.setVolume(50);
    MainWindow &w = *f.window;
    w.show();
    w.activateWindow();
    // Without an active window the focus checks below would fail for every row, so the test stops
    // here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto *box = control<QComboBox>(w, "Combo");

    // An empty calls list means the key must run no command. Rows that leave out boxTakesFocus get
    // false.
    const struct {
        QKeyCombination keys;
        const char *focus;
        QStringList calls;
        bool boxTakesFocus = false;
    } cases[] = {
        {Qt::Key_Space, "btnplay", {"PlayPause"}},
        {Qt::Key_Space, "sbpos", {"PlayPause"}},
        {Qt::Key_Space, "Combo", {}},
        {Qt::Key_Left, "sbpos", {"Seek=95"}},
        {Qt::Key_Right, "sbpos", {"Seek=105"}},
        {Qt::Key_Right, "btnstop", {"Seek=105"}},
        {Qt::Key_Up, "sbpos", {"SetVolume=55"}},
        {Qt::Key_Down, "sbvol", {"SetVolume=45"}},
        {Qt::Key_Left, "Combo", {}},
        {Qt::Key_Right, "Combo", {}},
        {Qt::CTRL | Qt::Key_O, "Combo", {"OpenPlaylistFile"}},
        {Qt::CTRL | Qt::Key_Q, "sbpos", {"Exit"}},
        {Qt::ALT | Qt::Key_Left, "Combo", {"Previous"}},
        {Qt::ALT | Qt::Key_Right, "btnplay", {"Next"}},
        {Qt::CTRL | Qt::Key_L, "Combo", {"ShowPlaylist"}},
        {Qt::CTRL | Qt::Key_H, "btnplay", {"ShowHistory"}},
        {Qt::Key_F1, "Combo", {"Help"}},
        {Qt::CTRL | Qt::Key_F, "btnplay", {}, true},
        {Qt::Key_F3, "sbpos", {}, true},
    };
    // All rows share one window, so the blank typed into the box by the third row is still there
    // for the last check of the test.
    for (const auto &c : cases) {
        const QString keys = QKeySequence(c.keys).toString();
        SCOPED_TRACE((keys + QStringLiteral(" in ") + QLatin1String(c.focus)).toStdString());
        QWidget *focus = control(w, c.focus);
        focus->setFocus(Qt::OtherFocusReason);
        // The focus may rest on the named widget or on a child of it, and both count.
        ASSERT_TRUE(focus->hasFocus() || focus->isAncestorOf(QApplication::focusWidget()));
        f.calls.clear();
        // The key goes to the widget that really has the focus, as a keyboard event would. calls
        // was emptied just before, so the comparison sees this key's commands alone.
        QTest::keyClick(QApplication::focusWidget(), c.keys.key(), c.keys.keyboardModifiers());
        EXPECT_EQ(f.calls, c.calls);
        // The whole text must be selected, so that the next typing replaces it.
        if (c.boxTakesFocus) {
            EXPECT_TRUE(box->lineEdit()->hasFocus());
            EXPECT_EQ(box->lineEdit()->selectedText(), box->currentText());
        }
    }
    // The blank went into the box as text.
    EXPECT_TRUE(f.panel.requestText().contains(QLatin1Char(' ')));
}

// The volume bar says its value while it moves, by key or by the mouse.
TEST(Keys, TheVolumeBarSaysItsValueWhileItMoves)
{
    MainWindowFixture f;
    // Closes the circle from key to command to panel. A handler that only recorded the call would
    // not write the volume to the panel, which the last check reads.
    f.commands.define(CommandMap::SetVolume,
                      [&](const QVariant &volume) { f.panel.setVolume(volume.toInt()); });
    f.panel.setVolume(50);
    MainWindow &w = *f.window;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto *volume = control<QScrollBar>(w, "sbvol");
    volume->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(volume, Qt::Key_Up);
    // One press of the Up key adds 5 to the 50 set above.
    EXPECT_EQ(volume->value(), 55);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("音量：55"));
    // Moves the bar as a user action does, without needing mouse coordinates.
    volume->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("音量：0"));
    EXPECT_EQ(f.panel.volume(), 0);
}

// The shortcuts stand beside their menu items, and the help page lists them.
TEST(Keys, MenusShowTheShortcutsAndTheHelpPageListsThem)
{
    MainWindowFixture f;
    // Previous and next expect the same phrase, since the help page names both keys on one line.
    const struct {
        const char *path;
        const char *keys;
        const char *listed; // as the help page names them
    } items[] = {
        {"文件|打开点歌单", "Ctrl+O", "Ctrl+O：打开点歌单"},
        {"文件|退出", "Ctrl+Q", "Ctrl+Q：退出"},
        {"播放|播放", "Space", "空格：播放/暂停"},
        {"播放|上一首", "Alt+Left", "Alt+左/右方向键：上一首/下一首"},
        {"播放|下一首", "Alt+Right", "Alt+左/右方向键：上一首/下一首"},
        {"功能窗口|点歌列表", "Ctrl+L", "Ctrl+L：点歌列表"},
        {"功能窗口|历史记录", "Ctrl+H", "Ctrl+H：历史记录"},
        {"升级|使用帮助", "F1", "F1：使用帮助"},
    };
    const QString help = AboutTexts::help();
    for (const auto &item : items) {
        QAction *action = menuBarAction(*f.window, QString::fromUtf8(item.path));
        ASSERT_NE(action, nullptr) << item.path;
        // toString() gives the portable form by default, so the expected texts hold on every
        // platform.
        EXPECT_EQ(action->shortcut().toString(), QLatin1String(item.keys)) << item.path;
        EXPECT_TRUE(help.contains(QString::fromUtf8(item.listed))) << item.listed;
    }
    // Phrases for keys that the table above has no row for.
    for (const char *listed : {"Ctrl+S：保存点歌单", "Ctrl+F 或 F3：到点歌栏",
                               "左/右方向键：后退/前进 5 秒", "上/下方向键：音量加/减"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(listed))) << listed;
    // Every menu of the bar opens with Alt and a letter.
    for (QAction *top : f.window->menuBar()->actions())
        EXPECT_TRUE(top->text().contains(QRegularExpression(QStringLiteral("\\(&[A-Z]\\)$"))))
            << top->text().toStdString();
}

// A click in the position bar's groove seeks the real player to the point
// clicked, at a quarter, half and nine tenths of a generated song.
TEST(Keys, AClickOnThePositionBarSeeksThere)
{
    QTemporaryDir folder;
    const QString song = makeTestTone(folder.path(), QStringLiteral("long.mp3"), 40);
    ASSERT_FALSE(song.isEmpty());
    // The null audio output lets mpv play without a sound device. The variable is set before the
    // Application exists and removed after it is gone, so later tests in this process do not
    // inherit it.
    qputenv("TUNVALE_MPV_OPTIONS", "ao=null");
    QStringList messages;
    {
        // Only the dialogs are replaced. The error log is attached before the move, while this
        // function still owns them, and messages is declared outside the block so that it outlives
        // the application writing to it.
        Application::Backends real = Application::Backends::real();
        auto dialogs = std::make_unique<FakeUserDialogs>();
        dialogs->errorLog = &messages;
        real.dialogs = std::move(dialogs);
        const QString dir = folder.path() + QLatin1Char('/');
        Application app(dir, dir + "tunvale", std::move(real));
        app.mainWindow().show();
        app.commands().run(CommandMap::PlayAddress, song);
        // Both conditions matter: with a maximum of 0 the bar has no range in which to seek.
        ASSERT_TRUE(waitUntil([&] {
            return app.player().playState() == MediaPlayer::Playing
                && app.panel().positionMaximum() > 0;
        }, 10000));
        auto *bar = control<SlideBar>(app.mainWindow(), "sbpos");
        const double length = app.player().duration();
        for (const double fraction : {0.25, 0.5, 0.9}) {
            SCOPED_TRACE(fraction);
            // The handle's centre travels the groove between its half widths.
            QStyleOptionSlider option;
            // The style option is filled by hand because QScrollBar::initStyleOption() is
            // protected. It is rebuilt on each pass, as the previous click has moved the handle.
            option.initFrom(bar);
            option.orientation = Qt::Horizontal;
            option.minimum = bar->minimum();
            option.maximum = bar->maximum();
            option.sliderPosition = bar->sliderPosition();
            option.sliderValue = bar->value();
            option.singleStep = bar->singleStep();
            option.pageStep = bar->pageStep();
            option.subControls = QStyle::SC_All;
            const QRect groove = bar->style()->subControlRect(
                QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
            const QRect handle = bar->style()->subControlRect(
                QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
            // With a groove of 371 pixels at x 0, a handle of 21 and a fraction of 0.25, x is 0 +
            // 10 + int(0.25 * 350) = 97.
            const int x = groove.x() + handle.width() / 2
                + int(fraction * (groove.width() - handle.width()));
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(x, bar->height() / 2));
            const double target = fraction * length;
            // The panel must show the new place right after the click. The player gets time to
            // follow, and a wider tolerance because playback runs on meanwhile.
            EXPECT_NEAR(app.panel().position(), target, 1.0);
            EXPECT_TRUE(waitUntil([&] {
                return std::abs(app.player().currentPosition() - target) < 1.5;
            }, 5000)) << app.player().currentPosition();
        }
        app.closeMainWindow();
    }
    // The application has been destroyed by now, so messages also holds anything reported while it
    // shut down.
    qunsetenv("TUNVALE_MPV_OPTIONS");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}
