/*
 * Drives a Supervisor against a fake player, with the real panel, candidate list, playlist and
 * options around it. A test sets the player's state, position, length and status text, calls
 * tick() by hand, and then reads what was written to the panel, the lists and the wait counter.
 * The two signals that ask for another address or another song are counted, and hooks can run
 * inside them to check the order of steps within a tick. The wait counter lives in PlaybackAttempt
 * and carries over from tick to tick, so tests set it to a known value where it matters. One test
 * lets the timer do the ticking, and the last one checks the conversion of seconds on its own.
 */
#include "playback/supervisor.h"

#include "core/mainpanel.h"
#include "core/options.h"
#include "fakes/fakeplayer.h"
#include "playlist/playlistmodel.h"
#include "search/candidatelist.h"
#include "search/playbackattempt.h"
#include "support/loopbackserver.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// A player whose duration() fails while the rest of it works, as when the
// current medium has gone missing half way through a tick.
class LosingMediaPlayer : public FakePlayer
{
public:
    using FakePlayer::FakePlayer;
    // Off by default, so the fixture can load a candidate normally and a test can make the medium
    // vanish afterwards.
    bool loseMedium = false;
    double duration() const override
    {
        if (loseMedium)
            throw HostedError("没有当前媒体");
        return FakePlayer::duration();
    }
};

// Each test starts with the first of two candidates already handed to the player, the connection
// limit switched on, the buffering limit untouched, and an empty record of player calls.
class SupervisorTest : public ::testing::Test
{
protected:
    // The list must be filled before the attempt starts, since playCandidate() takes its title and
    // address from there. Row 1 is the one loaded, which is why later tests expect "月亮代表我的心" and
    // yue.mp3 without loading anything themselves.
    SupervisorTest()
    {
        candidates.setRows(3);
        candidates.setCell(1, 0, QStringLiteral("月亮代表我的心"));
        candidates.setCell(1, 1, QStringLiteral("http://h/m/yue.mp3"));
        candidates.setCell(2, 0, QStringLiteral("甜蜜蜜"));
        candidates.setCell(2, 1, QStringLiteral("mms://h/tian.wma"));
        options.set(Options::ConnectTimeout, true);
        // The count and the reason are stored before the hook runs, so they are right even if the
        // hook throws or looks at them.
        QObject::connect(&supervisor, &Supervisor::addressSwitchWanted,
                         [this](const QString &reason) {
            ++switches;
            reasons << reason;
            if (onSwitch)
                onSwitch();
        });
        QObject::connect(&supervisor, &Supervisor::nextSongWanted, [this] {
            ++nextSongs;
            if (onNextSong)
                onNextSong();
        });
        attempt.startUp();
        attempt.playCandidate();
        // Loading the candidate may leave entries in the record. Clearing it means that a later
        // comparison with calls sees just what the supervisor caused.
        player.calls.clear();
    }

    // Row 2 of the candidates is picked, handed to the player and loaded.
    void playSecondCandidate()
    {
        attempt.pickRow(2);
        attempt.playCandidate();
        player.state = MediaPlayer::Playing;
        player.calls.clear();
    }

    // Brings the shared counter to exactly n, whatever it held before, through the same two calls
    // that clear it and count it up.
    void waitTicks(int n)
    {
        attempt.clearWaitTicks();
        for (int i = 0; i < n; ++i)
            attempt.countWaitTick();
    }

    // Ticks directly and without the timer, so that a limit can be checked to the exact tick.
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            supervisor.tick();
    }

    // Writes titles only, so an address remembered earlier can survive in a row. A list holding
    // one empty title gives a single blank row, which the tests below use as the empty playlist.
    void fillPlaylist(const QStringList &titles)
    {
        playlist.setRows(int(titles.size()));
        for (int r = 0; r < titles.size(); ++r)
            playlist.setCell(r, PlaylistModel::Title, titles[r]);
    }

    QStringList rememberedAddresses() const
    {
        QStringList out;
        for (int r = 0; r < playlist.rows(); ++r)
            out << playlist.address(r);
        return out;
    }

    // Members are built in the order they are declared and destroyed in reverse. The attempt needs
    // the candidates and the player, and the supervisor needs five of the members above it, so it
    // has to stay last.
    LosingMediaPlayer player;
    MainPanel panel;
    CandidateList candidates;
    PlaybackAttempt attempt{candidates, player};
    PlaylistModel playlist;
    Options options;
    int switches = 0;
    QStringList reasons; // of the switches, in order
    int nextSongs = 0;
    // Run inside the presses, before the tick's remaining steps.
    std::function<void()> onSwitch;
    std::function<void()> onNextSong;
    Supervisor supervisor{player, attempt, panel, playlist, options};
};

