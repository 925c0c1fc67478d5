#include "apprig.h"
#include "browse/chartactions.h"
#include "playlist/playlistwindow.h"
#include "core/text.h"
#include "playlist/historyactions.h"
#include "playlist/playlistactions.h"
#include "support/files.h"
#include "support/loopbackserver.h"

#include <QAction>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

// The playlist and the history reach their files within a second of a change,
// without a closing, so a killed Tunvale loses nothing older.
TEST(KeptLists, SavedShortlyAfterEachChange)
{
    AppRig rig;
    rig.start();
    rig.app->keepListsSaved();
    const QString list = rig.dir + PlaylistActions::KeptPlaylistFileName;
    const QString history = rig.dir + HistoryActions::HistoryFileName;
    QTest::qWait(Application::SaveDelayMs * 2);
    EXPECT_EQ(readFile(list), QByteArray("<missing>")) << "reading the kept lists writes nothing";

    rig.app->playlistActions().addSong(u("晨光小调"));
    rig.app->historyActions().addHistoryEntry(u("晨光小调"), u("http://h/1.mp3"));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitUntil([&] {
        return readFile(list).contains(Text::toGbk(u("1,0,晨光小调")))
            && readFile(history).contains("1,0,http://h/1.mp3");
    }, 1000));
    EXPECT_LT(clock.elapsed(), 1000);
}

// A stream of changes, such as a batch download's progress, holds no save
// back: the first change is on disk soon after it was made, while the stream
// goes on; an import made meanwhile is saved as a whole.
TEST(KeptLists, AStreamOfChangesHoldsNoSaveBack)
{
    AppRig rig;
    rig.start();
    rig.app->keepListsSaved();
    const QString list = rig.dir + PlaylistActions::KeptPlaylistFileName;
    rig.app->playlistActions().addSong(u("A"));
    QElapsedTimer clock;
    clock.start();
    bool saved = false;
    for (int step = 0; step < 40 && !saved; ++step) {
        rig.app->playlist().setCell(0, PlaylistModel::DownloadStatus, QString::number(step));
        QTest::qWait(Application::SaveDelayMs / 6);
        saved = readFile(list).contains("1,0,A");
    }
    EXPECT_TRUE(saved) << "nothing written while changes went on";
    EXPECT_LT(clock.elapsed(), 1500);

    QList<PlaylistSong> songs;
    for (int i = 0; i < 2000; ++i)
        songs.append({QString::number(i), QString()});
    rig.app->playlistActions().replacePlaylist(songs);
    ASSERT_TRUE(waitUntil([&] { return readFile(list).contains("1,1999,1999"); }, 2000));
}

// The closing saves stay as they were; no later timer writes over them.
TEST(KeptLists, ClosingStopsTheTimers)
{
    AppRig rig;
    rig.start();
    rig.app->keepListsSaved();
    rig.app->playlistActions().addSong(u("A"));
    rig.app->closeMainWindow();
    const QString list = rig.dir + PlaylistActions::KeptPlaylistFileName;
    ASSERT_TRUE(readFile(list).contains("1,0,A"));
    writeFile(list, "changed");
    QTest::qWait(Application::SaveDelayMs * 2);
    EXPECT_EQ(readFile(list), QByteArray("changed"));
}

// The marker of the song that played when Tunvale last closed is not shown
// again while nothing plays; the file keeps its form.
TEST(KeptLists, ARestoredListShowsNoPlayingMarker)
{
    AppRig rig;
    const QString list = rig.dir + PlaylistActions::KeptPlaylistFileName;
    writeFile(list, "5,2\r\n1,0,A\r\n2,0,Playing\r\n1,1,B\r\n");
    rig.start();
    EXPECT_EQ(rig.app->playlist().title(1), u("B"));
    EXPECT_EQ(rig.app->playlist().cell(0, PlaylistModel::Marker), QString());
    writeFile(rig.dir + "list.tvp", "5,1\r\n1,0,C\r\n2,0,Playing\r\n");
    ASSERT_TRUE(rig.app->loadCommandLinePlaylist(rig.dir + "list.tvp"));
    EXPECT_EQ(rig.app->playlist().title(0), u("C"));
    EXPECT_EQ(rig.app->playlist().cell(0, PlaylistModel::Marker), QString());
}

