/*
 * Runs the playlist commands of PlaylistActions against a PlaylistRig and checks the list, the
 * playing row and the selection together with what reached the player, the loader and the dialogs.
 * A test sets up the list first, then the rows that refer to it, then calls the command. File
 * dialogs are answered in advance through openAnswer and saveAnswer, and the rig keeps the
 * questions, titles and errors for comparison. Removing or replacing the playing song and closing
 * the player are checked separately, because some commands drop the row but let the song go on.
 */
#include "playlistrig.h"
#include "support/files.h"


#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>


// Each editing operation as a list before and after ("title|address").
TEST(PlaylistActions, EditingOperations)
{
    using Op = std::function<void(PlaylistActions &)>;
    // A playing row of -1 means none, and playerCalls holds exactly the calls the operation may
    // cause. In "unfound songs above the playing one move it", rows 0 and 1 lack an address and
    // go, so playing row 2 becomes 0; D goes from below it and changes nothing. "unfound songs go"
    // removes the playing row itself, giving -1 without a "close", while deleting the playing row
    // does close the player.
    const struct {
        const char *name;
        QStringList before;
        int selected;
        int playing;
        Op op;
        QStringList after;
        int playingAfter;
        QStringList playerCalls;
        int selectedAfter;
    } cases[] = {
        {"add to the empty list fills row 0", {""}, 0, -1,
         [](PlaylistActions &a) { a.addSong("A"); }, {"A"}, -1, {}, 0},
        {"add a second title appends", {"A"}, 0, -1,
         [](PlaylistActions &a) { a.addSong("B"); }, {"A", "B"}, -1, {}, 0},
        {"blanks are a title", {"A"}, 0, -1,
         [](PlaylistActions &a) { a.addSong("  "); }, {"A", "  "}, -1, {}, 0},
        {"empty text adds nothing", {"A"}, 0, -1,
         [](PlaylistActions &a) { a.addSong(""); }, {"A"}, -1, {}, 0},
        {"rename the selected row", {"A", "B|b"}, 1, -1,
         [](PlaylistActions &a) { a.renameSelectedSong("X"); }, {"A", "X|b"}, -1, {}, 1},
        {"rename to empty text", {"A"}, 0, -1,
         [](PlaylistActions &a) { a.renameSelectedSong(""); }, {""}, -1, {}, 0},
        {"delete the only row keeps it", {"A|a"}, 0, 0,
         [](PlaylistActions &a) { a.deleteSelectedSong(); }, {"A|a"}, 0, {"close"}, 0},
        {"delete above the playing row", {"A", "B", "C"}, 0, 1,
         [](PlaylistActions &a) { a.deleteSelectedSong(); }, {"B", "C"}, 0, {}, 0},
        {"delete the playing last row", {"A", "B"}, 1, 1,
         [](PlaylistActions &a) { a.deleteSelectedSong(); }, {"A"}, -1, {"close"}, 0},
        {"forget the selected address", {"A|a", "B|b"}, 1, -1,
         [](PlaylistActions &a) { a.forgetSelectedAddress(); }, {"A|a", "B"}, -1, {}, 1},
        {"forget every address", {"A|a", "B|b"}, 0, 1,
         [](PlaylistActions &a) { a.clearRememberedAddresses(); }, {"A", "B"}, 1, {}, 0},
        {"unfound songs go", {"A", "B|b"}, 0, 0,
         [](PlaylistActions &a) { a.removeUnfoundSongs(); }, {"B|b"}, -1, {}, 0},
        {"unfound songs: the last stays", {"A", "B", "C"}, 2, -1,
         [](PlaylistActions &a) { a.removeUnfoundSongs(); }, {"C"}, -1, {}, 0},
        {"unfound songs keep the order", {"A|a", "B", "C|c", "D"}, 1, 3,
         [](PlaylistActions &a) { a.removeUnfoundSongs(); }, {"A|a", "C|c"}, -1, {}, 1},
        {"unfound songs above the playing one move it", {"A", "B", "C|c", "D", "E|e"}, 0, 2,
         [](PlaylistActions &a) { a.removeUnfoundSongs(); }, {"C|c", "E|e"}, 0, {}, 0},
        {"clear the playlist", {"A|a", "B"}, 1, 1,
         [](PlaylistActions &a) { a.clearPlaylist(); }, {""}, -1, {"close"}, 0},
        {"replace the playlist", {"A", "B", "C"}, 2, 2,
         [](PlaylistActions &a) {
             // Two songs take the place of three, so a leftover row would show. X has an address
             // but is not started: "close" is the only call expected.
             a.replacePlaylist({{"X", "http://h/x.mp3"}, {"Y", ""}});
         },
         {"X|http://h/x.mp3", "Y"}, -1, {"close"}, 0},
        // An import never replaces a list by nothing.
        {"replace by nothing", {"A", "B"}, 0, 0,
         [](PlaylistActions &a) { a.replacePlaylist({}); }, {"A", "B"}, 0, {}, 0},
        {"replace by untitled songs", {"A", "B"}, 0, 0,
         [](PlaylistActions &a) { a.replacePlaylist({{QString(), "http://h/x.mp3"}}); },
         {"A", "B"}, 0, {}, 0},
    };
    for (const auto &c : cases) {
        // A new rig for each case keeps recorded player calls and the selection from carrying over
        // into the next one.
        PlaylistRig rig;
        rig.setList(c.before);
        // The rows must exist before they can be selected or marked as playing, so the list is
        // filled first.
        rig.playlist.setCurrentRow(c.selected);
        rig.playlist.setPlayingRow(c.playing);
        c.op(rig.actions);
        EXPECT_EQ(rig.list(), c.after) << c.name;
        EXPECT_EQ(rig.playlist.playingRow(), c.playingAfter) << c.name;
        EXPECT_EQ(rig.player.calls, c.playerCalls) << c.name;
        EXPECT_EQ(rig.playlist.selectedRow(), c.selectedAfter) << c.name;
    }
}

