// Runs under Xvfb with openbox (see desktoplyric-test.sh): the desktop lyric
// window as the window manager stacks it, driven from outside with xdotool.
#include "app/desktoplyricsettings.h"
#include "app/inifile.h"
#include "core/text.h"
#include "fakes/fakepageloader.h"
#include "fakes/fakeplayer.h"
#include "fakes/fakeuserdialogs.h"
#include "lyrics/desktoplyric.h"
#include "lyrics/desktoplyricwindow.h"
#include "lyrics/lyricactions.h"
#include "search/candidatelist.h"
#include "search/playbackattempt.h"
#include "support/loopbackserver.h"
#include "support/windowmanager.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QToolButton>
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

void click()
{
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

QString xprop(WId window, const QString &property)
{
    QProcess process;
    const QStringList which = window ? QStringList{QStringLiteral("-id"), QString::number(window)}
                                     : QStringList{QStringLiteral("-root")};
    process.start(QStringLiteral("xprop"), which + QStringList{property});
    process.waitForFinished(5000);
    return QString::fromLatin1(process.readAllStandardOutput());
}

void settle(int ms = 300)
{
    waitUntil([] { return false; }, ms);
}

// A plain framed window that records where it was pressed; white, so that a
// screenshot shows the lyric over a light window.
class Below : public QWidget
{
public:
    Below()
    {
        setWindowTitle(QStringLiteral("below"));
        setAutoFillBackground(true);
        QPalette white = palette();
        white.setColor(QPalette::Window, QColor(0xf4, 0xf4, 0xee));
        setPalette(white);
    }
    QList<QPoint> presses; // global positions

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        presses.append(event->globalPosition().toPoint());
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(QColor(0x30, 0x30, 0x30));
        QFont font = painter.font();
        font.setPixelSize(16);
        painter.setFont(font);
        for (int y = 30; y < height(); y += 28)
            painter.drawText(20, y, QStringLiteral("An ordinary window below the lyric: its own "
                                                   "text, line after line, for contrast."));
    }
};

// The lyric over fake back ends, a song playing with a timed lyric, and a
// window below it.
struct XRig
{
    FakePageLoader loader;
    FakePlayer player;
    FakeUserDialogs dialogs;
    CandidateList candidates;
    PlaybackAttempt attempt{candidates, player};
    LyricActions actions{loader, player, attempt, dialogs};
    DesktopLyric lyric{actions, attempt, player};
    Below below;
    DesktopLyricWindow window{lyric};

    XRig()
    {
        actions.setSiteHost(QStringLiteral("127.0.0.1:9"));
        attempt.playOne(QStringLiteral("晨光"), QStringLiteral("http://127.0.0.1:9/a.mp3"),
                        PlaybackAttempt::Source::History);
        player.state = MediaPlayer::Playing;
        player.raiseMediaChange();
        actions.search(QStringLiteral("晨光"));
        // Lyric pages are GB18030, as the search site writes them.
        loader.complete("<P><FONT size=+1>Song</FONT><BR>[00:01.00]"
                        + Text::toGbk(QStringLiteral("清晨的光照在窗台上"))
                        + "<BR>[00:05.00]Morning light upon the sill<BR></P>");
        player.raisePositionChange(0, 2.6);
    }
    bool showBelow()
    {
        below.setGeometry(QGuiApplication::primaryScreen()->availableGeometry().adjusted(
            40, 60, -40, -40));
        below.show();
        below.raise();
        below.activateWindow();
        const auto focused = [&] {
            return below.windowHandle()->isExposed()
                && QGuiApplication::focusWindow() == below.windowHandle();
        };
        if (waitUntil(focused, 3000))
            return true;
        // The window manager may refuse a first activation that no user
        // input preceded: a click gives the focus, as it would to a user.
        pointerTo(below.geometry().center());
        click();
        return waitUntil(focused, 12000);
    }
    bool showLyric(const QRect &place)
    {
        DesktopLyricLook look = window.look();
        look.place = place;
        window.setLook(look);
        window.show();
        return waitUntil([&] { return window.windowHandle()->isExposed(); }, 15000);
    }
    QPoint centre() const { return window.geometry().center(); }
    // The screen's pixel at a global point.
    QColor pixelAt(const QPoint &point) const
    {
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, point.x(), point.y(),
                                                                          1, 1);
        return shot.toImage().pixelColor(0, 0);
    }
};

class DesktopLyricX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display with a window manager; run desktoplyric-test.sh";
        ASSERT_TRUE(windowManagerRuns())
            << "the window manager did not start";
        QApplication::setQuitOnLastWindowClosed(false);
    }
};

// Shown over an active window, the lyric takes no focus, stays above it when
// that window is clicked and raised, and asks to be left out of the task bar
// and the window switcher.
TEST_F(DesktopLyricX, StaysOnTopWithoutTakingTheFocus)
{
    XRig rig;
    ASSERT_TRUE(rig.showBelow());
    ASSERT_TRUE(rig.showLyric(QRect(300, 300, 700, 0)));
    settle();
    EXPECT_EQ(QGuiApplication::focusWindow(), rig.below.windowHandle());
    EXPECT_FALSE(rig.window.isActiveWindow());

    // The window manager does not manage it: it is in no client list, which
    // task bars and switchers show, and the window manager never focuses it.
    const QString clients = xprop(0, QStringLiteral("_NET_CLIENT_LIST"));
    const QString belowId = QStringLiteral("0x%1").arg(rig.below.winId(), 0, 16);
    const QString lyricId = QStringLiteral("0x%1").arg(rig.window.winId(), 0, 16);
    EXPECT_TRUE(clients.contains(belowId)) << clients.toStdString();
    EXPECT_FALSE(clients.contains(lyricId)) << clients.toStdString();
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), lyricId});
    info.waitForFinished(5000);
    EXPECT_TRUE(info.readAllStandardOutput().contains("Override Redirect State: yes"));

    // The window below is clicked beside the lyric and raised: the lyric's
    // lime still shows at the start of its sung line.
    pointerTo(QPoint(80, 120));
    click();
    rig.below.raise();
    settle();
    EXPECT_EQ(QGuiApplication::focusWindow(), rig.below.windowHandle());
    const QColor ground = rig.pixelAt(rig.window.geometry().topLeft() + QPoint(12, 4));
    EXPECT_LT(ground.lightness(), 60) << ground.name().toStdString();
}

