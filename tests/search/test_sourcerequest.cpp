#include "core/errorsink.h"
#include "core/mainpanel.h"
#include "core/options.h"
#include "fakes/fakehostlookup.h"
#include "fakes/fakemusicsource.h"
#include "fakes/fakepageloader.h"
#include "fakes/fakeplayer.h"
#include "fakes/fakeshellopener.h"
#include "search/candidatelist.h"
#include "search/playbackattempt.h"
#include "search/searchcontroller.h"
#include "search/sitesource.h"
#include "support/loopbackserver.h"
#include "support/resultpage.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

SourceSong song(const QString &title, const QString &host = QStringLiteral("src.example"))
{
    return {title, QStringLiteral("http://%1/%2.mp3").arg(host, title), QString(), QString()};
}

// The search road with three further sources beside the search site.
struct Sources : ::testing::Test
{
    MainPanel panel;
    Options options;
    CandidateList candidates;
    FakePlayer player;
    FakePageLoader loader;
    FakeHostLookup lookup;
    FakeShellOpener shell;
    ErrorSink errors;
    PlaybackAttempt attempt{candidates, player};
    SearchController search{attempt, panel,  options, candidates, player,
                            loader,  lookup, shell,   errors};
    FakeMusicSource a, b, c;
    int nextSongs = 0;

    void SetUp() override
    {
        search.setMusicType(QStringLiteral("mp3"));
        attempt.startUp();
        // Candidates play without a host lookup.
        options.set(Options::ValidityCheck, false);
        search.sources().setSources({{"甲", &a}, {"乙", &b}, {"丙", &c}});
        QObject::connect(&search, &SearchController::nextSongWanted, [this] { ++nextSongs; });
    }

    QStringList column(int which) const
    {
        QStringList cells;
        for (int r = 1; r < candidates.rows(); ++r)
            cells << candidates.cell(r, which);
        return cells;
    }
};

} // namespace

// Every source is asked with the request text and type at once, and whoever
// answers first, the list reads: the site's candidates in page order, then
// each source's in list order, each row naming its source.
TEST_F(Sources, AnswersInAnyOrderGiveOneListInListOrder)
{
    panel.setRequestText(QStringLiteral("歌"));
    search.request();
    EXPECT_EQ(a.searches, QStringList{"歌|mp3"});
    EXPECT_EQ(b.searches, QStringList{"歌|mp3"});
    EXPECT_EQ(c.searches, QStringList{"歌|mp3"});
    // Sources answering before the site wait for its rows.
    c.answer({song("c1")});
    b.answer({song("b1"), song("b2")});
    EXPECT_EQ(candidates.title(1), QString());
    ASSERT_TRUE(loader.complete(makeResultPage({{"s1", "http://site.example/s1.mp3"}})));
    EXPECT_EQ(column(CandidateList::Title), QStringList{"s1"});
    a.answer({song("a1")});
    EXPECT_EQ(column(CandidateList::Title), (QStringList{"s1", "a1", "b1", "b2", "c1"}));
    EXPECT_EQ(column(CandidateList::Source), (QStringList{"", "甲", "乙", "乙", "丙"}));
    EXPECT_EQ(candidates.address(3), "http://src.example/b1.mp3");
    EXPECT_EQ(player.url(), "http://site.example/s1.mp3");
    EXPECT_EQ(candidates.data(candidates.index(0, CandidateList::Source), Qt::DisplayRole),
              QStringLiteral("来源"));
}

// A source that never answers costs the others nothing before its limit: the
// ones before it are in the list at once, the ones after it come at the
// limit, and the late one leaves one line below every candidate.
TEST_F(Sources, AHangingSourceHoldsTheOthersOnlyUntilItsLimit)
{
    search.sources().setLimit(400);
    search.search(QStringLiteral("x"));
    a.answer({song("a1")});
    c.answer({song("c1")});
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(loader.complete(makeResultPage({})));
    // The site found nothing: the first source's candidate plays at once.
    EXPECT_EQ(column(CandidateList::Title), QStringList{"a1"});
    EXPECT_EQ(player.url(), "http://src.example/a1.mp3");
    ASSERT_TRUE(waitUntil([&] { return candidates.rows() == 4; }, 5000));
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(column(CandidateList::Title), (QStringList{"a1", "c1", ""}));
    EXPECT_EQ(candidates.status(3), SourceRequest::timeoutText());
    EXPECT_EQ(candidates.source(3), QStringLiteral("乙"));
    EXPECT_EQ(b.cancels, 1);
    EXPECT_EQ(SourceRequest::LimitMs, 5000);
}

