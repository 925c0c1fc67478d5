#include "core/text.h"
#include "fakes/fakepageloader.h"
#include "fakes/fakeplayer.h"
#include "fakes/fakeuserdialogs.h"
#include "lyrics/desktoplyric.h"
#include "lyrics/desktoplyriclook.h"
#include "lyrics/lyricactions.h"
#include "search/candidatelist.h"
#include "search/playbackattempt.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Shown = DesktopLyricLines::Shown;

// The desktop lyric over the lyric window's actions, a fake loader and a
// fake player whose events the test raises.
struct DesktopRig
{
    FakePageLoader loader;
    FakePlayer player;
    FakeUserDialogs dialogs;
    CandidateList candidates;
    PlaybackAttempt attempt{candidates, player};
    LyricActions actions{loader, player, attempt, dialogs};
    DesktopLyric lyric{actions, attempt, player};

    DesktopRig() { actions.setSiteHost(QStringLiteral("127.0.0.1:9")); }

    // A new song starts playing (a new request) and the position is 0.
    void play(const QString &title, const QString &address)
    {
        attempt.playOne(title, address, PlaybackAttempt::Source::History);
        player.state = MediaPlayer::Playing;
        player.raiseMediaChange();
    }
    void at(double seconds)
    {
        player.raisePositionChange(player.position, seconds);
        player.position = seconds;
    }
    void lyricPage(const QByteArray &page)
    {
        actions.search(QStringLiteral("x"));
        ASSERT_TRUE(loader.complete(page));
    }
};

// Three lines close together, then one after a long interlude, then the last.
const QByteArray TimedPage = "<P><FONT size=+1>Song</FONT><BR>[ti:Song]<BR>[00:00.50]one<BR>"
                             "[00:02.00]two<BR>[00:03.50]three<BR>[00:20.00]four<BR></P>";
const QString SongA = QStringLiteral("http://127.0.0.1:9/a.mp3");
const QString SongB = QStringLiteral("http://127.0.0.1:9/b.mp3");

::testing::AssertionResult near(const Shown &got, const Shown &want)
{
    if (got.current == want.current && got.next == want.next
        && std::abs(got.fill - want.fill) < 0.001)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got [" << got.current.toStdString() << " | " << got.next.toStdString() << " | "
           << got.fill << "], want [" << want.current.toStdString() << " | "
           << want.next.toStdString() << " | " << want.fill << "]";
}

} // namespace

// The fill of the line being sung follows the position events, one after the
// other as the player raises them; a seek backwards and a pause included.
TEST(DesktopLyric, KaraokeFillFollowsThePlayersPositions)
{
    DesktopRig rig;
    rig.play(QStringLiteral("晨光"), SongA);
    rig.lyricPage(TimedPage);
    const struct { const char *what; double at; Shown shown; } steps[] = {
        {"before the first line", 0.2, {"晨光", "one", 0}},
        {"first line starts", 0.5, {"one", "two", 0}},
        {"inside a line", 1.0, {"one", "two", 1.0 / 3}},
        {"inside the next", 2.75, {"two", "three", 0.5}},
        {"long line, half way", 7.5, {"three", "four", 0.5}},
        {"between lines: sung through, waiting", 15.0, {"three", "four", 1}},
        {"the last line", 22.5, {"four", "", 0.5}},
        {"after the last", 60.0, {"four", "", 1}},
        {"a seek backwards", 1.25, {"one", "two", 0.5}},
    };
    for (const auto &step : steps) {
        rig.at(step.at);
        EXPECT_TRUE(near(rig.lyric.shown(), step.shown)) << step.what;
    }

    // A pause raises no position: the line stays as it was sung so far, and
    // the fill goes on from there when the song does.
    QSignalSpy changes(&rig.lyric, &DesktopLyric::changed);
    rig.player.pause();
    EXPECT_TRUE(near(rig.lyric.shown(), {"one", "two", 0.5}));
    EXPECT_EQ(changes.count(), 0);
    rig.player.play();
    rig.at(1.75);
    EXPECT_TRUE(near(rig.lyric.shown(), {"one", "two", 5.0 / 6}));

    // The same medium opened again starts from the title.
    rig.player.raiseMediaChange();
    EXPECT_TRUE(near(rig.lyric.shown(), {"晨光", "one", 0}));
}

// "下一篇歌词" changes the desktop lyric with the window's list.
TEST(DesktopLyric, NextLyricIsFollowed)
{
    DesktopRig rig;
    rig.play(QStringLiteral("晨光"), SongA);
    rig.lyricPage("<P><FONT size=+1>A</FONT><BR>[00:01.00]first<BR></P>"
                  "<P><FONT size=+1>B</FONT><BR>[00:01.00]second<BR></P>");
    rig.at(1.5);
    EXPECT_EQ(rig.lyric.shown().current, QStringLiteral("first"));
    rig.actions.nextLyric();
    EXPECT_EQ(rig.lyric.shown().current, QStringLiteral("second"));
    rig.actions.nextLyric(); // none left: the not-found message is no lyric
    EXPECT_TRUE(near(rig.lyric.shown(), {"晨光", "", 0}));
}