// The table above shows that empty text leaves the list alone; here the user must also be told
// why.
TEST(PlaylistActions, EmptyTitleShowsMessage)
{
    PlaylistRig rig;
    rig.actions.addSong(QString());
    EXPECT_EQ(rig.dialogs.messages, QStringList{"歌名栏不能为空"});
}

TEST(PlaylistActions, ClearPlaylistStopsTheSearchPage)
{
    PlaylistRig rig;
    // Navigating makes the loader busy, as a search in progress would; clearing has to stop it
    // once and leave it idle.
    rig.loader.navigate(QStringLiteral("http://127.0.0.1/m?word=a"));
    rig.actions.clearPlaylist();
    EXPECT_EQ(rig.loader.stops, 1);
    EXPECT_FALSE(rig.loader.busy());
}

// A player that cannot close stops the operation after the steps before it.
TEST(PlaylistActions, PlayerFailureTravelsToTheCaller)
{
    PlaylistRig rig;
    rig.setList({"A|a", "B"});
    rig.playlist.setPlayingRow(1);
    rig.player.available = false;
    EXPECT_THROW(rig.actions.clearPlaylist(), HostedError);
    // The list was emptied and the playing row reset before the player was asked to close, so both
    // changes stand although the call threw.
    EXPECT_EQ(rig.list(), QStringList{""});
    EXPECT_EQ(rig.playlist.playingRow(), -1);

    // Run through rig.errors, the same failure does not reach the test but ends up as one message
    // in rig.reported. The throw above went past it and left no entry there.
    rig.errors.run([&rig] { rig.actions.replacePlaylist({{"X", ""}}); });
    EXPECT_EQ(rig.reported, QStringList{"播放器不可用"});
}

TEST(PlaylistActions, OpenMusicFilesReplacesAndPlays)
{
    PlaylistRig rig;
    rig.setList({"old|o", "old2", "old3"});
    int shown = 0;
    QObject::connect(&rig.actions, &PlaylistActions::showRequested, [&shown] { ++shown; });

    // The second file has no extension, and its title stays empty; "x.mp3" gives the title "x".
    rig.dialogs.openAnswer = {"/music/x.mp3", "/music/notes"};
    rig.actions.openMusicFiles();
    EXPECT_EQ(rig.list(), (QStringList{"x|/music/x.mp3", "|/music/notes"}));
    EXPECT_EQ(rig.playlist.playingRow(), 0);
    // The list is replaced and row 0 starts at once from its path, so no search is needed. The
    // player is closed twice before it gets the new address.
    EXPECT_EQ(rig.player.calls, (QStringList{"close", "close", "url=/music/x.mp3"}));
    EXPECT_EQ(rig.searches, QStringList());
    EXPECT_EQ(shown, 1);

    // The next dialog opens in the folder of the files, and cancelling it
    // changes nothing.
    rig.dialogs.openAnswer.clear();
    rig.actions.openMusicFiles();
    // The recorded question ends with the start folder, taken from the files opened before, and a
    // flag that is 1 here and 0 for the playlist dialog.
    EXPECT_EQ(rig.dialogs.asked.last(),
              QStringLiteral("open ") + PlaylistActions::MusicFileFilter + "|/music|1");
    EXPECT_EQ(rig.dialogs.titles.last(), QStringLiteral("打开音乐文件"));
    EXPECT_EQ(rig.list().size(), 2);
    EXPECT_EQ(shown, 1);
}

