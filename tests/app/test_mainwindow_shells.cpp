/*
 * Checks the small windows that stand beside the main one: how they look at start, where they
 * open, and what text they take from elsewhere. Most tests build a window straight on fakes and a
 * bare MainPanel, while those that need the main window or the tray build a MainWindowFixture.
 * Text runs one way, from a panel setter to the strip's labels or from an address callback to the
 * song info field, and is read back through the window's own accessors.
 */
#include "test_mainwindow_helpers.h"

#include "widgets/windowutil.h"
#include "browse/aboutwindow.h"
#include "browse/chartactions.h"
#include "browse/chartwindow.h"
#include "browse/webwindow.h"
#include "hosted/hostederror.h"
#include "fakes/fakepageloader.h"
#include "fakes/fakeplayer.h"
#include "fakes/fakeuserdialogs.h"
#include "lyrics/lyricactions.h"
#include "lyrics/lyricwindow.h"
#include "playback/songinfowindow.h"
#include "playback/statuswindow.h"
#include "search/candidatelist.h"
#include "search/playbackattempt.h"
#include "fakes/fakepageloader.h"
#include "support/loopbackserver.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// What a lyric window stands on.
struct LyricParts
{
    FakePageLoader loader;
    FakePlayer player;
    FakeUserDialogs dialogs;
    ErrorSink errors;
    MainPanel panel;
    CandidateList candidates;
    // Members are built from top to bottom, so attempt and actions must stay below the objects
    // handed to their constructors.
    PlaybackAttempt attempt{candidates, player};
    LyricActions actions{loader, player, attempt, dialogs};
};

} // namespace

// Each secondary window: its caption and client size, hidden at start, and
// closing only hides it, without ending the program.
TEST(WindowShells, CaptionSizeHiddenAtStartAndCloseOnlyHides)
{
    QApplication::setQuitOnLastWindowClosed(false);
    MainPanel panel;
    LyricParts lyric;
    FakePageLoader chartLoader;
    ChartActions chart(chartLoader);
    const struct {
        // A factory, so that each window is created only in its own pass of the loop. The lambdas
        // capture the panel, the parts and the chart actions by reference, and the windows are
        // gone before those locals are.
        std::function<QWidget *()> make;
        const char *caption;
        QSize size;
        bool fixed;
    } shells[] = {
        {[&] { return new LyricWindow(lyric.actions, lyric.panel, lyric.errors); },
         "同步歌词", {354, 364}, false},
        {[] { return new AboutWindow(QString()); }, "关于Tunvale(Orlisk)", {368, 309}, true},
        {[] { return new WebWindow(QString(), {}); }, "歌手与专辑", {795, 492}, true},
        {[&] { return new ChartWindow(chart); }, "排行榜", {315, 321}, true},
        {[&] { return new StatusWindow(panel); }, "", {235, 50}, true},
        {[] { return new SongInfoWindow; }, "歌曲详细信息", {238, 37}, true},
    };
    for (const auto &shell : shells) {
        std::unique_ptr<QWidget> window(shell.make());
        const QString caption = QString::fromUtf8(shell.caption);
        EXPECT_TRUE(window->isWindow()) << shell.caption;
        EXPECT_EQ(window->windowTitle(), caption);
        EXPECT_EQ(window->size(), shell.size) << shell.caption;
        // A window counts as fixed when its minimum and maximum sizes are equal. The comparison
        // with the flag works both ways: the lyric window fails here if it can no longer be
        // resized.
        EXPECT_EQ(window->minimumSize() == window->maximumSize(), shell.fixed) << shell.caption;
        EXPECT_FALSE(window->isVisible()) << shell.caption;
        EXPECT_FALSE(window->testAttribute(Qt::WA_QuitOnClose)) << shell.caption;

        // QPointer turns null when its object is destroyed, so the last check can tell a hidden
        // window from a deleted one without touching the window.
        QPointer<QWidget> alive(window.get());
        WindowUtil::showWindow(window.get());
        EXPECT_TRUE(window->isVisible()) << shell.caption;
        EXPECT_TRUE(window->close()) << shell.caption;
        EXPECT_FALSE(window->isVisible()) << shell.caption;
        QApplication::processEvents();
        EXPECT_FALSE(alive.isNull()) << shell.caption;
    }
}

TEST(WindowShells, ShowWindowRestoresAMinimisedWindow)
{
    LyricParts lyric;
    LyricWindow window(lyric.actions, lyric.panel, lyric.errors);
    window.show();
    window.showMinimized();
    // Without this precondition the test would pass on a platform that ignores showMinimized(),
    // having restored nothing.
    ASSERT_TRUE(window.isMinimized());
    WindowUtil::showWindow(&window);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
}

TEST(WindowShells, ChartWindowOpensCentredOnTheMainWindow)
{
    MainWindowFixture f;
    // In the middle of the screen, so that centring keeps the chart on it.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // move() places the top left corner, so half the size is taken off the centre: a window of 800
    // by 600 around (960, 540) goes to (560, 240).
    f.window->move(screen.center() - QPoint(f.window->width() / 2, f.window->height() / 2));
    f.window->show();
    FakePageLoader chartLoader;
    ChartActions actions(chartLoader);
    // The main window is the chart's parent as well as its anchor. The chart is declared after the
    // fixture, so it is destroyed first and leaves its parent's child list before the parent would
    // delete it.
    ChartWindow chart(actions, f.window.get());
    WindowUtil::showWindow(&chart);
    const QPoint offset = chart.frameGeometry().center() - f.window->frameGeometry().center();
    // manhattanLength() adds the two axes without sign, which leaves a pixel of rounding on each:
    // an offset of (1, -1) gives 2 and passes, (2, 1) gives 3 and fails.
    EXPECT_LE(offset.manhattanLength(), 2)
        << screen.width() << "x" << screen.height() << " main "
        << f.window->frameGeometry().top() << "+" << f.window->frameGeometry().height()
        << " chart " << chart.frameGeometry().top() << "+" << chart.frameGeometry().height();
}