// Failure lines stay below the candidates that come after them, the address
// switch passes over them, and the list end comes after the last candidate.
TEST_F(Sources, FailureLinesStayBelowAndTheSwitchPassesThem)
{
    search.search(QStringLiteral("x"));
    ASSERT_TRUE(loader.complete(makeResultPage({{"s1", "http://site.example/s1.mp3"}})));
    a.fail(QStringLiteral("无法连接"));
    b.fail(QStringLiteral("用户名或密码错误"));
    c.answer({song("c1")});
    EXPECT_EQ(column(CandidateList::Title), (QStringList{"s1", "c1", "", ""}));
    EXPECT_EQ(column(CandidateList::Status),
              (QStringList{"", "", "无法连接", "用户名或密码错误"}));
    EXPECT_EQ(column(CandidateList::Source), (QStringList{"", "丙", "甲", "乙"}));
    EXPECT_EQ(candidates.titles(), (QStringList{"s1", "c1"}));
    search.addressSwitch();
    EXPECT_EQ(player.url(), "http://src.example/c1.mp3");
    search.addressSwitch();
    EXPECT_EQ(attempt.currentCandidate(), 1);
    EXPECT_EQ(panel.statusLine(), QStringLiteral("有效地址已到底。请更换搜索方式"));
}

// While a source may still answer, neither "not found" nor the list end is
// said: the request goes on with the source's candidates when they come, and
// only when every source has failed is nothing found.
TEST_F(Sources, NothingFoundWaitsForTheSources)
{
    options.set(Options::NextSongWhenNotFound, true);
    options.set(Options::NextSongAtListEnd, true);
    search.search(QStringLiteral("x"));
    ASSERT_TRUE(loader.complete(makeResultPage({{"s1", "http://site.example/s1.mp3"}})));
    search.addressSwitch(); // the site's only candidate is left
    EXPECT_EQ(nextSongs, 0);
    a.answer({});
    b.answer({song("b1")});
    EXPECT_EQ(player.url(), "http://src.example/b1.mp3");
    EXPECT_EQ(attempt.currentCandidate(), 2);
    c.fail(QStringLiteral("无法连接"));
    EXPECT_EQ(nextSongs, 0);

    search.search(QStringLiteral("y"));
    ASSERT_TRUE(loader.complete(makeResultPage({})));
    a.fail(QStringLiteral("无法连接"));
    b.answer({});
    EXPECT_EQ(nextSongs, 0);
    c.answer({});
    EXPECT_EQ(panel.statusLine(), QStringLiteral("没有您要找的歌曲"));
    EXPECT_EQ(nextSongs, 1);
}

// A reset, a new search and a song played from elsewhere end the sources'
// request: nothing they answer later reaches the list.
TEST_F(Sources, ALaterRequestDropsTheSourcesOfTheOneBefore)
{
    search.search(QStringLiteral("x"));
    search.reset();
    EXPECT_EQ(a.cancels, 1);
    EXPECT_FALSE(a.answer({song("late")}));

    search.search(QStringLiteral("y"));
    ASSERT_TRUE(loader.complete(makeResultPage({})));
    attempt.playOne(QStringLiteral("history"), QStringLiteral("http://h.example/h.mp3"),
                    PlaybackAttempt::Source::History);
    EXPECT_FALSE(b.answer({song("late")}));
    EXPECT_EQ(column(CandidateList::Title), QStringList{"history"});
}

// A source's remembered form stands in the list and in the song; the player
// gets the fresh address the source makes of it, and what is kept of the
// player's address is the remembered form again.
TEST_F(Sources, RememberedFormsPlayThroughAFreshAddress)
{
    a.streamPrefix = QStringLiteral("http://music.example/rest/stream.view?id=");
    attempt.setAddressResolver(
        [this](const QString &address) { return a.streamAddress(address); });
    search.search(QStringLiteral("x"));
    ASSERT_TRUE(loader.complete(makeResultPage({})));
    const QString remembered = a.streamPrefix + "7";
    a.answer({{QStringLiteral("seven"), remembered + "&t=old", remembered, QString()}});
    EXPECT_EQ(candidates.address(1), remembered);
    EXPECT_EQ(attempt.currentSong().address, remembered);
    EXPECT_EQ(player.url(), remembered + "&t=fresh");
    EXPECT_EQ(attempt.keptAddress(player.url()), remembered);
    EXPECT_EQ(attempt.keptAddress(QStringLiteral("http://other/x.mp3")), "http://other/x.mp3");
}

