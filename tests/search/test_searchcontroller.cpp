#include "core/errorsink.h"
#include "core/mainpanel.h"
#include "core/options.h"
#include "core/text.h"
#include "fakes/fakehostlookup.h"
#include "fakes/fakepageloader.h"
#include "fakes/fakeplayer.h"
#include "fakes/fakeshellopener.h"
#include "playlist/playlistmodel.h"
#include "search/candidatelist.h"
#include "search/playbackattempt.h"
#include "search/searchcontroller.h"
#include "support/resultpage.h"

#include <gtest/gtest.h>

namespace {

struct Road : ::testing::Test
{
    MainPanel panel;
    Options options;
    CandidateList candidates;
    PlaylistModel playlist;
    FakePlayer player;
    FakePageLoader loader;
    FakeHostLookup lookup;
    FakeShellOpener shell;
    ErrorSink errors;
    PlaybackAttempt attempt{candidates, player};
    SearchController search{attempt, panel,  options, candidates, player,
                            loader,  lookup, shell,   errors};
    int nextSongs = 0;
    int candidateWindowShown = 0;

    void SetUp() override
    {
        search.setMusicType(QStringLiteral("mp3"));
        attempt.startUp();
        QObject::connect(&search, &SearchController::requestedOutsidePlaylist,
                         [this] { playlist.setPlayingRow(-1); });
        QObject::connect(&search, &SearchController::nextSongWanted, [this] { ++nextSongs; });
        QObject::connect(&search, &SearchController::candidateWindowWanted,
                         [this] { ++candidateWindowShown; });
    }

    void requestAndCapture(const QString &text, const QByteArray &page)
    {
        panel.setRequestText(text);
        search.request();
        loader.complete(page);
    }

    QByteArray threeCandidates()
    {
        return makeResultPage({{"one", "http://dead.example/1.mp3"},
                           {"two", "http://slow.example/2.mp3"},
                           {"three", "http://good.example/3.mp3"}});
    }
};

} // namespace

// Every search, playlist-driven ones too, enters the request history; only
// the newest thousand entries stay.
TEST_F(Road, RequestHistoryKeepsTheNewestThousand)
{
    for (int i = 0; i < MainPanel::RequestHistoryLimit + 5; ++i)
        search.search(QString::number(i));
    const QStringList history = panel.requestHistory();
    ASSERT_EQ(history.size(), MainPanel::RequestHistoryLimit);
    EXPECT_EQ(history.first(), QString::number(MainPanel::RequestHistoryLimit + 4));
    EXPECT_EQ(history.last(), QStringLiteral("5"));
    EXPECT_EQ(panel.requestText(), QString::number(MainPanel::RequestHistoryLimit + 4));
}

TEST_F(Road, RequestBuildsTheSearchAddressAndHistory)
{
    search.setSiteHost(QStringLiteral("site.example:8631"));
    playlist.setPlayingRow(2);
    panel.setRequestHistory({QStringLiteral("older")});
    panel.setRequestText(QStringLiteral("a b&c"));
    search.request();
    ASSERT_EQ(loader.navigations.size(), 1);
    EXPECT_EQ(loader.navigations[0],
              "http://site.example:8631/m?f=ms&tn=baidump3&ct=134217728&lf=&rn=&word="
              "a%20b%26c&lm=-1");
    EXPECT_EQ(playlist.playingRow(), -1);
    EXPECT_EQ(panel.statusLine(), QStringLiteral("请稍后-正在寻找:a b&c"));
    EXPECT_EQ(panel.requestHistory(), (QStringList{"a b&c", "older"}));
    // The reset ran first: the player was closed and the loader stopped.
    EXPECT_EQ(player.calls.first(), "close");
    EXPECT_GE(loader.stops, 1);

    // An empty request is still searched and still enters the history.
    panel.setRequestText(QString());
    search.request();
    EXPECT_TRUE(loader.navigations.last().endsWith("&word=&lm=-1"));
    EXPECT_EQ(panel.requestHistory().first(), QString());
}