// Locked, a click on the lyric lands on the window below; unlocked, the lyric
// takes it. Over the locked lyric the unlock handle shows and unlocks it.
TEST_F(DesktopLyricX, LockedClicksPassThroughToTheWindowBelow)
{
    XRig rig;
    ASSERT_TRUE(rig.showBelow());
    ASSERT_TRUE(rig.showLyric(QRect(300, 300, 700, 0)));
    settle();

    pointerTo(rig.centre());
    settle();
    EXPECT_TRUE(rig.window.buttonBar()->isVisible()) << "hovering shows the buttons";
    click();
    settle();
    EXPECT_TRUE(rig.below.presses.isEmpty()) << "unlocked: the lyric takes the click";

    QObject::connect(&rig.window, &DesktopLyricWindow::lockWanted, &rig.window,
                     &DesktopLyricWindow::setLocked);
    rig.window.lockButton()->click();
    ASSERT_TRUE(rig.window.isLocked());
    EXPECT_FALSE(rig.window.buttonBar()->isVisible());
    pointerTo(rig.centre() + QPoint(5, 0));
    settle();
    click();
    ASSERT_TRUE(waitUntil([&] { return !rig.below.presses.isEmpty(); }, 15000))
        << "locked: the click goes through";
    EXPECT_EQ(rig.below.presses.last(), rig.centre() + QPoint(5, 0));

    ASSERT_TRUE(waitUntil([&] { return rig.window.unlockHandle()->isVisible(); }, 15000));
    const QRect handle = rig.window.unlockHandle()->geometry();
    pointerTo(handle.center());
    settle();
    click();
    ASSERT_TRUE(waitUntil([&] { return !rig.window.isLocked(); }, 15000));
    EXPECT_FALSE(rig.window.unlockHandle()->isVisible());

    // Unlocked again, clicks are the lyric's once more.
    const qsizetype before = rig.below.presses.size();
    pointerTo(rig.centre());
    settle();
    click();
    settle();
    EXPECT_EQ(rig.below.presses.size(), before);
}

// Dragged somewhere, the place is kept through tvl.ini's section and a new
// window (the next start) stands there again.
TEST_F(DesktopLyricX, DraggedPlaceIsKeptAcrossARestart)
{
    QRect kept;
    QByteArray file;
    {
        XRig rig;
        ASSERT_TRUE(rig.showLyric(QRect(200, 200, 600, 0)));
        settle();
        const QPoint from = rig.centre();
        pointerTo(from);
        settle();
        xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        for (int step = 1; step <= 5; ++step) {
            pointerTo(from + QPoint(30 * step, 20 * step));
            settle(60);
        }
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        settle();
        EXPECT_EQ(rig.window.geometry().topLeft(), QPoint(350, 300));
        rig.window.changeFontSize(2);
        rig.window.nextPreset();
        kept = rig.window.geometry();
        IniFile ini;
        DesktopLyricSettings{true, false, rig.window.look()}.write(ini);
        file = ini.toBytes();
    }
    XRig again;
    const DesktopLyricSettings read = DesktopLyricSettings::read(IniFile::fromBytes(file));
    EXPECT_TRUE(read.shown);
    again.window.setLook(read.look);
    again.window.show();
    ASSERT_TRUE(waitUntil([&] { return again.window.windowHandle()->isExposed(); }, 15000));
    settle();
    EXPECT_EQ(again.window.geometry(), kept);
    EXPECT_EQ(again.window.look().preset, DesktopLyricLook::Outlined);
    EXPECT_EQ(again.window.look().fontSize, DesktopLyricLook::DefaultFontSize + 4);
}

// A place kept on a larger screen is brought back onto this one (run on an
// 800 x 600 screen by the test script).
TEST_F(DesktopLyricX, KeptPlaceIsClampedOnASmallerScreen)
{
    XRig rig;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(rig.showLyric(QRect(900, 700, 1000, 0)));
    settle();
    EXPECT_TRUE(screen.contains(rig.window.geometry()))
        << rig.window.geometry().x() << "," << rig.window.geometry().y() << " "
        << rig.window.geometry().width() << " in " << screen.width() << "x" << screen.height();
    EXPECT_LE(rig.window.width(), screen.width());
}

// Not a check: with TUNVALE_SCREENSHOTS set to a folder, the lyric over a
// light window in both presets is saved there, to be looked at.
TEST_F(DesktopLyricX, Screenshots)
{
    const QString folder = qEnvironmentVariable("TUNVALE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "TUNVALE_SCREENSHOTS names no folder";
    XRig rig;
    ASSERT_TRUE(rig.showBelow());
    ASSERT_TRUE(rig.showLyric(QRect(150, 250, 900, 0)));
    for (int preset = 0; preset < DesktopLyricLook::PresetCount; ++preset) {
        settle(800);
        const QRect area = rig.window.geometry().adjusted(-60, -40, 60, 40);
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(
            0, area.x(), area.y(), area.width(), area.height());
        shot.save(QDir(folder).filePath(QStringLiteral("desktoplyric-%1.png").arg(preset)));
        rig.window.nextPreset();
    }
}

} // namespace