TEST(StatusWindow, FramelessToolOnTopAtTheBottomRight)
{
    MainPanel panel;
    StatusWindow window(panel);
    const Qt::WindowFlags flags = window.windowFlags();
    // Tool shares bits with Popup and Dialog, so the type is masked out and compared whole;
    // testing single bits would accept other types.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // QRect::right() and bottom() name the last pixel, hence the + 1. On a 1920 by 1080 screen at
    // the origin this expects (1684, 1000), which leaves one column to the right of the strip's
    // 235 by 50 and 30 rows below it.
    EXPECT_EQ(window.pos(), QPoint(screen.right() + 1 - 236, screen.bottom() + 1 - 80));
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("lblstate"))->size(), QSize(201, 12));
}

// The strip copies each label as the panel changes it, at once, and runs no
// timer of its own. The song label keeps its first caption until the status
// line is written, as the main window's does.
TEST(StatusWindow, CopiesTheMainWindowLabelsOnChange)
{
    MainPanel panel;
    StatusWindow window(panel);
    EXPECT_EQ(window.songText(), QStringLiteral("歌曲信息/TVL－Link II   "));
    EXPECT_EQ(window.timeText(), panel.timeText());

    panel.setPlayStateText(QStringLiteral("正在播放"));
    panel.setTimeText(QStringLiteral("01:02/03:04"));
    EXPECT_EQ(window.timeText(), QStringLiteral("01:02/03:04"));
    EXPECT_EQ(window.playStateText(), QStringLiteral("正在播放"));
    EXPECT_EQ(window.songText(), QStringLiteral("歌曲信息/TVL－Link II   "));

    panel.setStatusLine(QStringLiteral("月亮代表我的心.mp3"));
    EXPECT_EQ(window.songText(), panel.statusLine());

    window.show();
    QApplication::processEvents();
    // findChildren() leaves out the window itself, so it is appended. The list is taken after the
    // show, so that timers started by showing are seen too.
    const QList<QObject *> objects = [&] {
        QList<QObject *> all = window.findChildren<QObject *>();
        all.append(&window);
        return all;
    }();
    for (QObject *object : objects) {
        // The dispatcher knows the timers registered for an object, such as those from
        // startTimer(); the cast below asks a QTimer child directly.
        EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(object).isEmpty())
            << qPrintable(object->objectName());
        const auto *timer = qobject_cast<QTimer *>(object);
        EXPECT_FALSE(timer && timer->isActive());
    }

    // A panel whose status line was written before the strip existed.
    StatusWindow late(panel);
    EXPECT_EQ(late.songText(), QStringLiteral("月亮代表我的心.mp3"));
}

TEST(StatusWindow, PanelMenuIsTheTrayMenu)
{
    MainWindowFixture f;
    StatusWindow window(f.panel);
    window.setPanelMenu(f.tray->menu());
    window.show();
    QWidget *backdrop = window.findChild<QWidget *>(QStringLiteral("Panel1"));
    ASSERT_NE(backdrop, nullptr);
    // Stands in for a right click, with a position in the backdrop's own coordinates. The next
    // check runs as soon as the signal returns, so the menu has to open without blocking.
    emit backdrop->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(f.tray->menu()->isVisible());
    f.tray->menu()->hide();
}

// The field takes the player's address each time the window opens, not while
// it stays open; with no medium, or a player that fails, it is empty.
TEST(SongInfoWindow, TakesTheAddressWhenItOpens)
{
    SongInfoWindow window;
    auto *field = window.findChild<QLineEdit *>(QStringLiteral("edtadr"));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_EQ(field->geometry(), QRect(8, 8, 225, 21));

    QString address = QStringLiteral("http://127.0.0.1/歌/a.mp3");
    int asked = 0;
    // The source captures address by reference, so a later assignment changes what the next call
    // returns, and asked counts the calls.
    window.setAddressSource([&] { ++asked; return address; });
    WindowUtil::showWindow(&window);
    EXPECT_EQ(window.address(), address);

    address = QStringLiteral("http://127.0.0.1/b.wma");
    WindowUtil::showWindow(&window); // already open: nothing new
    EXPECT_EQ(window.address(), QStringLiteral("http://127.0.0.1/歌/a.mp3"));
    // One call after two shows: neither setting the source nor showing an open window asks again.
    EXPECT_EQ(asked, 1);

    // Hiding first makes the next showWindow() count as an opening, which is when the source is
    // asked.
    window.hide();
    WindowUtil::showWindow(&window);
    EXPECT_EQ(window.address(), QStringLiteral("http://127.0.0.1/b.wma"));

    address.clear();
    window.hide();
    WindowUtil::showWindow(&window);
    EXPECT_EQ(window.address(), QString());

    // The return type is written out because a lambda that only throws would return void. Nothing
    // in the test catches the HostedError, so the window has to do it.
    window.setAddressSource([]() -> QString { throw HostedError("player did not start"); });
    window.hide();
    address = QStringLiteral("stale");
    WindowUtil::showWindow(&window);
    EXPECT_EQ(window.address(), QString());
}