TEST_F(Road, CapturedPageChecksTheFirstCandidate)
{
    requestAndCapture(QStringLiteral("song"), threeCandidates());
    EXPECT_EQ(candidates.rows(), 4);
    EXPECT_EQ(candidates.title(2), "two");
    EXPECT_EQ(lookup.lastHost(), "dead.example");
    EXPECT_EQ(panel.statusLine(), QStringLiteral("正在尝试打开one"));
    EXPECT_EQ(panel.playStateText(), QStringLiteral("状态"));
}

TEST_F(Road, NothingFoundReportsAndMovesOnOnlyWithTheOption)
{
    requestAndCapture(QStringLiteral("none"), "<BODY>no results</BODY>");
    EXPECT_EQ(panel.statusLine(), QStringLiteral("没有您要找的歌曲"));
    EXPECT_EQ(nextSongs, 0);
    EXPECT_TRUE(lookup.started.isEmpty());
    options.set(Options::NextSongWhenNotFound, true);
    requestAndCapture(QStringLiteral("none"), "<BODY>no results</BODY>");
    EXPECT_EQ(nextSongs, 1);
}

TEST_F(Road, DeadHostMovesToTheNextCandidateAtOnce)
{
    requestAndCapture(QStringLiteral("song"), threeCandidates());
    lookup.answer(1);
    EXPECT_EQ(attempt.currentCandidate(), 2);
    EXPECT_EQ(lookup.lastHost(), "slow.example");
    lookup.answer(0);
    EXPECT_EQ(player.calls.last(), "url=http://slow.example/2.mp3");
    EXPECT_EQ(candidates.currentRow(), 2);
}

// Three candidates and four switches: the end is reported on the third and the
// fourth starts again at row 2.
TEST_F(Road, AddressSwitchWalksTheListAndReportsItsEnd)
{
    options.set(Options::ValidityCheck, false);
    requestAndCapture(QStringLiteral("song"), threeCandidates());
    EXPECT_EQ(player.calls.last(), "url=http://dead.example/1.mp3");
    search.addressSwitch();
    EXPECT_EQ(player.calls.last(), "url=http://slow.example/2.mp3");
    search.addressSwitch();
    EXPECT_EQ(player.calls.last(), "url=http://good.example/3.mp3");
    for (int i = 0; i < 7; ++i)
        attempt.countWaitTick();
    search.addressSwitch();
    EXPECT_EQ(panel.statusLine(), QStringLiteral("有效地址已到底。请更换搜索方式"));
    EXPECT_EQ(attempt.currentCandidate(), 1);
    EXPECT_EQ(attempt.waitTicks(), 0);
    EXPECT_EQ(candidates.currentRow(), 4); // past the end: nothing highlighted
    EXPECT_EQ(nextSongs, 0);
    search.addressSwitch();
    EXPECT_EQ(player.calls.last(), "url=http://slow.example/2.mp3");

    options.set(Options::NextSongAtListEnd, true);
    search.addressSwitch();
    search.addressSwitch();
    EXPECT_EQ(nextSongs, 1);
}

TEST_F(Road, AddressSwitchOnAnEmptyListDoesNothing)
{
    for (int i = 0; i < 9; ++i)
        attempt.countWaitTick();
    search.addressSwitch();
    EXPECT_EQ(attempt.waitTicks(), 9);
    EXPECT_TRUE(player.calls.isEmpty());
}