// The volume of the last run is the player's at start, and the closing keeps
// the one set meanwhile; a value out of range leaves the player's own.
TEST(KeptLists, TheVolumeIsKeptInTheSettings)
{
    AppRig rig;
    const QString ini = rig.dir + "tvl.ini";
    writeFile(ini, Text::toGbk(u("[程序参数]\r\n音量=35\r\n")));
    rig.start();
    EXPECT_EQ(rig.player->volume(), 35);
    EXPECT_EQ(rig.app->panel().volume(), 35);
    rig.app->commands().run(CommandMap::SetVolume, 60);
    rig.app->closeMainWindow();
    EXPECT_TRUE(readFile(ini).contains(Text::toGbk(u("音量=60\r\n")))) << readFile(ini).constData();

    AppRig fresh;
    writeFile(fresh.dir + "tvl.ini", Text::toGbk(u("[程序参数]\r\n音量=500\r\n")));
    fresh.start();
    const int own = FakePlayer().volume();
    EXPECT_EQ(fresh.player->volume(), own);
}

namespace {

QStringList titles(PlaylistModel &list)
{
    QStringList out;
    for (int r = 0; r < list.rows(); ++r)
        out << list.title(r);
    return out;
}

void setList(PlaylistModel &list, const QStringList &songs)
{
    list.clearCells();
    list.setRows(int(songs.size()));
    for (int r = 0; r < songs.size(); ++r)
        list.setTitle(r, songs[r]);
}

QAction *restoreAction(AppRig &rig)
{
    return rig.app->playlistWindow().findChild<QAction *>(u("mirestore"));
}

} // namespace

// With the chart site down the button no longer says it loads, and pressing
// it leaves the list as it is: an import never replaces a list by nothing.
TEST(KeptLists, AChartThatDidNotLoadLeavesTheList)
{
    AppRig rig;
    rig.start();
    setList(rig.app->playlist(), {u("A"), u("B")});
    rig.app->chartActions().openChart(u("最新流行"));
    ASSERT_TRUE(rig.chartLoader->fail());
    EXPECT_EQ(rig.app->chartActions().buttonCaption(), ChartActions::readyCaption());
    rig.app->chartActions().addToPlaylist();
    EXPECT_EQ(titles(rig.app->playlist()), (QStringList{u("A"), u("B")}));
    ASSERT_NE(restoreAction(rig), nullptr);
    EXPECT_FALSE(restoreAction(rig)->isEnabled());
}

// Every import that replaces the list keeps the list it replaced; one
// "恢复上一个点歌列表" brings it back, also after a restart, and a second
// press undoes the first.
TEST(KeptLists, EveryImportKeepsTheListItReplaced)
{
    const struct {
        const char *name;
        std::function<void(AppRig &)> import;
    } imports[] = {
        {"chart", [](AppRig &rig) {
             rig.app->chartActions().openChart(u("最新流行"));
             rig.chartLoader->complete(Text::toGbk(
                 u("<html><body><a href=\"zsmp3?word=新歌\">新歌</a></body></html>")));
             rig.app->chartActions().addToPlaylist();
         }},
        {"music files", [](AppRig &rig) {
             rig.dialogs->openAnswer = {u("/music/新歌.mp3")};
             rig.app->playlistActions().openMusicFiles();
         }},
        {"history", [](AppRig &rig) {
             rig.app->historyActions().addHistoryEntry(u("新歌"), u("http://h/1.mp3"));
             rig.app->historyActions().importHistory();
         }},
    };
    for (const auto &import : imports) {
        SCOPED_TRACE(import.name);
        AppRig rig;
        rig.start();
        rig.app->keepListsSaved();
        setList(rig.app->playlist(), {u("A"), u("B")});
        import.import(rig);
        ASSERT_NE(titles(rig.app->playlist()), (QStringList{u("A"), u("B")}));
        const QStringList imported = titles(rig.app->playlist());
        EXPECT_TRUE(restoreAction(rig)->isEnabled());
        rig.app->closeMainWindow();

        rig.start();
        ASSERT_TRUE(restoreAction(rig)->isEnabled());
        restoreAction(rig)->trigger();
        EXPECT_EQ(titles(rig.app->playlist()), (QStringList{u("A"), u("B")}));
        restoreAction(rig)->trigger();
        EXPECT_EQ(titles(rig.app->playlist()), imported);
    }
}
