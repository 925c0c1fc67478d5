/*
 * Plays rows through the sequencer on a fresh rig per test and checks what reaches the player, the
 * search action, the panel and the candidate list. List entries read "title|address", and the
 * address decides the path: with one, the row goes straight to the player as "url=..."; without
 * one, its title is logged in rig.searches. The player's log also shows each "close", so the order
 * of the calls is checked too. The playing row starts at -1, and the markers show it as one word
 * per playlist row.
 */
#include "playlistrig.h"

#include <gtest/gtest.h>

// A row without an address is located: its title goes to the request box and
// the search action is pressed; the candidate list is emptied to two rows.
TEST(Sequencer, RowWithoutAddressIsSearched)
{
    PlaylistRig rig;
    rig.setList({"A", "B"});
    // Leftovers of an earlier request: five rows, an old address, 17 wait ticks and a moved
    // position. Each has to be gone after the play.
    rig.candidates.setRows(5);
    rig.candidates.setCell(3, 1, QStringLiteral("http://old"));
    rig.attempt.pickRow(4);
    for (int i = 0; i < 17; ++i)
        rig.attempt.countWaitTick();
    rig.panel.setPositionMaximum(300);
    rig.panel.setPosition(120);

    rig.sequencer.playInOrder();
    EXPECT_EQ(rig.playlist.playingRow(), 0);
    EXPECT_EQ(rig.markers(), QStringLiteral("Playing -"));
    EXPECT_EQ(rig.searches, QStringList{"A"});
    EXPECT_EQ(rig.panel.statusLine(), QStringLiteral("定位中：A"));
    // Five rows are cut to row 0 and one blank row, so the old address in row 3 cannot be played
    // by mistake.
    EXPECT_EQ(rig.candidateRows(), (QStringList{"|", "|"}));
    EXPECT_EQ(rig.player.calls, QStringList{"close"});
    EXPECT_EQ(rig.panel.position(), 0);
    EXPECT_EQ(rig.attempt.waitTicks(), 0);
    // The picked 4 is still there: on this path the sequencer leaves the cursor alone, while a row
    // with an address moves it to 1.
    EXPECT_EQ(rig.attempt.currentCandidate(), 4); // the search action sets it

    // When the found candidate has played, the row remembers it (the
    // supervisor writes it) and the next play needs no search.
    rig.playlist.setAddress(0, QStringLiteral("http://h/a.mp3"));
    // Only the player's log is emptied. The search log keeps "A", so finding it there just once
    // proves that no second search ran.
    rig.player.calls.clear();
    rig.sequencer.playInOrder();
    EXPECT_EQ(rig.searches, QStringList{"A"});
    EXPECT_EQ(rig.player.calls, (QStringList{"close", "url=http://h/a.mp3"}));
}

TEST(Sequencer, RowWithAddressPlaysDirectly)
{
    PlaylistRig rig;
    rig.setList({"A", "B|/music/b.mp3"});
    rig.attempt.pickRow(3);
    rig.sequencer.playRow(1);
    EXPECT_EQ(rig.searches, QStringList());
    EXPECT_EQ(rig.player.calls, (QStringList{"close", "url=/music/b.mp3"}));
    // The row's own song becomes the one candidate, in row 1 below the blank row 0, and the cursor
    // goes from 3 to that row.
    EXPECT_EQ(rig.candidateRows(), (QStringList{"|", "B|/music/b.mp3"}));
    EXPECT_EQ(rig.attempt.currentCandidate(), 1);
    EXPECT_EQ(rig.panel.requestText(), QStringLiteral("B"));
    EXPECT_EQ(rig.markers(), QStringLiteral("- Playing"));
    const PlaybackAttempt::Song &song = rig.attempt.currentSong();
    EXPECT_EQ(song.title, QStringLiteral("B"));
    EXPECT_EQ(song.address, QStringLiteral("/music/b.mp3"));
    EXPECT_EQ(song.playlistRow, 1);
    EXPECT_EQ(song.source, PlaybackAttempt::Source::Playlist);
    // The phase stays Opening because the player has not yet reported a media change.
    EXPECT_EQ(rig.attempt.phase(), PlaybackAttempt::Phase::Opening);
}

TEST(Sequencer, RowWithoutTitlePlaysNothing)
{
    PlaylistRig rig;
    // The address is filled in on purpose: the missing title alone stops the play, before even a
    // close is sent.
    rig.setList({"A", "|/music/notes"});
    rig.panel.setStatusLine(QStringLiteral("before"));
    rig.sequencer.playRow(1);
    EXPECT_EQ(rig.player.calls, QStringList());
    EXPECT_EQ(rig.searches, QStringList());
    EXPECT_EQ(rig.panel.statusLine(), QStringLiteral("before"));
}