// Each candidate keeps what happened to it as the road moves on: a dead host,
// a time-out or a player failure on its own row, "正在播放" while one plays
// and "已播放" once another one takes over; a new search starts afresh.
TEST_F(Road, StatusColumnSaysWhyEachCandidateWasLeft)
{
    const QByteArray page = makeResultPage({{"one", "http://dead.example/1.mp3"},
                                            {"two", "http://slow.example/2.mp3"},
                                            {"three", "http://bad.example/3.mp3"},
                                            {"four", "http://good.example/4.mp3"}});
    requestAndCapture(QStringLiteral("song"), page);
    lookup.answer(1);
    lookup.answer(0);
    search.dropCandidate(CandidateList::connectTimeoutText());
    lookup.answer(0);
    search.dropCandidate(CandidateList::playFailedText(QStringLiteral("播放失败：HTTP 404")));
    lookup.answer(0);
    ASSERT_EQ(attempt.currentCandidate(), 4);
    candidates.markPlaying(4); // as the supervisor does on a playing tick
    const QStringList expected = {"主机不存在", "连接超时", "播放失败：HTTP 404", "正在播放"};
    for (int row = 1; row <= 4; ++row)
        EXPECT_EQ(candidates.status(row), expected[row - 1]) << row;

    // The user moves on from the one that plays: it has been played.
    search.addressSwitch();
    EXPECT_EQ(candidates.status(4), QStringLiteral("已播放"));
    EXPECT_EQ(panel.statusLine(), QStringLiteral("有效地址已到底。请更换搜索方式"));
    // A double-click on another row ends the playing mark too.
    candidates.markPlaying(4);
    search.candidateDoubleClicked(2);
    EXPECT_EQ(candidates.status(4), QStringLiteral("已播放"));
    EXPECT_EQ(candidates.status(2), QStringLiteral("连接超时")); // until it plays

    requestAndCapture(QStringLiteral("song"), page);
    for (int row = 1; row <= 4; ++row)
        EXPECT_EQ(candidates.status(row), QString()) << row;
    EXPECT_EQ(candidates.title(1), "one");
}

// The lookup acts on the row CurrentCandidate names when it answers.
TEST_F(Road, LookupAnsweredAfterADoubleClickActsOnTheClickedRow)
{
    requestAndCapture(QStringLiteral("song"), threeCandidates());
    search.candidateDoubleClicked(3);
    EXPECT_EQ(panel.statusLine(), "three");
    EXPECT_EQ(player.calls.last(), "url=http://good.example/3.mp3");
    lookup.answer(0);
    EXPECT_EQ(player.calls.last(), "url=http://good.example/3.mp3");
    EXPECT_EQ(player.calls.count("url=http://good.example/3.mp3"), 2);

    search.candidateDoubleClicked(1);
    search.hostCheck();
    search.candidateDoubleClicked(2);
    lookup.answer(5); // failure: switch on from the clicked row
    EXPECT_EQ(attempt.currentCandidate(), 3);
}