TEST(PlaylistActions, SavePlaylistFileNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("my.dir"));
    // A folder under the chosen name makes creating the file fail, which the last save below
    // relies on.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.tvp"));
    // ".tvp" is added only when the file name itself has no extension. The dot in "my.dir" belongs
    // to the folder and does not count, so "my.dir/mylist" still gets it.
    const struct {
        const char *chosen;
        const char *written;
    } cases[] = {
        {"mylist", "mylist.tvp"},
        {"mylist.txt", "mylist.txt"},
        {"my.dir/mylist", "my.dir/mylist.tvp"},
    };
    PlaylistRig rig;
    rig.setList({"A|a"});
    for (const auto &c : cases) {
        rig.dialogs.saveAnswer = dir.filePath(c.chosen);
        rig.actions.savePlaylistFile();
        EXPECT_TRUE(QFile::exists(dir.filePath(c.written))) << c.chosen;
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("mylist")));
    // Checked before the failing save, so that the single error expected at the end is known to
    // come from that one.
    EXPECT_EQ(rig.dialogs.errors, QStringList());
    EXPECT_EQ(rig.dialogs.titles.last(), QStringLiteral("保存点歌单"));

    rig.dialogs.saveAnswer = dir.filePath("taken.tvp");
    rig.actions.savePlaylistFile();
    EXPECT_EQ(rig.dialogs.errors, QStringList{"Cannot Create " + dir.filePath("taken.tvp")});
}

// Opening a shorter playlist leaves nothing of the longer one; the song that
// plays goes on.
TEST(PlaylistActions, OpenPlaylistFileReplacesTheList)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("short.tvp");
    // The grid format starts with "columns,rows", then has "cw column,width" lines and cells as
    // "column,row,text". "1,0,X" therefore puts the title X in row 0.
    writeFile(path, "5,1\r\ncw 0,21\r\n1,0,X\r\n");
    PlaylistRig rig;
    rig.setList({"A|a", "B|b", "C|c"});
    rig.playlist.setPlayingRow(2);
    int shown = 0;
    QObject::connect(&rig.actions, &PlaylistActions::showRequested, [&shown] { ++shown; });

    rig.dialogs.openAnswer = {path};
    rig.actions.openPlaylistFile();
    EXPECT_EQ(rig.list(), QStringList{"X"});
    // The playing song is not in the new list, so no row stands for it; the empty call list shows
    // that the player was left running.
    EXPECT_EQ(rig.playlist.playingRow(), -1);
    EXPECT_EQ(rig.player.calls, QStringList());
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(rig.dialogs.asked.last(),
              QStringLiteral("open ") + PlaylistActions::PlaylistFileFilter + "||0");
    EXPECT_EQ(rig.dialogs.titles.last(), QStringLiteral("打开点歌单"));
}

TEST(PlaylistActions, OpenPlaylistFileThatCannotBeOpened)
{
    PlaylistRig rig;
    rig.setList({"A|a", "B|b"});
    int shown = 0;
    QObject::connect(&rig.actions, &PlaylistActions::showRequested, [&shown] { ++shown; });
    rig.dialogs.openAnswer = {"/nonexistent/x.tvp"};
    rig.actions.openPlaylistFile();
    // The menu command reports the failure in a dialog and does not ask for the list to be shown,
    // whereas loadPlaylistFile throws GridFileError for a missing file.
    EXPECT_EQ(rig.dialogs.errors, QStringList{"Cannot open file /nonexistent/x.tvp"});
    EXPECT_EQ(rig.list(), (QStringList{"", ""})); // emptied, the row count kept
    EXPECT_EQ(shown, 0);
}

TEST(PlaylistActions, LoadPlaylistFileAndTheKeptList)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list_history.txt");
    // "2,0,Playing" is a marker saved in column 2 of row 0. It must not come back, since nothing
    // of a loaded list is playing.
    writeFile(path, "5,2\r\n1,0,A\r\n2,0,Playing\r\n1,1,B\r\n4,1,b\r\n");
    PlaylistRig rig;
    rig.setList({"old|o", "old2", "old3"});
    rig.playlist.setPlayingRow(1);
    rig.actions.loadPlaylistFile(path);
    EXPECT_EQ(rig.list(), (QStringList{"A", "B|b"}));
    EXPECT_EQ(rig.playlist.playingRow(), -1);
    // Nothing of the loaded list plays: the file's marker is not shown.
    EXPECT_EQ(rig.playlist.cell(0, PlaylistModel::Marker), QString());
    EXPECT_THROW(rig.actions.loadPlaylistFile(dir.filePath("missing.tvp")), GridFileError);

    PlaylistRig fresh;
    // Unlike loadPlaylistFile, restoring the kept list accepts a missing file and leaves the one
    // blank row.
    fresh.actions.restoreKeptPlaylist(dir.filePath("missing.txt"));
    EXPECT_EQ(fresh.list(), QStringList{""});
    fresh.actions.restoreKeptPlaylist(path);
    EXPECT_EQ(fresh.list(), (QStringList{"A", "B|b"}));
    fresh.actions.saveKeptPlaylist(dir.filePath("again.txt"));
    QFile a(path), b(dir.filePath("again.txt"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Empty cells are not written and the marker is gone. The input had no "cw" lines, so the five
    // widths are the model's own.
    EXPECT_EQ(b.readAll(), QByteArray("5,2\r\ncw 0,21\r\ncw 1,157\r\ncw 2,42\r\ncw 3,100\r\n"
                                      "cw 4,27\r\n1,0,A\r\n1,1,B\r\n4,1,b\r\n"));
}
