#include "fakes/fakeplayer.h"
#include "search/candidatelist.h"
#include "search/playbackattempt.h"

#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Phase = PlaybackAttempt::Phase;
using Source = PlaybackAttempt::Source;

struct Attempt : ::testing::Test
{
    CandidateList candidates;
    FakePlayer player;
    PlaybackAttempt attempt{candidates, player};

    void fillCandidates(const QStringList &rows) // "title|address"
    {
        candidates.reset();
        candidates.setRows(int(rows.size()) + 1);
        for (int r = 0; r < rows.size(); ++r) {
            const QStringList parts = rows[r].split(QLatin1Char('|'));
            candidates.setCell(r + 1, CandidateList::Title, parts[0]);
            candidates.setCell(r + 1, CandidateList::Address, parts.value(1));
        }
    }
};

} // namespace

// Whoever the player's address change reaches already reads the new song
// whole: title, address and a new id together, never the new address with
// the song before.
TEST_F(Attempt, TheSongStandsWholeWhenThePlayerTakesItsAddress)
{
    attempt.setPlaylistRow(4);
    attempt.playOne(QStringLiteral("晨光小调"), QStringLiteral("http://h/1.mp3"),
                    Source::Playlist);
    const quint64 first = attempt.currentSong().id;

    QStringList seen;
    QObject::connect(&player, &MediaPlayer::addressChanged, [&] {
        const PlaybackAttempt::Song &song = attempt.currentSong();
        seen << QStringLiteral("%1|%2|%3|%4").arg(player.url(), song.address, song.title)
                    .arg(song.id != first);
    });
    QSignalSpy songs(&attempt, &PlaybackAttempt::songChanged);
    attempt.setPlaylistRow(-1);
    attempt.playOne(QStringLiteral("海边的风"), QStringLiteral("http://h/2.mp3"),
                    Source::History);
    EXPECT_EQ(seen, QStringList{"http://h/2.mp3|http://h/2.mp3|海边的风|1"});
    const PlaybackAttempt::Song &song = attempt.currentSong();
    EXPECT_EQ(song.playlistRow, -1);
    EXPECT_EQ(song.source, Source::History);
    EXPECT_EQ(attempt.phase(), Phase::Opening);
    EXPECT_EQ(attempt.currentCandidate(), 1);
    EXPECT_EQ(songs.count(), 2); // the row left the old song, then the new one came

    player.raiseMediaChange();
    EXPECT_EQ(attempt.phase(), Phase::Playing);
}

// The song is what the player holds: a close leaves none, an address the
// player took from elsewhere is a song of its own, named by its file.
TEST_F(Attempt, TheSongFollowsThePlayer)
{
    attempt.playOne(QStringLiteral("歌"), QStringLiteral("http://h/a.mp3"), Source::Search);
    player.close();
    EXPECT_TRUE(attempt.currentSong().isEmpty());
    EXPECT_EQ(attempt.currentSong().id, 0u);
    EXPECT_EQ(attempt.phase(), Phase::Idle);

    attempt.setPlaylistRow(2);
    player.setUrl(QStringLiteral("http://h/dir/%E6%AD%8C.mp3"));
    const PlaybackAttempt::Song &song = attempt.currentSong();
    EXPECT_EQ(song.address, QStringLiteral("http://h/dir/%E6%AD%8C.mp3"));
    EXPECT_EQ(song.title, QStringLiteral("歌.mp3"));
    EXPECT_EQ(song.source, Source::Address);
    EXPECT_EQ(song.playlistRow, 2);

    // The row moves with the playlist's playing row while the song stands.
    attempt.setPlaylistRow(1);
    EXPECT_EQ(attempt.currentSong().playlistRow, 1);
}

// A player that fails keeps no song that it never took.
TEST_F(Attempt, AFailingPlayerLeavesNoSong)
{
    player.available = false;
    EXPECT_THROW(attempt.playOne(QStringLiteral("歌"), QStringLiteral("http://h/a.mp3"),
                                 Source::Search),
                 HostedError);
    EXPECT_TRUE(attempt.currentSong().isEmpty());
    EXPECT_EQ(attempt.phase(), Phase::Idle);
}