TEST_F(Road, HostPartsAndPorts)
{
    const struct { const char *address; const char *host; } cases[] = {
        {"http://name/s.mp3", "name"},       {"mms://name/s.wma", "name"},
        {"ftp://name/s.mp3", "name"},        {"https://name/x.mp3", "name"},
        {"https://name:8443/x.mp3", "name:8443"},
        {"http://name:8080/a.mp3", "name:8080"}, {"http://name", ""},
        {"HTTPS://name/x.mp3", "name"}, {"MMS://name/s.wma", "name"}, {"Ftp://name/s", "name"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SearchController::hostPart(c.address), c.host) << c.address;

    candidates.setCell(1, 0, "t");
    candidates.setCell(1, 1, "http://name:8080/a.mp3");
    search.hostCheck();
    EXPECT_TRUE(attempt.explicitPort());
    lookup.answer(3); // an explicit port plays whatever the lookup says
    EXPECT_EQ(player.calls.last(), "url=http://name:8080/a.mp3");
    EXPECT_FALSE(attempt.explicitPort());

    candidates.setCell(1, 1, "http://name:3210/a.mp3");
    search.hostCheck();
    EXPECT_FALSE(attempt.explicitPort());
    EXPECT_EQ(lookup.lastHost(), "name:3210");
}

// An https candidate is looked up by its host like an http one; an address
// without a host part is not looked up at all and goes to the player, which
// decides.
TEST_F(Road, HttpsHostsAreLookedUpAndEmptyHostsPlay)
{
    candidates.setRows(3);
    candidates.setCell(1, 0, "secure");
    candidates.setCell(1, 1, "https://secure.example/a.mp3");
    candidates.setCell(2, 0, "bare");
    candidates.setCell(2, 1, "http://bare.example");
    search.hostCheck();
    EXPECT_EQ(lookup.lastHost(), "secure.example");
    lookup.answer(0);
    EXPECT_EQ(player.calls.last(), "url=https://secure.example/a.mp3");

    const qsizetype lookups = lookup.started.size();
    attempt.pickRow(2);
    search.hostCheck();
    EXPECT_EQ(lookup.started.size(), lookups);
    EXPECT_EQ(player.calls.last(), "url=http://bare.example");
}

TEST_F(Road, DottedAddressPlaysInsideTheHostCheck)
{
    candidates.setCell(1, 0, "t");
    candidates.setCell(1, 1, "http://10.1.2.3/a.mp3");
    search.hostCheck();
    EXPECT_EQ(player.calls.last(), "url=http://10.1.2.3/a.mp3");
}

TEST_F(Road, SearchOnlyOpensTheCandidateWindowAndPlaysNothing)
{
    panel.setRequestText(QStringLiteral("song"));
    search.searchOnly();
    loader.complete(threeCandidates());
    EXPECT_EQ(candidateWindowShown, 1);
    EXPECT_FALSE(attempt.searchOnly());
    EXPECT_TRUE(lookup.started.isEmpty());
}

// A frame that completes while the page still loads skips the parse but ends
// search-only mode; the page's own completion then plays.
TEST_F(Road, FrameCompletionWhileBusy)
{
    panel.setRequestText(QStringLiteral("song"));
    search.searchOnly();
    loader.complete("<BODY>frame</BODY>", /*stillBusy=*/true);
    EXPECT_EQ(candidateWindowShown, 1);
    EXPECT_EQ(candidates.address(1), QString());
    loader.complete(threeCandidates());
    EXPECT_EQ(lookup.lastHost(), "dead.example");
}

TEST_F(Road, DoubleClickHandsRmToTheDesktop)
{
    candidates.setRows(4);
    candidates.setCell(1, 1, "rtsp://h/a.rm");
    candidates.setCell(2, 1, "http://h/a.RM");
    search.candidateDoubleClicked(1);
    EXPECT_EQ(shell.opened, QStringList{"rtsp://h/a.rm"});
    search.candidateDoubleClicked(2);
    EXPECT_EQ(player.calls.last(), "url=http://h/a.RM");
    search.candidateDoubleClicked(3); // the empty row: empty status, empty address
    EXPECT_EQ(panel.statusLine(), QString());
    EXPECT_EQ(player.calls.last(), "url=");
}

TEST_F(Road, ProgressAndReset)
{
    loader.raiseProgress(2500, 10000);
    EXPECT_EQ(panel.playStateText(), QStringLiteral("进程(参考):2500/10000"));
    requestAndCapture(QStringLiteral("song"), threeCandidates());
    panel.setPositionMaximum(100);
    panel.setPosition(30);
    search.reset();
    EXPECT_EQ(panel.statusLine(), QStringLiteral("歌曲信息/TVL－Link II  "));
    EXPECT_EQ(panel.timeText(), QStringLiteral("当前/总长   "));
    EXPECT_EQ(panel.position(), 0);
    EXPECT_EQ(candidates.rows(), 2);
    EXPECT_EQ(candidates.title(1), QString());
}

// With no player every unguarded action fails loudly; the switch stays silent.
TEST_F(Road, MissingPlayer)
{
    player.available = false;
    panel.setRequestText(QStringLiteral("x"));
    EXPECT_THROW(search.request(), HostedError);
    candidates.setCell(1, 0, "t");
    EXPECT_NO_THROW(search.addressSwitch());
}
