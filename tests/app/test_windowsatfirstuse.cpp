#include "apprig.h"

#include "app/mainwindow.h"
#include "browse/chartwindow.h"
#include "browse/webwindow.h"
#include "core/mainpanel.h"
#include "lyrics/desktoplyricwindow.h"
#include "lyrics/lyricwindow.h"
#include "playback/songinfowindow.h"
#include "playback/statuswindow.h"
#include "playlist/historywindow.h"
#include "playlist/playlistactions.h"
#include "playlist/playlistwindow.h"
#include "search/candidatewindow.h"

#include <QAbstractItemView>
#include <QApplication>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Command = CommandMap::Command;

template <typename Window>
int count()
{
    int windows = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        windows += qobject_cast<Window *>(widget) != nullptr;
    return windows;
}

// How many of each secondary window exist, in one text, so that a failure
// names the window.
QString census()
{
    return QStringLiteral("playlist %1, candidates %2, lyrics %3, web %4, status %5, "
                          "history %6, song info %7, chart %8, desktop lyric %9")
        .arg(count<PlaylistWindow>())
        .arg(count<CandidateWindow>())
        .arg(count<LyricWindow>())
        .arg(count<WebWindow>())
        .arg(count<StatusWindow>())
        .arg(count<HistoryWindow>())
        .arg(count<SongInfoWindow>())
        .arg(count<ChartWindow>())
        .arg(count<DesktopLyricWindow>());
}

const QString NoneMade = QStringLiteral(
    "playlist 0, candidates 0, lyrics 0, web 0, status 0, history 0, song info 0, chart 0, "
    "desktop lyric 0");

struct WindowsAtFirstUse : ::testing::Test, AppRig
{
};

} // namespace

// The start makes the main window alone; each command that opens a window
// makes it then, once, and shows it.
TEST_F(WindowsAtFirstUse, EachCommandMakesItsWindowOnce)
{
    start();
    app->showMainWindow();
    EXPECT_EQ(census(), NoneMade);

    const struct
    {
        const char *name;
        std::function<void()> open;
        std::function<int()> made;
        std::function<bool()> shown;
    } cases[] = {
        {"playlist", [&] { app->commands().run(Command::ShowPlaylist); }, count<PlaylistWindow>,
         [&] { return app->playlistWindow().isVisible(); }},
        {"candidates", [&] { app->commands().run(Command::ShowCandidates); },
         count<CandidateWindow>, [&] { return app->candidateWindow().isVisible(); }},
        {"lyrics", [&] { app->commands().run(Command::ShowLyrics); }, count<LyricWindow>,
         [&] { return app->lyricWindow().isVisible(); }},
        {"history", [&] { app->commands().run(Command::ShowHistory); }, count<HistoryWindow>,
         [&] { return app->historyWindow().isVisible(); }},
        {"song info", [&] { app->commands().run(Command::ShowSongInfo); },
         count<SongInfoWindow>, [&] { return app->songInfoWindow().isVisible(); }},
        {"status", [&] { app->commands().run(Command::ToggleOption,
                                             QVariant::fromValue(Options::StatusWindow)); },
         count<StatusWindow>, [&] {
             // The option starts on: the first toggle turns it off, the second shows.
             app->commands().run(Command::ToggleOption,
                                 QVariant::fromValue(Options::StatusWindow));
             return app->statusWindow().isVisible();
         }},
        {"desktop lyric", [&] { app->options().set(Options::DesktopLyric, true); },
         count<DesktopLyricWindow>, [&] { return app->desktopLyricWindow().isVisible(); }},
        {"chart", [&] { app->commands().run(Command::Chart, QStringLiteral("最新流行")); },
         count<ChartWindow>, [&] { return app->chartWindow().isVisible(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        EXPECT_TRUE(c.shown());
        c.open();
        EXPECT_EQ(c.made(), 1);
    }
    app->closeMainWindow();
}

// A window made late shows what happened before it was made, as one made at
// start would show it by then.
TEST_F(WindowsAtFirstUse, ALateWindowShowsTheStateSoFar)
{
    start();
    app->showMainWindow();
    app->panel().setStatusLine(QStringLiteral("正在播放 late song"));
    app->panel().setPlayStateText(QStringLiteral("播放"));
    app->playlist().appendRow();
    app->playlist().setTitle(0, QStringLiteral("kept song"));
    ASSERT_EQ(count<StatusWindow>(), 0);

    EXPECT_EQ(app->statusWindow().songText(), QStringLiteral("正在播放 late song"));
    EXPECT_EQ(app->statusWindow().playStateText(), QStringLiteral("播放"));
    app->commands().run(Command::ShowPlaylist);
    EXPECT_TRUE(app->playlistWindow().isVisible());
    auto *grid = app->playlistWindow().findChild<QAbstractItemView *>(QStringLiteral("SGS"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), QStringLiteral("kept song"));
    app->closeMainWindow();
}

// Hiding to the tray and closing pass over windows that were never made, and
// make none but the desktop lyric's, whose look the closing save keeps.
TEST_F(WindowsAtFirstUse, ClosingMakesNoWindow)
{
    start();
    app->showMainWindow();
    app->options().set(Options::MinimizeToTray, true);
    app->mainWindow().showMinimized();
    QApplication::processEvents();
    app->closeMainWindow();
    EXPECT_TRUE(app->hasClosed());
    EXPECT_EQ(census(), QString(NoneMade).replace(QStringLiteral("desktop lyric 0"),
                                                  QStringLiteral("desktop lyric 1")));
    EXPECT_FALSE(app->desktopLyricWindow().isVisible());
}
