/*
 * Drives HistoryActions on a PlaylistRig whose player, loader and search list record what reaches
 * them. New entries go in at row 0, so the newest reads back first. From there an entry is played
 * directly, the whole list is copied into the playlist, or it is saved and restored through a
 * file. An empty history still has one blank row.
 */
#include "playlistrig.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A blank row comes out as "|", which tells it apart from a list without rows.
QStringList entries(const HistoryModel &history)
{
    QStringList rows;
    for (int r = 0; r < history.rows(); ++r)
        rows << history.requestText(r) + '|' + history.address(r);
    return rows;
}

} // namespace

// Only the top entry is compared: by text or by address.
TEST(History, AddHistoryEntry)
{
    PlaylistRig rig;
    HistoryActions &h = rig.historyActions;
    h.addHistoryEntry("A", "http://h/a.mp3");
    EXPECT_EQ(entries(rig.history), QStringList{"A|http://h/a.mp3"});
    h.addHistoryEntry("A", "http://h/other.mp3"); // next candidate, same request
    h.addHistoryEntry("B", "http://h/a.mp3");     // other request, same address
    // Both calls were dropped: the first shares the top entry's text, the second its address, and
    // one match is enough. The stored address stays a.mp3.
    EXPECT_EQ(entries(rig.history), QStringList{"A|http://h/a.mp3"});
    h.addHistoryEntry("a", "http://h/b.mp3");     // case counts
    h.addHistoryEntry("A", "http://h/a.mp3");     // an older entry again
    EXPECT_EQ(entries(rig.history),
              (QStringList{"A|http://h/a.mp3", "a|http://h/b.mp3", "A|http://h/a.mp3"}));
}

TEST(History, PlayHistoryEntryLeavesThePlaylistAlone)
{
    PlaylistRig rig;
    rig.setList({"A", "B", "C", "D|d"});
    rig.playlist.setPlayingRow(3);
    rig.historyActions.addHistoryEntry("old", "http://h/old.mp3");
    rig.historyActions.addHistoryEntry("new", "http://h/new.mp3");
    // Six candidate rows, nine wait ticks and a loading page stand for a search under way, so
    // anything left of it would show below.
    rig.candidates.setRows(6);
    for (int i = 0; i < 9; ++i)
        rig.attempt.countWaitTick();
    rig.loader.loading = true;

    rig.historyActions.playHistoryEntry(1);
    EXPECT_EQ(rig.playlist.playingRow(), -1);
    EXPECT_EQ(rig.playlist.address(3), QStringLiteral("d"));
    EXPECT_EQ(rig.loader.stops, 1);
    // The entry keeps its history row number among the candidates: row 1 holds it, row 0 stays
    // blank, and six rows become two.
    EXPECT_EQ(rig.candidateRows(), (QStringList{"|", "old|http://h/old.mp3"}));
    EXPECT_EQ(rig.attempt.currentCandidate(), 1);
    EXPECT_EQ(rig.attempt.waitTicks(), 0);
    EXPECT_EQ(rig.attempt.currentSong().source, PlaybackAttempt::Source::History);
    EXPECT_EQ(rig.attempt.currentSong().playlistRow, -1);
    EXPECT_EQ(rig.panel.requestText(), QStringLiteral("old"));
    EXPECT_EQ(rig.player.calls, QStringList{"url=http://h/old.mp3"});
    EXPECT_EQ(rig.searches, QStringList());
}

TEST(History, ImportHistoryPlaysTheNewestDirectly)
{
    PlaylistRig rig;
    for (const char *name : {"one", "two", "three"})
        rig.historyActions.addHistoryEntry(name, QStringLiteral("http://h/%1.mp3").arg(name));
    // One row more than the history has, so a leftover "W" would show after the import.
    rig.setList({"X", "Y", "Z", "W"});
    int hidden = 0;
    int shown = 0;
    QObject::connect(&rig.historyActions, &HistoryActions::hideRequested, [&] { ++hidden; });
    QObject::connect(&rig.actions, &PlaylistActions::showRequested, [&] { ++shown; });

    rig.historyActions.importHistory();
    EXPECT_EQ(rig.list(), (QStringList{"three|http://h/three.mp3", "two|http://h/two.mp3",
                                       "one|http://h/one.mp3"}));
    EXPECT_EQ(rig.playlist.playingRow(), 0);
    EXPECT_EQ(rig.player.calls, (QStringList{"close", "close", "url=http://h/three.mp3"}));
    EXPECT_EQ(rig.searches, QStringList());
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(shown, 1);
}

// An empty history never replaces the list by nothing.
TEST(History, ImportOfEmptyHistoryPlaysNothing)
{
    PlaylistRig rig;
    rig.setList({"X|x"});
    rig.historyActions.importHistory();
    EXPECT_EQ(rig.list(), QStringList{"X|x"});
    EXPECT_EQ(rig.player.calls, QStringList());
    EXPECT_EQ(rig.searches, QStringList());
}

TEST(History, ClearAndKeepBetweenRuns)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("HistoryList.txt");
    PlaylistRig rig;
    rig.historyActions.addHistoryEntry("A", "a");
    rig.historyActions.addHistoryEntry("B", "b");
    // A new HistoryModel has 292 here, so 300 in the second rig can only come from the file.
    rig.history.setColumnWidth(1, 300); // the user widened it
    rig.historyActions.saveHistory(path);

    PlaylistRig next;
    // A missing file is no error and leaves the blank row.
    next.historyActions.restoreHistory(dir.filePath("missing.txt"));
    EXPECT_EQ(entries(next.history), QStringList{"|"});
    next.historyActions.restoreHistory(path);
    EXPECT_EQ(entries(next.history), (QStringList{"B|b", "A|a"}));
    EXPECT_EQ(next.history.columnWidth(1), 300);

    next.historyActions.clearHistory();
    EXPECT_EQ(entries(next.history), QStringList{"|"});
}