// The rows played by repeated NextSong from -1 over A, B, C (all with
// addresses), with looping on and off.
TEST(Sequencer, NextSongThroughTheList)
{
    for (const bool loop : {true, false}) {
        PlaylistRig rig;
        rig.setList({"A|a", "B|b", "C|c"});
        rig.playlist.setListLoop(loop);
        QStringList played;
        for (int i = 0; i < 4; ++i) {
            rig.player.calls.clear();
            rig.sequencer.nextSong();
            // Each entry is "row:calls". The two closes come from nextSong and then from the play
            // it starts. Without looping the fourth step gives "2:", the last row kept and the
            // player untouched.
            played << QString::number(rig.playlist.playingRow()) + ':'
                          + rig.player.calls.join(QLatin1Char(','));
        }
        if (loop)
            EXPECT_EQ(played, (QStringList{"0:close,close,url=a", "1:close,close,url=b",
                                           "2:close,close,url=c", "0:close,close,url=a"}));
        else
            EXPECT_EQ(played, (QStringList{"0:close,close,url=a", "1:close,close,url=b",
                                           "2:close,close,url=c", "2:"}));
    }
}

TEST(Sequencer, NextSongEmptiesTheCandidatesKeepingTheirCount)
{
    PlaylistRig rig;
    rig.setList({"A", "B"});
    rig.playlist.setPlayingRow(0);
    rig.candidates.setRows(4);
    rig.candidates.setCell(2, 1, QStringLiteral("http://x"));
    rig.sequencer.nextSong();
    EXPECT_EQ(rig.playlist.playingRow(), 1);
    EXPECT_EQ(rig.searches, QStringList{"B"});
    // B has no address, so the search path applies here as well and the four rows end as two blank
    // ones.
    EXPECT_EQ(rig.candidateRows(), (QStringList{"|", "|"}));
}

TEST(Sequencer, NextSongOnEmptyListDoesNothing)
{
    PlaylistRig rig;
    // An empty title in row 0 is enough to count as an empty list, although row 1 holds "B".
    rig.setList({"", "B"});
    rig.sequencer.nextSong();
    EXPECT_EQ(rig.playlist.playingRow(), -1);
    EXPECT_EQ(rig.player.calls, QStringList());
}

// Rows removed under the playing row: NextSong closes the player and plays nothing.
TEST(Sequencer, NextSongPastTheEnd)
{
    PlaylistRig rig;
    rig.setList({"A|a", "B|b", "C|c"});
    rig.playlist.setPlayingRow(5);
    rig.sequencer.nextSong();
    EXPECT_EQ(rig.player.calls, QStringList{"close"});
    // The row counts on from 5 to 6; it is not pulled back to the last row, 2.
    EXPECT_EQ(rig.playlist.playingRow(), 6);
    EXPECT_EQ(rig.searches, QStringList());
}

TEST(Sequencer, PreviousSong)
{
    const struct {
        int from;
        int to;
        const char *calls;
        const char *markers;
    } cases[] = {
        {2, 1, "close,url=b", "- Playing -"},
        {0, 0, "", "Playing - -"},  // the current song goes on
        {-1, 0, "", "Playing - -"}, // the marker comes to row 0, nothing plays
    };
    for (const auto &c : cases) {
        PlaylistRig rig;
        rig.setList({"A|a", "B|b", "C|c"});
        rig.playlist.setPlayingRow(c.from);
        // An old address in the first candidate row shows whether the candidates were emptied,
        // even in the cases where nothing plays.
        rig.candidates.setCell(1, 1, QStringLiteral("http://x"));
        rig.player.calls.clear();
        rig.sequencer.previousSong();
        EXPECT_EQ(rig.playlist.playingRow(), c.to) << c.from;
        EXPECT_EQ(rig.player.calls.join(','), QString::fromLatin1(c.calls)) << c.from;
        EXPECT_EQ(rig.markers(), QString::fromLatin1(c.markers)) << c.from;
        // Going from 2 to 1 loads "b" into this cell. The two cases that end on row 0 play nothing
        // but still blank it.
        EXPECT_EQ(rig.candidates.cell(1, 1), c.to == 1 ? QStringLiteral("b") : QString())
            << c.from;
    }
}

// Run by the supervisor, next and previous never let a failure out.
TEST(Sequencer, NextAndPreviousSwallowPlayerFailures)
{
    PlaylistRig rig;
    rig.setList({"A|a", "B|b"});
    rig.player.available = false;
    EXPECT_NO_THROW(rig.sequencer.nextSong());
    EXPECT_NO_THROW(rig.sequencer.previousSong());
    // The same failure does leave playInOrder, so its caller has to handle it.
    EXPECT_THROW(rig.sequencer.playInOrder(), HostedError);
}

TEST(Sequencer, SearchSelectedSongForgetsTheAddress)
{
    PlaylistRig rig;
    rig.setList({"A|a", "B|b"});
    // Playing row and selected row differ, so the result shows that the selected one is searched
    // and loses its address, while row 0 keeps "a".
    rig.playlist.setPlayingRow(0);
    rig.playlist.setCurrentRow(1);
    rig.sequencer.searchSelectedSong();
    EXPECT_EQ(rig.list(), (QStringList{"A|a", "B"}));
    EXPECT_EQ(rig.player.calls, QStringList{"close"});
    EXPECT_EQ(rig.searches, QStringList{"B"});
    EXPECT_EQ(rig.playlist.playingRow(), 1);
    EXPECT_EQ(rig.markers(), QStringLiteral("- Playing"));
}