// Untimed lines come one at a time after the title: over the song's length
// when it is known, at a fixed pace when not. Blank lines are skipped.
TEST(DesktopLyric, UntimedLinesOneAtATime)
{
    const QByteArray page = "<P><FONT size=+1>Song</FONT><BR>a<BR> <BR>b<BR></P>";
    const struct { double length; double at; Shown shown; } cases[] = {
        {0, 0, {"晨光", "Song", 1}},
        {0, 4.5, {"Song", "a", 1}},
        {0, 8.0, {"a", "b", 1}},
        {0, 500, {"b", "", 1}},
        {200, 49, {"晨光", "Song", 1}},
        {200, 51, {"Song", "a", 1}},
        {200, 199, {"b", "", 1}},
    };
    for (const auto &c : cases) {
        DesktopRig rig;
        rig.play(QStringLiteral("晨光"), SongA);
        rig.player.length = c.length;
        rig.lyricPage(page);
        rig.at(c.at);
        EXPECT_TRUE(near(rig.lyric.shown(), c.shown)) << c.length << " " << c.at;
    }
}

// Without lyrics of its own a song shows its title: while searching, when
// none is found, and when the next song starts after one that had lyrics.
TEST(DesktopLyric, TitleWithoutLyricsNeverStaleLines)
{
    DesktopRig rig;
    EXPECT_TRUE(near(rig.lyric.shown(), {"Tunvale", "", 0}));
    rig.play(QStringLiteral("晨光"), SongA);
    EXPECT_TRUE(near(rig.lyric.shown(), {"晨光", "", 0}));
    rig.actions.search(QStringLiteral("晨光"));
    EXPECT_TRUE(near(rig.lyric.shown(), {"晨光", "", 0})) << "searching";
    ASSERT_TRUE(rig.loader.complete("<P>nothing</P>"));
    EXPECT_TRUE(near(rig.lyric.shown(), {"晨光", "", 0})) << "not found";

    rig.lyricPage(TimedPage);
    rig.at(1.0);
    EXPECT_EQ(rig.lyric.shown().current, QStringLiteral("one"));
    rig.play(QString(), SongB);
    EXPECT_TRUE(near(rig.lyric.shown(), {"b.mp3", "", 0}));
    rig.at(1.0);
    EXPECT_TRUE(near(rig.lyric.shown(), {"b.mp3", "", 0}));
}

// Shown, the desktop lyric searches for each song whose lyrics nobody asked
// for, once per song, with its title (a file's name without its extension);
// a search from the lyric window for the song comes first.
TEST(DesktopLyric, AsksForTheLyricWhenTheWindowDidNot)
{
    DesktopRig rig;
    rig.play(QStringLiteral("晨光"), SongA);
    EXPECT_TRUE(rig.loader.navigations.isEmpty()) << "hidden: asks nothing";
    rig.lyric.setAsking(true);
    ASSERT_EQ(rig.loader.navigations.size(), 1);
    EXPECT_EQ(rig.loader.navigations.last(), rig.actions.searchAddress(QStringLiteral("晨光")));
    ASSERT_TRUE(rig.loader.complete(TimedPage));
    rig.at(1.0);
    EXPECT_EQ(rig.lyric.shown().current, QStringLiteral("one"));

    rig.lyric.setAsking(false);
    rig.lyric.setAsking(true);
    EXPECT_EQ(rig.loader.navigations.size(), 1) << "the song has its lyrics";

    rig.play(QString(), QStringLiteral("file:///music/%E5%B0%8F%E8%B0%83.mp3"));
    ASSERT_EQ(rig.loader.navigations.size(), 2);
    EXPECT_EQ(rig.loader.navigations.last(), rig.actions.searchAddress(QStringLiteral("小调")));
    ASSERT_TRUE(rig.loader.complete("<P>nothing</P>"));
    rig.player.raiseMediaChange(); // the same song again: not asked twice
    EXPECT_EQ(rig.loader.navigations.size(), 2);

    // The lyric window searched for the song while the desktop lyric was
    // hidden: shown again, it asks nothing more.
    rig.lyric.setAsking(false);
    rig.play(QStringLiteral("其他"), SongB);
    rig.actions.search(QStringLiteral("typed"));
    rig.lyric.setAsking(true);
    EXPECT_EQ(rig.loader.navigations.size(), 3);
    EXPECT_TRUE(rig.loader.navigations.last().contains(QStringLiteral("word=typed")));
}

// A kept place is brought back onto the screen: a smaller screen, a place
// outside it, one wider than it; a null place gets the default one.
TEST(DesktopLyricLook, PlaceIsClampedToTheScreen)
{
    const int h = DesktopLyricLook::heightFor(30);
    const QRect screen(0, 0, 800, 600);
    const struct { QRect place; QRect placed; } cases[] = {
        {QRect(100, 100, 500, h), QRect(100, 100, 500, h)},
        {QRect(1200, 700, 500, h), QRect(300, 600 - h, 500, h)},
        {QRect(-50, -20, 500, h), QRect(0, 0, 500, h)},
        {QRect(10, 10, 2000, h), QRect(0, 10, 800, h)},
        {QRect(10, 10, 50, 999), QRect(10, 10, DesktopLyricLook::MinWidth, h)},
        {QRect(), QRect(160, 600 - h - 60, 480, h)},
    };
    for (const auto &c : cases) {
        DesktopLyricLook look;
        look.place = c.place;
        EXPECT_EQ(look.placeOn(screen), c.placed) << c.place.x() << "," << c.place.y();
    }
    DesktopLyricLook wild;
    wild.fontSize = 9999;
    wild.preset = 7;
    EXPECT_EQ(wild.bounded().fontSize, DesktopLyricLook::MaxFontSize);
    EXPECT_EQ(wild.bounded().preset, DesktopLyricLook::Lime);
}
