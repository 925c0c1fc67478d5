/*
 * Runs the main window's single download and the playlist's batch download from click to finish,
 * with no network. The rig's downloaders record each request as "address -> file" and move on only
 * when a test calls raiseProgress or finish, so every state between can be checked. Each test
 * starts the application, sets the dialog answer before the trigger that asks for it, and ends by
 * checking that the other kind of download got no request.
 */
#include "apprig.h"

#include "app/mainwindow.h"
#include "playlist/batchdownload.h"
#include "playlist/playlistwindow.h"

#include <QAction>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

struct DownloadsFixture : ::testing::Test, AppRig
{
    // Found by object name, so a renamed button gives nullptr; call it after start().
    QPushButton *downloadButton()
    {
        return app->mainWindow().findChild<QPushButton *>(QStringLiteral("downloadbutton"));
    }
};

} // namespace

// The main window's "下载" button runs the download of the song that plays on
// its own downloader, and its caption follows the transfer.
TEST_F(DownloadsFixture, TheDownloadButtonFollowsItsTransfer)
{
    start();
    QPushButton *button = downloadButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("下载"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("下载当前正在播放的歌曲"));

    player->setUrl(QStringLiteral("http://h/yue.wma"));
    app->panel().setRequestText(QStringLiteral("月亮"));
    // The answer has no extension: the request below gains ".wma", the one in the song's address.
    dialogs->saveAnswer = dir + "yue";
    button->click();
    EXPECT_EQ(songDownloader->requests, QStringList{"http://h/yue.wma -> " + dir + "yue.wma"});
    EXPECT_EQ(dialogs->proposedName, QStringLiteral("月亮.wma"));
    EXPECT_EQ(button->text(), QStringLiteral("停止"));
    // 900 of 2000 bytes gives the caption 45%.
    songDownloader->raiseProgress(2000, 900);
    EXPECT_EQ(button->text(), QStringLiteral("45%"));
    songDownloader->finish(dir + "yue.wma", 2000);
    EXPECT_EQ(button->text(), QStringLiteral("下载"));
    EXPECT_TRUE(batchDownloader->requests.isEmpty());
    app->closeMainWindow();
}

// "批量下载点到的歌曲" in the playlist window asks for the folder and runs
// the batch on the two batch downloaders in turn.
TEST_F(DownloadsFixture, ThePlaylistMenuRunsTheBatch)
{
    start();
    PlaylistModel &list = app->playlist();
    list.setRows(2);
    list.setTitle(0, QStringLiteral("A"));
    list.setAddress(0, QStringLiteral("http://h/a.mp3"));
    list.setTitle(1, QStringLiteral("B"));
    list.setAddress(1, QStringLiteral("http://h/b.mp3"));
    dialogs->folderAnswer = QStringLiteral("/down");
    app->playlistWindow().batchDownloadAction()->trigger();
    EXPECT_EQ(dialogs->asked, QStringList{QStringLiteral("folder 请选择路径：")});
    EXPECT_EQ(batchDownloader->requests, QStringList{"http://h/a.mp3 -> /down/A.mp3"});
    // Finishing row 0 is what makes the second downloader ask for row 1; until then its request
    // list would be empty.
    batchDownloader->finish(QString(), 1);
    EXPECT_EQ(batchDownloader2->requests, QStringList{"http://h/b.mp3 -> /down/B.mp3"});
    batchDownloader2->finish(QString(), 1);
    EXPECT_EQ(app->batchDownload().downloadRow(), 0);
    EXPECT_EQ(list.cell(1, PlaylistModel::DownloadStatus), QStringLiteral("已下载"));
    EXPECT_TRUE(songDownloader->requests.isEmpty());
    app->closeMainWindow();
}
