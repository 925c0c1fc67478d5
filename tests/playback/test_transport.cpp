#include "playback/transport.h"

#include "core/errorsink.h"
#include "core/mainpanel.h"
#include "fakes/fakepageloader.h"
#include "fakes/fakeplayer.h"

#include <gtest/gtest.h>

namespace {

struct HistoryEntry
{
    QString requestText;
    QString url;
    bool operator==(const HistoryEntry &) const = default;
};

class TransportTest : public ::testing::Test
{
protected:
    TransportTest()
    {
        QObject::connect(&errors, &ErrorSink::failed,
                         [this](const QString &message) { reports << message; });
        QObject::connect(&transport, &Transport::addressSwitchWanted,
                         [this](const QString &reason) {
            ++switches;
            reasons << reason;
            if (onSwitch)
                onSwitch();
        });
        QObject::connect(&transport, &Transport::mediumOpened,
                         [this](const QString &text, const QString &url) {
                             history.append({text, url});
                         });
        player.setUrl(QStringLiteral("http://h/yue.mp3"));
        player.calls.clear();
    }

    FakePlayer player;
    FakePageLoader loader;
    MainPanel panel;
    ErrorSink errors;
    QStringList reports;
    int switches = 0;
    QStringList reasons;
    std::function<void()> onSwitch;
    QList<HistoryEntry> history;
    Transport transport{player, loader, panel, errors};
};

TEST_F(TransportTest, ControlsCallThePlayerAndMoveTheirBars)
{
    panel.setPosition(40);
    transport.play();
    transport.pause();
    transport.scrollVolume(70);
    transport.scrollPosition(42);
    EXPECT_EQ(panel.volume(), 70);
    EXPECT_EQ(panel.position(), 42);
    transport.stop();
    EXPECT_EQ(player.calls, QStringList({"play", "pause", "volume=70", "seek=42", "stop"}));
    EXPECT_EQ(panel.position(), 0);
    EXPECT_EQ(loader.stops, 1);
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(TransportTest, StopHaltsASearchPageStillLoading)
{
    loader.navigate(QStringLiteral("http://127.0.0.1/m?word=x"));
    transport.stop();
    EXPECT_FALSE(loader.busy());
    EXPECT_EQ(loader.stops, 1);
}

// Every handler that calls the player hands its failure to the error sink
// and ends there: stop has already halted the page loader, but leaves the bar.
TEST_F(TransportTest, FailingPlayerCallsReachTheReporter)
{
    const struct { const char *name; std::function<void()> act; } cases[] = {
        {"play", [this] { transport.play(); }},
        {"pause", [this] { transport.pause(); }},
        {"stop", [this] { transport.stop(); }},
        {"volume", [this] { transport.scrollVolume(10); }},
        {"position", [this] { transport.scrollPosition(20); }},
        {"media change", [this] { player.raiseMediaChange(); }},
    };
    player.available = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        panel.setPosition(30);
        EXPECT_NO_THROW(c.act());
        EXPECT_EQ(reports, QStringList({"播放器不可用"}));
    }
    EXPECT_EQ(loader.stops, 1);
    EXPECT_EQ(panel.position(), 30);
    EXPECT_TRUE(history.isEmpty());
}

TEST_F(TransportTest, BufferingAndPositionEventsWriteThePanel)
{
    player.raiseBuffering(true);
    EXPECT_EQ(panel.statusLine(), QStringLiteral("正在缓冲,请稍等"));

    // A seek while paused moves the bar at once.
    player.raisePositionChange(10, 37.9);
    EXPECT_EQ(panel.position(), 37);
    EXPECT_TRUE(player.calls.isEmpty());
}

TEST_F(TransportTest, MediaChangeSetsTheBarLengthAndAddsHistory)
{
    panel.setRequestText(QStringLiteral("甜蜜蜜"));
    player.length = 245.8;
    panel.setPosition(80);
    player.raiseMediaChange();
    EXPECT_EQ(panel.positionMaximum(), 245);
    EXPECT_EQ(panel.position(), 80);
    EXPECT_EQ(history, QList<HistoryEntry>({{"甜蜜蜜", "http://h/yue.mp3"}}));
}

// A length of 0 pulls the bar back to 0 and keeps it there.
TEST_F(TransportTest, MediaChangeWithNoLengthPinsTheBarAtZero)
{
    panel.setPosition(80);
    player.length = 0;
    player.raiseMediaChange();
    EXPECT_EQ(panel.positionMaximum(), 0);
    EXPECT_EQ(panel.position(), 0);
    player.raisePositionChange(0, 12);
    EXPECT_EQ(panel.position(), 0);
    EXPECT_EQ(history.size(), 1);
}

// No sound output is not a dead address: the status line says why and no
// other candidate is tried.
TEST_F(TransportTest, OutputErrorIsShownAndSwitchesNothing)
{
    const QString failure = QStringLiteral("无法打开音频输出：找不到声音设备（alsa）");
    player.raiseOutputError(failure);
    EXPECT_EQ(panel.statusLine(), failure);
    EXPECT_EQ(switches, 0);
    // The status line cuts it off: said whole once, with what to do.
    EXPECT_EQ(reports, QStringList{Transport::outputMessage(failure)});
    player.raiseOutputError(failure);
    EXPECT_EQ(reports.size(), 1);
    transport.rearmOutputMessage();
    player.raiseOutputError(failure);
    EXPECT_EQ(reports.size(), 2);
}

// The reason given is "播放失败：" and the player's own words, whether or not
// the player's text says "播放失败" itself.
TEST_F(TransportTest, MediaErrorPressesTheAddressSwitchWithThePlayersReason)
{
    const struct { const char *status, *reason; } cases[] = {
        {"播放失败：HTTP 404 文件不存在", "播放失败：HTTP 404 文件不存在"},
        {"播放失败", "播放失败"},
        {"不是媒体文件", "播放失败：不是媒体文件"},
    };
    for (const auto &c : cases) {
        player.statusText = QString::fromUtf8(c.status);
        player.raiseMediaError();
        EXPECT_EQ(reasons.value(reasons.size() - 1), QString::fromUtf8(c.reason));
    }
    EXPECT_EQ(switches, 3);
    EXPECT_TRUE(reports.isEmpty());
}

// Whatever fails inside an event is reported and never reaches the emitter.
TEST_F(TransportTest, FailureInsideAnEventStaysInTheHandler)
{
    onSwitch = [] { throw HostedError("换址失败"); };
    EXPECT_NO_THROW(player.raiseMediaError());
    EXPECT_EQ(reports, QStringList({"换址失败"}));
}

} // namespace