// The title and the tray hint take what the status line held before the tick. "edtstate" is the
// panel's starting status text, so it shows up in the title first, and the song's name follows one
// tick later.
TEST_F(SupervisorTest, PlayingShowsTimeStateAndStatusWithTitleOneTickBehind)
{
    player.state = MediaPlayer::Playing;
    player.statusText = QStringLiteral("正在播放");
    player.position = 72.9;
    player.length = 200;
    waitTicks(17);

    supervisor.tick();
    // A playing tick clears the 17 waits, so the next connection starts counting from zero.
    EXPECT_EQ(attempt.waitTicks(), 0);
    // 72.9 s is cut to 72, shown as 01:12, and 200 s is shown as 03:20. The position bar below
    // gets the same 72.
    EXPECT_EQ(panel.timeText(), QStringLiteral("01:12/03:20"));
    EXPECT_EQ(panel.playStateText(), QStringLiteral("正在播放"));
    EXPECT_EQ(panel.statusLine(), QStringLiteral("月亮代表我的心.mp3"));
    EXPECT_EQ(panel.applicationTitle(), QStringLiteral("edtstate"));
    EXPECT_EQ(panel.trayHint(), QStringLiteral("Tunvale edtstate"));
    EXPECT_EQ(panel.position(), 72);
    EXPECT_TRUE(player.calls.isEmpty());

    // The second candidate plays: the status line follows at once, the title a tick later.
    playSecondCandidate();
    supervisor.tick();
    EXPECT_EQ(panel.statusLine(), QStringLiteral("甜蜜蜜.wma"));
    EXPECT_EQ(panel.applicationTitle(), QStringLiteral("月亮代表我的心.mp3"));
    EXPECT_EQ(panel.trayHint(), QStringLiteral("Tunvale 月亮代表我的心.mp3"));
    supervisor.tick();
    EXPECT_EQ(panel.applicationTitle(), QStringLiteral("甜蜜蜜.wma"));
}

// The candidate that plays reads "正在播放"; the one that played before it, "已播放".
TEST_F(SupervisorTest, PlayingMarksTheCurrentCandidate)
{
    player.state = MediaPlayer::Playing;
    player.length = 200;
    supervisor.tick();
    EXPECT_EQ(candidates.status(1), QStringLiteral("正在播放"));
    EXPECT_EQ(candidates.status(2), QString());

    playSecondCandidate();
    supervisor.tick();
    EXPECT_EQ(candidates.status(1), QStringLiteral("已播放"));
    EXPECT_EQ(candidates.status(2), QStringLiteral("正在播放"));

    // Connecting writes nothing into the list.
    player.state = MediaPlayer::Transitioning;
    // Picking row 1 makes it the current candidate again, yet its mark stays "已播放" because marks
    // change while playing, not while connecting.
    attempt.pickRow(1);
    ticks(3);
    EXPECT_EQ(candidates.status(1), QStringLiteral("已播放"));
}

TEST_F(SupervisorTest, PlayingStateTextReplacesTrailingDownload)
{
    // A "下载" at the very end is replaced, and just once: "下载下载" keeps its first half. "下载中" has it
    // at the front and stays. "下" and the empty text are shorter than the ending and must come
    // through unharmed.
    const struct { const char *status; const char *shown; } cases[] = {
        {"正在下载", "正在载入"}, {"下载", "载入"},       {"下载下载", "下载载入"},
        {"下载中", "下载中"},     {"下", "下"},           {"", ""},
        {"正在播放", "正在播放"},
    };
    player.state = MediaPlayer::Playing;
    player.length = 100;
    for (const auto &c : cases) {
        player.statusText = QString::fromUtf8(c.status);
        supervisor.tick();
        EXPECT_EQ(panel.playStateText(), QString::fromUtf8(c.shown)) << c.status;
    }
}