// The road of one request through the phases, and the cursor through the list.
TEST_F(Attempt, PhasesOfARequest)
{
    QList<Phase> phases;
    QObject::connect(&attempt, &PlaybackAttempt::phaseChanged,
                     [&](Phase phase) { phases << phase; });
    attempt.startUp();
    attempt.startSearch();
    attempt.endSearch(); // nothing found
    attempt.startSearch();
    fillCandidates({"one|http://a:8080/1.mp3", "two|http://b/2.mp3"});
    attempt.endSearch();
    attempt.beginHostCheck(QStringLiteral("a:8080"));
    EXPECT_TRUE(attempt.explicitPort());
    EXPECT_TRUE(attempt.lookupPasses(3));
    EXPECT_FALSE(attempt.explicitPort());
    attempt.playCandidate();
    EXPECT_EQ(attempt.currentSong().title, QStringLiteral("one"));
    attempt.markPlaying();
    EXPECT_EQ(candidates.status(1), CandidateList::playingText());
    attempt.endSong();
    EXPECT_EQ(candidates.status(1), CandidateList::playedText());

    attempt.countWaitTick();
    EXPECT_EQ(attempt.tryNextAddress(CandidateList::connectTimeoutText()),
              PlaybackAttempt::Next::Candidate);
    EXPECT_EQ(attempt.waitTicks(), 0);
    EXPECT_EQ(candidates.status(1), CandidateList::connectTimeoutText());
    EXPECT_EQ(attempt.currentCandidate(), 2);
    attempt.beginHostCheck(QStringLiteral("b"));
    EXPECT_FALSE(attempt.lookupPasses(1));
    EXPECT_EQ(attempt.tryNextAddress(CandidateList::hostNotFoundText()),
              PlaybackAttempt::Next::ListEnd);
    EXPECT_EQ(attempt.currentCandidate(), 1);
    EXPECT_EQ(phases, (QList<Phase>{Phase::Searching, Phase::Idle, Phase::Searching, Phase::Idle,
                                    Phase::Checking, Phase::Opening, Phase::Playing, Phase::Ended,
                                    Phase::Idle, Phase::Checking, Phase::Idle}));

    // An empty list changes nothing, not even the ticks.
    candidates.reset();
    attempt.countWaitTick();
    EXPECT_EQ(attempt.tryNextAddress(QString()), PlaybackAttempt::Next::Nothing);
    EXPECT_EQ(attempt.waitTicks(), 1);
}

TEST_F(Attempt, SearchOnlyIsTakenOnce)
{
    attempt.requestSearchOnly();
    EXPECT_TRUE(attempt.searchOnly());
    EXPECT_TRUE(attempt.takeSearchOnly());
    EXPECT_FALSE(attempt.takeSearchOnly());
}

// Every address of one search's candidates is the same request; a new search,
// one address played as it is, or one the player took elsewhere is another.
// A song stopped while it played is Ended until it plays again.
TEST_F(Attempt, RequestsAndTheStop)
{
    attempt.startSearch();
    fillCandidates({"one|http://a/1.mp3", "two|http://b/2.mp3"});
    attempt.endSearch();
    attempt.playCandidate();
    const PlaybackAttempt::Song first = attempt.currentSong();
    EXPECT_NE(first.request, 0u);
    ASSERT_EQ(attempt.tryNextAddress(CandidateList::bufferTimeoutText()),
              PlaybackAttempt::Next::Candidate);
    EXPECT_EQ(attempt.currentSong().request, 0u);
    attempt.playCandidate();
    EXPECT_NE(attempt.currentSong().id, first.id);
    EXPECT_EQ(attempt.currentSong().request, first.request);

    QList<quint64> requests{first.request};
    attempt.startSearch();
    fillCandidates({"one|http://a/1.mp3"});
    attempt.playCandidate();
    requests << attempt.currentSong().request;
    attempt.playOne(QStringLiteral("one"), QStringLiteral("http://a/1.mp3"), Source::History);
    requests << attempt.currentSong().request;
    player.setUrl(QStringLiteral("http://c/3.mp3"));
    requests << attempt.currentSong().request;
    EXPECT_EQ(QSet<quint64>(requests.begin(), requests.end()).size(), 4);

    attempt.markStopped(); // still opening: nothing to stop
    EXPECT_EQ(attempt.phase(), Phase::Opening);
    player.raiseMediaChange();
    attempt.markStopped();
    EXPECT_EQ(attempt.phase(), Phase::Ended);
    EXPECT_FALSE(attempt.currentSong().isEmpty());
    player.raiseMediaChange();
    EXPECT_EQ(attempt.phase(), Phase::Playing);
}
