#include "apprig.h"
#include "core/text.h"
#include "lyrics/lyricactions.h"
#include "lyrics/lyricwindow.h"
#include "support/files.h"
#include "test_mainwindow_helpers.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListView>

// "同步歌词" in the menu bar and the tray menu shows the lyric window and
// searches on the lyric window's own loader at the search site's host.
TEST(LyricsCommand, ShowsTheWindowAndSearchesForTheRequest)
{
    AppRig rig;
    writeFile(rig.dir + "tvl.ini", Text::toGbk(QStringLiteral("[站点]\r\n搜索站点=lyrics.test:81\r\n")));
    rig.start();
    rig.app->panel().setRequestText(QStringLiteral("晨光小调"));
    QAction *item = menuBarAction(rig.app->mainWindow(), QStringLiteral("功能窗口|同步歌词"));
    ASSERT_NE(item, nullptr);
    item->trigger();

    LyricWindow &window = rig.app->lyricWindow();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.searchBox()->text(), QStringLiteral("晨光小调"));
    EXPECT_EQ(rig.lyricLoader->navigations,
              QStringList{"http://lyrics.test:81/m?rn=10&tn=baidump3lyric&ct=150994944"
                          "&word=%B3%BF%B9%E2%D0%A1%B5%F7&lm=-1"});
    EXPECT_TRUE(rig.loader->navigations.isEmpty());
    ASSERT_TRUE(rig.lyricLoader->complete("<FONT size=+1>T<BR>[00:01]a<BR></P>"));
    EXPECT_EQ(window.list()->model()->rowCount(), 2);
    // Searched before any song started: the lyrics follow the first that starts.
    rig.player->setUrl(QStringLiteral("http://lyrics.test:81/a.mp3"));
    rig.player->raiseMediaChange();
    rig.player->raisePositionChange(0, 1.5);
    EXPECT_EQ(window.highlightedRow(), 1);

    // Open already: the tray's item searches for what the box holds.
    window.searchBox()->setText(QStringLiteral("other"));
    QAction *tray = trayAction(rig.app->trayIcon(), QStringLiteral("功能窗口|同步歌词"));
    ASSERT_NE(tray, nullptr);
    tray->trigger();
    EXPECT_TRUE(rig.lyricLoader->navigations.last().contains("&word=other&lm=-1"));
    EXPECT_TRUE(rig.messages.isEmpty()) << rig.messages.join('\n').toStdString();
}