// A further site of the search site's form, on the real page loader is not
// needed: its page goes through the same parser, and no address naming a
// local file or no scheme becomes a candidate.
TEST(SiteSource, ParsesItsPageAndRefusesLocalAddresses)
{
    FakePageLoader loader;
    SiteSource site(QStringLiteral("friend.example:8631"), loader);
    QList<SourceSong> found;
    QString failure;
    QObject::connect(&site, &MusicSource::found, [&](const QList<SourceSong> &s) { found = s; });
    QObject::connect(&site, &MusicSource::failed, [&](const QString &why) { failure = why; });
    site.search(QStringLiteral("歌"), QStringLiteral("mp3"));
    EXPECT_EQ(loader.navigations.value(0),
              SiteSource::searchAddress(QStringLiteral("friend.example:8631"), "歌"));
    EXPECT_TRUE(loader.navigations.value(0).startsWith("http://friend.example:8631/m?"));
    ASSERT_TRUE(loader.complete(makeResultPage({{"good", "http://friend.example/a.mp3"},
                                                {"file", "file:///etc/passwd.mp3"},
                                                {"local", "/home/user/b.mp3"}})));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].title, QStringLiteral("good"));
    EXPECT_EQ(found[0].address, QStringLiteral("http://friend.example/a.mp3"));

    site.search(QStringLiteral("歌"), QStringLiteral("mp3"));
    ASSERT_TRUE(loader.fail());
    EXPECT_EQ(failure, QStringLiteral("无法连接"));
}

// A history entry whose address is dead reaches the list end, whose fallback
// (the application's fresh search of the title) asks the site and every source.
TEST_F(Sources, ADeadHistoryAddressIsSearchedForAnew)
{
    int fallbacks = 0;
    search.setListEndFallback([&] {
        if (++fallbacks > 1)
            return false;
        search.search(QStringLiteral("旧歌"));
        return true;
    });
    panel.setRequestText(QStringLiteral("旧歌"));
    attempt.playOne(QStringLiteral("旧歌"), QStringLiteral("http://gone.example/old.mp3"),
                    PlaybackAttempt::Source::History);
    search.dropCandidate(CandidateList::playFailedText(QStringLiteral("HTTP 404")));
    ASSERT_EQ(loader.navigations.size(), 1);
    EXPECT_EQ(loader.navigations[0], search.searchAddress(QStringLiteral("旧歌")));
    EXPECT_EQ(a.searches, QStringList{"旧歌|mp3"});
    ASSERT_TRUE(loader.complete(makeResultPage({})));
    a.answer({song("new")});
    EXPECT_EQ(player.url(), "http://src.example/new.mp3");
    // A failure of a searched candidate switches as before.
    search.dropCandidate(CandidateList::connectTimeoutText());
    EXPECT_EQ(loader.navigations.size(), 1);
}

// "搜索": the candidate window opens with the site's page, the sources' rows
// fill in as they come, and nothing plays.
TEST_F(Sources, SearchOnlyShowsTheSourcesRowsWithoutPlaying)
{
    int windows = 0;
    QObject::connect(&search, &SearchController::candidateWindowWanted, [&] { ++windows; });
    panel.setRequestText(QStringLiteral("x"));
    search.searchOnly();
    ASSERT_TRUE(loader.complete(makeResultPage({})));
    EXPECT_EQ(windows, 1);
    a.answer({song("a1")});
    b.answer({});
    c.fail(QStringLiteral("无法连接"));
    EXPECT_EQ(column(CandidateList::Title), (QStringList{"a1", ""}));
    EXPECT_EQ(player.url(), QString());
    EXPECT_EQ(panel.statusLine(), QStringLiteral("搜索结果请查看候选地址"));
    EXPECT_EQ(nextSongs, 0);

    // Nothing anywhere: said once every source has answered.
    search.searchOnly();
    ASSERT_TRUE(loader.complete(makeResultPage({})));
    a.answer({});
    b.answer({});
    EXPECT_NE(panel.statusLine(), QStringLiteral("没有您要找的歌曲"));
    c.answer({});
    EXPECT_EQ(panel.statusLine(), QStringLiteral("没有您要找的歌曲"));
}
