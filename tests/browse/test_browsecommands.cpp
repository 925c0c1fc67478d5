// The browse commands inside the whole application, with fake back ends.

#include "apprig.h"

#include "browse/aboutwindow.h"
#include "browse/chartactions.h"
#include "browse/chartwindow.h"
#include "browse/launchers.h"
#include "browse/webwindow.h"
#include "core/text.h"
#include "playlist/playlistactions.h"
#include "playlist/playlistwindow.h"
#include "search/searchcontroller.h"
#include "support/files.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

using Command = CommandMap::Command;

namespace {

struct BrowseCommands : ::testing::Test, AppRig
{
    void SetUp() override
    {
        QFile ini(dir + "tvl.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(Text::toGbk(QStringLiteral("[站点]\r\n排行站点=charts.test:81\r\n")));
        ini.close();
        start();
    }

    QByteArray chartPage(const QStringList &words)
    {
        QByteArray page = "<BODY><OL>";
        for (const QString &w : words)
            page += "<LI><A href=\"/zsmp3?word=" + Text::toGbk(w) + "\">x</A>";
        return page + "</OL></BODY>";
    }
};

} // namespace

// Every chart entry: the window shows, the button reads the entry's loading
// message, the pairing is the entry's, and the chart loader (not the search
// loader) asks for the entry's page on the chart site.
TEST_F(BrowseCommands, ChartEntriesShowTheWindowAndLoadTheirPage)
{
    const struct {
        const char *caption;
        const char *message;
        const char *path;
        bool paired;
    } entries[] = {
        {"最新流行", "正在载入数据\"最新流行歌曲\"，请稍等", "/topsongs.php", false},
        {"怀旧经典", "正在载入数据\"怀旧经典\"，请稍等", "/fenlei.php?fenlei=huaijiu", true},
        {"民歌时尚", "正在载入数据\"民歌时尚\"，请稍等", "/fenlei.php?fenlei=minge", false},
        {"校园民谣", "正在载入数据\"校园民谣\"，请稍等", "/fenlei.php?fenlei=xiaoyuan", false},
        {"摇滚前线", "正在载入数据\"摇滚前线\"，请稍等", "/fenlei.php?fenlei=yaogun", true},
        {"影视金曲", "正在载入数据\"影视金曲\"，请稍等", "/fenlei.php?fenlei=yingshi", true},
    };
    ChartWindow &window = app->chartWindow();
    for (const auto &e : entries) {
        window.hide();
        app->commands().run(Command::Chart, QString::fromUtf8(e.caption));
        EXPECT_TRUE(window.isVisible()) << e.caption;
        EXPECT_EQ(window.button()->text(), QString::fromUtf8(e.message));
        EXPECT_EQ(app->chartActions().linksPaired(), e.paired) << e.caption;
        EXPECT_EQ(chartLoader->navigations.last(),
                  QStringLiteral("http://charts.test:81") + QString::fromUtf8(e.path));
    }
    EXPECT_TRUE(loader->navigations.isEmpty());
}

// A paired chart page fills title and singer; the button then imports the
// titles in place of the playlist, hides the chart and shows the playlist,
// without playing anything.
TEST_F(BrowseCommands, ChartFillsTheGridAndTheButtonImportsTheTitles)
{
    app->playlistActions().replacePlaylist({{"old", "http://x/old.mp3"}});
    app->commands().run(Command::Chart, QStringLiteral("怀旧经典"));
    ASSERT_TRUE(chartLoader->complete(chartPage({"Song A", "Singer A", "歌曲二", "歌手二"})));
    const TextGridModel &grid = app->chartActions().grid();
    ASSERT_EQ(grid.rows(), 3);
    EXPECT_EQ(grid.rowTexts(1), QStringList({"song a", "singer a"}));
    EXPECT_EQ(grid.rowTexts(2), QStringList({"歌曲二", "歌手二"}));
    EXPECT_EQ(app->chartWindow().button()->text(), QStringLiteral("添加至点歌列表播放"));

    player->calls.clear();
    app->chartWindow().button()->click();
    EXPECT_FALSE(app->chartWindow().isVisible());
    EXPECT_TRUE(app->playlistWindow().isVisible());
    ASSERT_EQ(app->playlist().rows(), 2);
    EXPECT_EQ(app->playlist().title(0), QStringLiteral("song a"));
    EXPECT_EQ(app->playlist().title(1), QStringLiteral("歌曲二"));
    EXPECT_TRUE(app->playlist().cell(0, PlaylistModel::Address).isEmpty());
    EXPECT_FALSE(player->calls.contains(QStringLiteral("play")));
    EXPECT_TRUE(loader->navigations.isEmpty());
}

// A failed load or a page without links leaves one empty row and the ready
// caption; the button then leaves the playlist as it is.
TEST_F(BrowseCommands, AFailedLoadEndsTheLoadingMessageAndImportsNothing)
{
    app->commands().run(Command::Chart, QStringLiteral("最新流行"));
    ASSERT_TRUE(chartLoader->complete(chartPage({"a", "b"})));
    app->commands().run(Command::Chart, QStringLiteral("民歌时尚"));
    ASSERT_TRUE(chartLoader->fail());
    const TextGridModel &grid = app->chartActions().grid();
    EXPECT_EQ(grid.rows(), 2);
    EXPECT_EQ(grid.rowTexts(1), QStringList({"", ""}));
    EXPECT_EQ(app->chartWindow().button()->text(), ChartActions::readyCaption());
    app->playlistActions().replacePlaylist({{"old", ""}});
    app->chartWindow().button()->click();
    EXPECT_EQ(app->playlist().rows(), 1);
    EXPECT_EQ(app->playlist().title(0), QStringLiteral("old"));
}

// The search loader's completions never reach the chart, nor the chart's the search.
TEST_F(BrowseCommands, EachLoaderFeedsOnlyItsOwnWindow)
{
    app->commands().run(Command::Chart, QStringLiteral("最新流行"));
    app->search().search(QStringLiteral("x"));
    ASSERT_TRUE(loader->complete(chartPage({"from search"})));
    EXPECT_TRUE(app->chartActions().grid().cell(1, 0).isEmpty());
    ASSERT_TRUE(chartLoader->complete(chartPage({"from chart"})));
    EXPECT_EQ(app->chartActions().grid().cell(1, 0), QStringLiteral("from chart"));
    EXPECT_TRUE(app->search().capturedPage().contains("from search"));
}

// The web window shows on "当前页面" and on a category; with no web engine
// module in the program folder it says so instead of crashing, and never
// starts the engine.
TEST_F(BrowseCommands, SingerAlbumWithoutTheEngineShowsAMessage)
{
    WebWindow &web = app->webWindow();
    EXPECT_EQ(web.statusText(), QStringLiteral("浏览器状态") + QString(23, ' '));
    app->commands().run(Command::SingerAlbum, QStringLiteral("华人女歌手"));
    EXPECT_TRUE(web.isVisible());
    EXPECT_EQ(web.view(), nullptr);
    EXPECT_TRUE(web.failureText().contains(QStringLiteral("无法启动网页浏览组件")));
    web.hide();
    app->commands().run(Command::ShowSingerAlbum);
    EXPECT_TRUE(web.isVisible());
    web.goBack();
    web.goForward();
    EXPECT_TRUE(messages.isEmpty());
}

// Song links of the browser: a search link requests its word like the request
// box does; a media link plays at once as the only candidate.
TEST_F(BrowseCommands, BrowserSongLinksPlayInTunvale)
{
    app->playlist().setPlayingRow(0);
    emit app->webWindow().searchWanted(QStringLiteral("晨光小调"));
    EXPECT_EQ(app->panel().requestText(), QStringLiteral("晨光小调"));
    ASSERT_EQ(loader->navigations.size(), 1);
    EXPECT_EQ(loader->navigations.last(), app->search().searchAddress(QStringLiteral("晨光小调")));
    EXPECT_EQ(app->playlist().playingRow(), -1);

    app->playlist().setPlayingRow(0);
    emit app->webWindow().mediaWanted(QStringLiteral("7"), QStringLiteral("http://h/media/7.mp3"));
    EXPECT_FALSE(loader->loading);
    EXPECT_EQ(player->url(), QStringLiteral("http://h/media/7.mp3"));
    EXPECT_EQ(app->candidates().rows(), 2);
    EXPECT_EQ(app->candidates().address(1), QStringLiteral("http://h/media/7.mp3"));
    EXPECT_EQ(app->playlist().playingRow(), -1);
}

// "网络广播电台" from both menus and "在线升级" look in the program folder,
// whatever the current folder is.
TEST_F(BrowseCommands, LaunchersStartProgramsOfTheProgramFolder)
{
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    app->commands().run(Command::NetRadio);
    QDir::setCurrent(before);
    EXPECT_EQ(shell->started, QStringList({dir + "tools/Airdeck"}));

    dialogs->yesAnswer = false;
    app->commands().run(Command::Update);
    EXPECT_EQ(dialogs->asked.last(),
              QStringLiteral("ask 在线升级时需要关闭当前程序，确认要关闭吗？"));
    EXPECT_EQ(dialogs->askCaptions.last(), QStringLiteral("系统提示"));
    EXPECT_EQ(shell->started.size(), 1);
    EXPECT_FALSE(app->hasClosed());
}

// Yes closes Tunvale through the normal closing, which saves the lists and
// settings, once the updater runs; with no updater that starts, it says so
// and closes nothing. A net radio that does not start is said too.
TEST_F(BrowseCommands, UpgradeClosesOnlyOnceTheUpdaterStarted)
{
    shell->succeed = false;
    dialogs->yesAnswer = true;
    app->commands().run(Command::Update);
    EXPECT_EQ(shell->started, QStringList({dir + "Update"}));
    EXPECT_FALSE(app->hasClosed());
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(dialogs->messages.last(),
              QStringLiteral("无法启动升级程序：找不到或不能运行 %1Update。Tunvale没有关闭。")
                  .arg(dir));
    app->commands().run(Command::NetRadio);
    ASSERT_EQ(dialogs->messages.size(), 2);
    EXPECT_EQ(dialogs->messages.last(),
              QStringLiteral("无法启动网络广播电台：找不到或不能运行 %1tools/Airdeck").arg(dir));

    shell->succeed = true;
    app->playlistActions().replacePlaylist({{"kept song", ""}});
    app->commands().run(Command::Update);
    EXPECT_TRUE(app->hasClosed());
    EXPECT_TRUE(Text::fromGbk(readFile(dir + "list_history.txt")).contains("kept song"));
    EXPECT_TRUE(QFileInfo::exists(dir + "tvl.ini"));
}

// The about window is made when it is first wanted, not at start; hiding to
// the tray and closing pass over it until then.
TEST_F(BrowseCommands, TheAboutWindowIsMadeAtItsFirstUse)
{
    const auto aboutWindows = [] {
        int count = 0;
        for (QWidget *window : QApplication::topLevelWidgets())
            count += qobject_cast<AboutWindow *>(window) != nullptr;
        return count;
    };
    EXPECT_EQ(aboutWindows(), 0);
    app->commands().run(Command::Help);
    EXPECT_EQ(aboutWindows(), 1);
    EXPECT_TRUE(app->aboutWindow().isVisible());
    app->commands().run(Command::About);
    EXPECT_EQ(aboutWindows(), 1);
}

// "使用帮助" and "关于" set the page of the about window, open or not; its link
// label opens the home page; the four addresses open in the desktop's browser.
TEST_F(BrowseCommands, AboutPagesAndAddresses)
{
    AboutWindow &about = app->aboutWindow();
    app->commands().run(Command::About);
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(about.currentPage(), AboutWindow::Copyright);
    app->commands().run(Command::Help);
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(about.currentPage(), AboutWindow::Help);
    EXPECT_EQ(about.pageCaption(about.currentPage()), QStringLiteral("按键帮助"));
    app->commands().run(Command::About);
    EXPECT_EQ(about.currentPage(), AboutWindow::Copyright);

    const QString home = QStringLiteral(TUNVALE_HOME_PAGE_ADDRESS);
    EXPECT_EQ(about.linkLabel()->text(),
              QStringLiteral("请访问 ") + home + "    获取升级信息" + QString(18, ' '));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(about.linkLabel(), &press);
    QCoreApplication::sendEvent(about.linkLabel(), &release);
    ASSERT_EQ(shell->opened, QStringList({home}));

    for (int i = 1; i <= 3; ++i)
        app->commands().run(Command::HomePage, i);
    app->commands().run(Command::GuestBook);
    EXPECT_EQ(shell->opened,
              QStringList({home, TUNVALE_HOME_PAGE_ADDRESS, TUNVALE_HOME_PAGE_ADDRESS2,
                           TUNVALE_HOME_PAGE_ADDRESS3, TUNVALE_GUEST_BOOK_ADDRESS}));
    EXPECT_FALSE(app->hasClosed());
}

namespace {

// Tunvale with a search site of its own in tvl.ini.
struct OwnSite : ::testing::Test, AppRig
{
    void SetUp() override
    {
        QFile ini(dir + "tvl.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(Text::toGbk(QStringLiteral("[站点]\r\n搜索站点=home.test:82\r\n")));
        ini.close();
        start();
    }
};

} // namespace

// The home page is one address: the about label names it, its click opens it,
// "Tunvale主页" loads it and "地址一（主）" opens it, all on the configured site.
TEST_F(OwnSite, HomePageIsOneAddress)
{
    const QString home = QStringLiteral("http://home.test:82/");
    AboutWindow &about = app->aboutWindow();
    EXPECT_EQ(about.linkLabel()->text(), AboutWindow::linkCaption(home));
    EXPECT_EQ(about.linkLabel()->textFormat(), Qt::PlainText);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(about.linkLabel(), &release);
    app->commands().run(Command::HomePage, 1);
    EXPECT_EQ(shell->opened, QStringList({home, home}));
    EXPECT_EQ(app->webWindow().homePage(), home);
}
