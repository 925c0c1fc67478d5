#include "playback/transport.h"

#include "core/errorreport.h"
#include "core/mainpanel.h"
#include "core/options.h"
#include "fakes/fakepageloader.h"
#include "fakes/fakeplayer.h"

#include <array>

#include <gtest/gtest.h>

namespace {

using Option = Transport::Option;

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
        ErrorReport::setReporter([this](const QString &message) { reports << message; });
        player.setUrl(QStringLiteral("http://h/yue.mp3"));
        player.calls.clear();
        QObject::connect(&options, &Options::changed, [this] { ++notifications; });
    }
    ~TransportTest() override { ErrorReport::setReporter([](const QString &) {}); }

    // The values of chk1 to chk4, the playlist-mode mark and the validity check.
    std::array<bool, 6> optionValues() const
    {
        return {options.nextSongWhenNotFound, options.nextSongAtListEnd, options.connectTimeout,
                options.bufferTimeout, options.playlistMode, options.validityCheck};
    }

    FakePlayer player;
    FakePageLoader loader;
    MainPanel panel;
    Options options;
    QStringList reports;
    int notifications = 0;
    int switches = 0;
    std::function<void()> onSwitch;
    QList<HistoryEntry> history;
    Transport transport{player, loader, panel, options,
                        [this] {
                            ++switches;
                            if (onSwitch)
                                onSwitch();
                        },
                        [this](QString text, QString url) { history.append({text, url}); }};
};

// Each item inverts its own option only, ends in a notification, and its
// check mark reads the option back.
TEST_F(TransportTest, OptionItemsToggleTheirOptionAndMirrorIt)
{
    const struct { Option option; const char *caption; int index; bool atStart; } cases[] = {
        {Option::NextSongWhenNotFound, "搜索不到歌曲时换曲", 0, false},
        {Option::NextSongAtListEnd, "有效地址到底时换曲", 1, false},
        {Option::ConnectTimeout, "5秒连接超时换址", 2, false},
        {Option::BufferTimeout, "30秒缓冲超时换址", 3, false},
        {Option::ValidityCheck, "有效性检测", 5, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(Transport::menuCaption(c.option), QString::fromUtf8(c.caption));
        auto expected = optionValues();
        ASSERT_EQ(expected[c.index], c.atStart);
        notifications = 0;

        transport.toggle(c.option);
        expected[c.index] = !c.atStart;
        EXPECT_EQ(optionValues(), expected);
        EXPECT_EQ(transport.isChecked(c.option), !c.atStart);
        EXPECT_EQ(notifications, 1);

        transport.toggle(c.option);
        expected[c.index] = c.atStart;
        EXPECT_EQ(optionValues(), expected);
        EXPECT_EQ(transport.isChecked(c.option), c.atStart);
        EXPECT_EQ(notifications, 2);
    }
}

TEST_F(TransportTest, PlaylistModeSetsBothSongChangeOptions)
{
    EXPECT_EQ(Transport::menuCaption(Option::PlaylistMode), QStringLiteral("启用点歌单模式"));
    transport.toggle(Option::PlaylistMode);
    EXPECT_TRUE(options.playlistMode);
    EXPECT_TRUE(transport.isChecked(Option::NextSongWhenNotFound));
    EXPECT_TRUE(transport.isChecked(Option::NextSongAtListEnd));

    // One of them switched off by hand: turning the mode on again switches it back on.
    transport.toggle(Option::NextSongAtListEnd);
    transport.toggle(Option::PlaylistMode);
    transport.toggle(Option::PlaylistMode);
    EXPECT_TRUE(options.nextSongWhenNotFound);
    EXPECT_TRUE(options.nextSongAtListEnd);
    EXPECT_FALSE(options.connectTimeout);
    EXPECT_TRUE(options.validityCheck);
}

// Options switched on one by one are switched off by turning the mode off.
TEST_F(TransportTest, PlaylistModeOffClearsBothOptions)
{
    transport.toggle(Option::PlaylistMode);
    transport.toggle(Option::NextSongWhenNotFound);
    transport.toggle(Option::NextSongWhenNotFound);
    transport.toggle(Option::PlaylistMode);
    EXPECT_FALSE(options.playlistMode);
    EXPECT_FALSE(options.nextSongWhenNotFound);
    EXPECT_FALSE(options.nextSongAtListEnd);

    options.nextSongWhenNotFound = true;
    options.nextSongAtListEnd = true;
    transport.toggle(Option::PlaylistMode);
    transport.toggle(Option::PlaylistMode);
    EXPECT_FALSE(options.nextSongWhenNotFound);
    EXPECT_FALSE(options.nextSongAtListEnd);
}

TEST_F(TransportTest, RepeatTurnsRedAndCheckedThenBack)
{
    transport.toggleRepeat();
    EXPECT_TRUE(options.repeatSong);

    transport.toggleRepeat();
    EXPECT_FALSE(options.repeatSong);
    EXPECT_EQ(notifications, 2);
    EXPECT_TRUE(player.calls.isEmpty());
}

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

// Every handler that calls the player hands its failure to the error report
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
    EXPECT_EQ(panel.songLabel(), QStringLiteral("正在缓冲,请稍等"));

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

TEST_F(TransportTest, MediaErrorPressesTheAddressSwitch)
{
    player.raiseMediaError();
    EXPECT_EQ(switches, 1);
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