// An address without an extension (or with a ":" after its last ".") adds nothing.
TEST_F(SupervisorTest, StatusLineTakesTheUrlExtensionRule)
{
    player.state = MediaPlayer::Playing;
    player.length = 100;
    // The extension is everything from the last "." onwards, with no regard to slashes, so
    // "dir.d/stream" yields ".d/stream". In "a.b:c" the colon after the last dot rejects it.
    const struct { const char *url; const char *status; } cases[] = {
        {"http://h/m/yue.MP3", "月亮代表我的心.MP3"},
        {"http://h/dir.d/stream", "月亮代表我的心.d/stream"},
        {"http://h/a.b:c", "月亮代表我的心"},
        {"http://h/live", "月亮代表我的心"},
    };
    for (const auto &c : cases) {
        attempt.playOne(QStringLiteral("月亮代表我的心"), QString::fromUtf8(c.url),
                        PlaybackAttempt::Source::Search);
        player.state = MediaPlayer::Playing; // loaded
        supervisor.tick();
        EXPECT_EQ(panel.statusLine(), QString::fromUtf8(c.status)) << c.url;
    }
}

// The player's end of the medium ends a song (below); the position ends one
// only past the whole length, and never a medium of unknown length.
TEST_F(SupervisorTest, EndOfSong)
{
    // A position of 200.5 in a length of 200 ends the song, while exactly 200 does not. Length 0
    // stands for unknown, so even 3600 s ends nothing. With repeat the song restarts even over an
    // empty playlist. Without repeat an empty playlist means no stop, no next song and no
    // remembered address.
    const struct {
        const char *name;
        bool repeat;
        QStringList playlist;
        double position, length;
        QStringList calls;
        int nextSongs;
        bool remembered; // the address is written into the playing row
    } cases[] = {
        {"repeat, past the length", true, {"a", "b"}, 200.5, 200, {"stop", "play"}, 0, true},
        {"repeat, the last second plays", true, {"a"}, 199.9, 200, {}, 0, true},
        {"repeat, empty playlist", true, {""}, 200.5, 200, {"stop", "play"}, 0, true},
        {"repeat, unknown length", true, {"a"}, 0, 0, {}, 0, true},
        {"next, past the length", false, {"a", "b"}, 200.5, 200, {"stop"}, 1, true},
        {"next, at the length", false, {"a", "b"}, 200, 200, {}, 0, true},
        {"next, unknown length", false, {"a", "b"}, 0, 0, {}, 0, true},
        {"next, an hour into a stream", false, {"a", "b"}, 3600, 0, {}, 0, true},
        {"next, not ended", false, {"a", "b"}, 10, 200, {}, 0, true},
        {"next, empty playlist", false, {""}, 200.5, 200, {}, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        options.set(Options::RepeatSong, c.repeat);
        fillPlaylist(c.playlist);
        playlist.setPlayingRow(0);
        // The cases share one fixture and fillPlaylist() leaves addresses alone, so without this
        // an address from the case before would satisfy the check.
        playlist.setCell(0, PlaylistModel::Address, QString());
        player.state = MediaPlayer::Playing;
        player.position = c.position;
        player.length = c.length;
        player.calls.clear();
        nextSongs = 0;

        supervisor.tick();
        EXPECT_EQ(player.calls, c.calls);
        EXPECT_EQ(nextSongs, c.nextSongs);
        EXPECT_EQ(playlist.address(0), c.remembered ? player.url() : QString());
    }
}

// The player's own end of the medium ends the song although the position
// never reached the length the player reported (a misjudged VBR length, a
// medium cut short in transit): repeat plays it again, a playlist moves on.
// Either way the candidate that played reads "已播放" (until it plays again).
TEST_F(SupervisorTest, ThePlayersEndOfMediumEndsTheSong)
{
    // Position 190 lies well below the reported 400, so the position rule cannot end the song
    // here. Whatever happens must come from the player's own signal.
    const struct {
        const char *name;
        bool repeat;
        QStringList playlist;
        QStringList calls;
        int nextSongs;
    } cases[] = {
        {"repeat", true, {"a"}, {"stop", "play"}, 0},
        {"next", false, {"a", "b"}, {"stop"}, 1},
        {"empty playlist", false, {""}, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        options.set(Options::RepeatSong, c.repeat);
        fillPlaylist(c.playlist);
        playlist.setPlayingRow(0);
        player.state = MediaPlayer::Playing;
        player.length = 400; // twice the real length
        player.position = 190;
        // This tick marks the candidate as playing, so that the change to "已播放" afterwards can be
        // seen.
        supervisor.tick();
        EXPECT_EQ(candidates.status(1), QStringLiteral("正在播放"));
        player.calls.clear();
        nextSongs = 0;

        // No tick follows, so the supervisor has to react to the end of the medium at once.
        player.finishMedium();
        EXPECT_EQ(player.calls, c.calls);
        EXPECT_EQ(nextSongs, c.nextSongs);
        EXPECT_EQ(candidates.status(1), QStringLiteral("已播放"));
    }
}

// The address is written after the next-song action has run, into the row it
// chose and with the address it loaded.
TEST_F(SupervisorTest, RemembersTheAddressOfTheRowPlayingAfterNextSong)
{
    fillPlaylist({"a", "b", "c"});
    playlist.setPlayingRow(0);
    // Stands in for the real next-song action: it moves the playing row and loads another address
    // while the tick is still under way.
    onNextSong = [this] {
        playlist.setPlayingRow(1);
        player.setUrl(QStringLiteral("http://h/b.mp3"));
    };
    player.state = MediaPlayer::Playing;
    player.position = 200.2;
    player.length = 200;

    supervisor.tick();
    EXPECT_EQ(nextSongs, 1);
    // Had the address been written before the signal, row 0 would now hold yue.mp3.
    EXPECT_EQ(rememberedAddresses(), QStringList({"", "http://h/b.mp3", ""}));
}

TEST_F(SupervisorTest, RemembersTheAddressOnlyForAPlaylistSong)
{
    fillPlaylist({"a", "b", "c"});
    player.state = MediaPlayer::Playing;
    player.length = 200;

    // Row -1 means that no playlist song is playing, so three playing ticks write no address. Once
    // row 2 is set, one tick stores the address the fixture loaded.
    playlist.setPlayingRow(-1);
    ticks(3);
    EXPECT_EQ(rememberedAddresses(), QStringList({"", "", ""}));

    playlist.setPlayingRow(2);
    supervisor.tick();
    EXPECT_EQ(rememberedAddresses(), QStringList({"", "", "http://h/m/yue.mp3"}));
}

// A music source's song plays through a fresh address with a credential; the
// playing row keeps the source's remembered form, never that address.
TEST_F(SupervisorTest, RemembersASourcesFormNotTheAddressWithItsCredential)
{
    const QString remembered = QStringLiteral("http://music.example/rest/stream.view?id=7");
    // Only the remembered form resolves. Any other address gets an empty answer.
    attempt.setAddressResolver([&](const QString &address) {
        return address == remembered ? address + QStringLiteral("&u=a&t=token&s=salt") : QString();
    });
    fillPlaylist({"a"});
    playlist.setPlayingRow(0);
    attempt.playOne(QStringLiteral("a"), remembered, PlaybackAttempt::Source::Playlist);
    // Makes sure the player really received the longer address. Otherwise the last check would
    // pass without proving anything.
    EXPECT_EQ(player.url(), remembered + QStringLiteral("&u=a&t=token&s=salt"));
    player.state = MediaPlayer::Playing;
    player.length = 200;
    supervisor.tick();
    EXPECT_EQ(rememberedAddresses(), QStringList{remembered});
}

TEST_F(SupervisorTest, ConnectionLimitPressesTheSwitchOnTick50)
{
    player.state = MediaPlayer::Transitioning;
    // Each connecting tick counts first and then shows the count, so 49 ticks read 49/50 and the
    // limit is still one away.
    ticks(49);
    EXPECT_EQ(switches, 0);
    EXPECT_EQ(attempt.waitTicks(), 49);
    EXPECT_EQ(panel.playStateText(), QStringLiteral("连接49/50"));

    supervisor.tick();
    EXPECT_EQ(switches, 1);
    EXPECT_EQ(reasons, QStringList({"连接超时"}));
    EXPECT_EQ(attempt.waitTicks(), 0);
    // The label keeps the 50 that was reached although the counter is already back at 0 for the
    // next address.
    EXPECT_EQ(panel.playStateText(), QStringLiteral("连接50/50"));
    // Closing is left to the switch.
    EXPECT_TRUE(player.calls.isEmpty());
}

TEST_F(SupervisorTest, NoConnectionLimitWithoutTheOption)
{
    options.set(Options::ConnectTimeout, false);
    player.state = MediaPlayer::Transitioning;
    player.statusText = QStringLiteral("正在连接");
    // Four times the limit of 50. With the option off nothing is counted, and the label shows the
    // player's own text.
    ticks(200);
    EXPECT_EQ(switches, 0);
    EXPECT_EQ(attempt.waitTicks(), 0);
    EXPECT_EQ(panel.playStateText(), QStringLiteral("正在连接"));
}

// Connecting and buffering share one counter: the buffering limit counts on
// from where connecting left it.
TEST_F(SupervisorTest, BufferingLimitCountsOnFromConnecting)
{
    options.set(Options::BufferTimeout, true);
    player.statusText = QStringLiteral("缓冲 40%");
    player.state = MediaPlayer::Transitioning;
    ticks(20);
    EXPECT_EQ(panel.playStateText(), QStringLiteral("连接20/50"));

    player.state = MediaPlayer::Buffering;
    supervisor.tick();
    // Buffering writes its label before it counts, so the label says 20 while the counter is
    // already at 21.
    EXPECT_EQ(panel.playStateText(), QStringLiteral("连接20/300 缓冲 40%"));
    EXPECT_EQ(attempt.waitTicks(), 21);

    QStringList callsAtSwitch;
    // Copies the record at the moment of the signal, which proves that the close came first and
    // not merely that both happened.
    onSwitch = [&] { callsAtSwitch = player.calls; };
    // 21 + 279 = 300 reaches the limit without pressing the switch. The next tick finds 300 and
    // acts, unlike connecting, which acts on the very tick that reaches its 50.
    ticks(279);
    EXPECT_EQ(attempt.waitTicks(), 300);
    EXPECT_EQ(switches, 0);
    EXPECT_TRUE(player.calls.isEmpty());

    supervisor.tick();
    EXPECT_EQ(switches, 1);
    EXPECT_EQ(callsAtSwitch, QStringList({"close"})); // closed before the switch
    EXPECT_EQ(reasons, QStringList({"缓冲超时"}));
    EXPECT_EQ(attempt.waitTicks(), 0);
    EXPECT_EQ(panel.playStateText(), QStringLiteral("连接300/300 缓冲 40%"));
}

TEST_F(SupervisorTest, BufferingNeedsBothTimeOuts)
{
    const struct { bool connect, buffer; } cases[] = {{true, false}, {false, true}};
    player.state = MediaPlayer::Buffering;
    player.statusText = QStringLiteral("缓冲 10%");
    for (const auto &c : cases) {
        options.set(Options::ConnectTimeout, c.connect);
        options.set(Options::BufferTimeout, c.buffer);
        // Starting at 5 rather than 0 shows that these ticks neither count nor clear. The 400
        // ticks would be well past the limit of 300.
        waitTicks(5);
        ticks(400);
        EXPECT_EQ(switches, 0);
        EXPECT_EQ(attempt.waitTicks(), 5);
        EXPECT_TRUE(player.calls.isEmpty());
        EXPECT_EQ(panel.playStateText(), QStringLiteral("缓冲 10%"));
    }
}

TEST_F(SupervisorTest, ReadyAfterTryingPressesTheSwitchEveryTick)
{
    player.state = MediaPlayer::Ready;
    player.statusText = QStringLiteral("播放失败：连接被拒绝");
    waitTicks(1);
    ticks(3);
    EXPECT_EQ(switches, 0);

    // Two waits are enough to treat Ready as a failed attempt, and one is not. The counter is left
    // at 2 instead of being cleared, so the switch is pressed again on each tick for as long as
    // the state lasts. The reason passed on is the player's status text.
    waitTicks(2);
    ticks(3);
    EXPECT_EQ(switches, 3);
    EXPECT_EQ(reasons.value(0), QStringLiteral("播放失败：连接被拒绝"));
    EXPECT_EQ(attempt.waitTicks(), 2);
}

// Outside the playing state the time, status line, title, hint and bar stay.
TEST_F(SupervisorTest, OtherStatesOnlyWriteThePlayStateLabel)
{
    // Stopped and Paused have fixed labels and ignore the player's text. Undefined, and a number
    // with no state of its own such as 7, show that text instead.
    const struct { int state; const char *label; } cases[] = {
        {MediaPlayer::Stopped, "停止"},
        {MediaPlayer::Paused, "暂停"},
        {MediaPlayer::Undefined, "播放器说明"},
        {7, "播放器说明"},
    };
    player.statusText = QStringLiteral("播放器说明");
    // The status line and the bar get values that no tick would produce here, so that a stray
    // write would be noticed.
    panel.setStatusLine(QStringLiteral("正在缓冲,请稍等"));
    panel.setPosition(33);
    for (const auto &c : cases) {
        player.state = c.state;
        supervisor.tick();
        EXPECT_EQ(panel.playStateText(), QString::fromUtf8(c.label)) << c.state;
        EXPECT_EQ(panel.timeText(), QStringLiteral("当前/总长       "));
        EXPECT_EQ(panel.statusLine(), QStringLiteral("正在缓冲,请稍等"));
        EXPECT_EQ(panel.applicationTitle(), QStringLiteral("Tunvale"));
        EXPECT_EQ(panel.trayHint(), QStringLiteral("Tunvale"));
        EXPECT_EQ(panel.position(), 33);
    }
}

TEST_F(SupervisorTest, EmptyUrlKeepsThePlayStateLabel)
{
    player.setUrl(QString());
    player.statusText = QStringLiteral("播放器说明");
    panel.setPlayStateText(QStringLiteral("旧文字"));
    // With the limit off, connecting and buffering would show the player's text as well. That the
    // old label survives in all four states is therefore due to the empty address.
    options.set(Options::ConnectTimeout, false);
    for (int s : {int(MediaPlayer::Undefined), int(MediaPlayer::Ready),
                  int(MediaPlayer::Transitioning), int(MediaPlayer::Buffering)}) {
        player.state = s;
        supervisor.tick();
        EXPECT_EQ(panel.playStateText(), QStringLiteral("旧文字")) << s;
    }
}

TEST_F(SupervisorTest, UnavailablePlayerEndsTheTickSilently)
{
    player.state = MediaPlayer::Playing;
    player.available = false;
    waitTicks(9);
    EXPECT_NO_THROW(ticks(3));
    // A normal playing tick would have cleared the counter. The 9 shows that the tick ended before
    // its first write, and the panel still has its starting texts.
    EXPECT_EQ(attempt.waitTicks(), 9);
    EXPECT_EQ(panel.playStateText(), QStringLiteral("状态  "));
    EXPECT_EQ(panel.statusLine(), QStringLiteral("edtstate"));
}

// A failure half way keeps what the tick wrote before it and skips the rest.
TEST_F(SupervisorTest, FailureHalfWayEndsTheTickKeepingEarlierWrites)
{
    fillPlaylist({"a", "b"});
    playlist.setPlayingRow(0);
    player.state = MediaPlayer::Playing;
    player.position = 5;
    // duration() throws from here on, which splits the tick: the counter, the status line and the
    // bar are handled before it is read, while the end-of-song check and the remembered address
    // come after.
    player.loseMedium = true;
    waitTicks(9);

    EXPECT_NO_THROW(supervisor.tick());
    EXPECT_EQ(attempt.waitTicks(), 0);
    EXPECT_EQ(panel.statusLine(), QStringLiteral("月亮代表我的心.mp3"));
    EXPECT_EQ(panel.position(), 5);
    EXPECT_TRUE(player.calls.isEmpty());
    EXPECT_EQ(nextSongs, 0);
    EXPECT_EQ(playlist.address(0), QString());
}

TEST_F(SupervisorTest, FailingNextSongEndsTheTickSilently)
{
    fillPlaylist({"a", "b"});
    playlist.setPlayingRow(0);
    // The handler runs inside the tick, so its exception travels back through the signal, and
    // tick() must not let it out.
    onNextSong = [] { throw HostedError("失败"); };
    player.state = MediaPlayer::Playing;
    player.position = 300;
    player.length = 200;
    EXPECT_NO_THROW(supervisor.tick());
    EXPECT_EQ(nextSongs, 1);
    // Remembering the address comes after the signal, so the failure skips it. The press itself
    // was counted before the hook threw.
    EXPECT_EQ(playlist.address(0), QString());
}

TEST_F(SupervisorTest, StartTicksOnTheTimer)
{
    // Connecting with the limit on counts every tick, which makes the timer visible from outside.
    // Waiting for two shows that it fires repeatedly.
    player.state = MediaPlayer::Transitioning;
    supervisor.start();
    EXPECT_TRUE(waitUntil([this] { return attempt.waitTicks() >= 2; }, 5000));
}

} // namespace

// Cutting toward zero differs from rounding down below zero: -3.7 gives -3 and -0.5 gives 0.
// Converting a double outside the range of int is undefined in C++, so such values are pinned to
// the nearest end, and NaN, which has no nearest end, becomes 0.
TEST(WholeSeconds, TruncatesTowardZeroAndPinsNonsense)
{
    EXPECT_EQ(wholeSeconds(12.99), 12);
    EXPECT_EQ(wholeSeconds(-0.5), 0);
    EXPECT_EQ(wholeSeconds(-3.7), -3);
    EXPECT_EQ(wholeSeconds(1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(wholeSeconds(-1e300), std::numeric_limits<int>::min());
    EXPECT_EQ(wholeSeconds(std::numeric_limits<double>::quiet_NaN()), 0);
}
