#include "test_mainwindow_helpers.h"

#include "core/errorreport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QStringList lines(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *text : texts)
        out << QString::fromUtf8(text);
    return out;
}

QStringList topMenuCaptions(MainWindow &window)
{
    QStringList captions;
    for (QAction *action : window.menuBar()->actions())
        captions << action->text();
    return captions;
}

QMenu *topMenu(MainWindow &window, const char *caption)
{
    QAction *action = menuBarAction(window, QString::fromUtf8(caption));
    return action ? action->menu() : nullptr;
}

} // namespace

// The whole menu bar as it stands with the options at their defaults.
TEST(MainWindowMenus, MenuBarItemsInOrderWithCheckMarks)
{
    MainWindowFixture f;
    EXPECT_EQ(topMenuCaptions(*f.window),
              lines({"文件", "播放", "选项", "排行榜", "功能窗口", "升级"}));

    const struct { const char *menu; QStringList items; } menus[] = {
        {"文件", lines({"打开音乐文件", "打开点歌单", "-", "歌曲详细信息", "-", "退出"})},
        {"播放", lines({"播放", "暂停", "停止", "上一首", "下一首", "换址重试", "-",
                        "列表顺序播放"})},
        {"选项", lines({"点歌进程复位", "清除点歌栏历史记录", "-", "[ ] 启用点歌单模式",
                        "换址设置 >", "  [ ] 5秒连接超时换址", "  [ ] 30秒缓冲超时换址",
                        "换曲设置(点歌单模式) >", "  [ ] 搜索不到歌曲时换曲",
                        "  [ ] 有效地址到底时换曲", "[x] 有效性检测", "-", "换肤设置 >",
                        "  当前皮肤 (disabled)", "  -", "  选择皮肤...", "-",
                        "[ ] 设置为最小化至托盘"})},
        {"排行榜", lines({"最新流行", "-", "怀旧经典", "民歌时尚", "校园民谣", "摇滚前线",
                          "影视金曲", "-", "歌手与专辑 >", "  当前页面", "  -", "  华人男歌手",
                          "  华人女歌手", "  华人乐队组合", "  日韩男歌手", "  日韩女歌手",
                          "  日韩音乐组合", "  欧美音乐"})},
        {"功能窗口", lines({"点歌列表", "候选地址", "同步歌词", "-", "历史记录", "-",
                            "网络广播电台"})},
        {"升级", lines({"使用帮助", "-", "在线升级", "主页 >", "  地址一（主）", "  地址二",
                        "  地址三", "留言板/错误报告", "关于"})},
    };
    for (const auto &menu : menus) {
        QMenu *shown = topMenu(*f.window, menu.menu);
        ASSERT_NE(shown, nullptr) << menu.menu;
        EXPECT_EQ(describeMenu(shown), menu.items) << menu.menu;
    }
}

TEST(MainWindowMenus, TrayMenuItemsInOrderWithCheckMarks)
{
    MainWindowFixture f;
    EXPECT_EQ(describeMenu(f.window->trayMenu()),
              lines({"显示主界面", "打开 >", "  点歌单", "  本地音乐", "功能窗口 >", "  点歌列表",
                     "  候选地址", "  同步歌词", "  历史记录", "  歌手与专辑", "  网络广播电台",
                     "[x] 状态悬浮窗", "-", "[ ] 单曲重复", "-", "播放", "暂停", "停止", "上一首",
                     "下一首", "-", "换址重试", "-", "退出"}));
}

// Every check mark shows its option after Options::changed, both ways.
TEST(MainWindowMenus, CheckMarksFollowOptions)
{
    MainWindowFixture f;
    const struct { bool Options::*option; bool tray; const char *path; } marks[] = {
        {&Options::playlistMode, false, "选项|启用点歌单模式"},
        {&Options::connectTimeout, false, "选项|换址设置|5秒连接超时换址"},
        {&Options::bufferTimeout, false, "选项|换址设置|30秒缓冲超时换址"},
        {&Options::nextSongWhenNotFound, false, "选项|换曲设置(点歌单模式)|搜索不到歌曲时换曲"},
        {&Options::nextSongAtListEnd, false, "选项|换曲设置(点歌单模式)|有效地址到底时换曲"},
        {&Options::validityCheck, false, "选项|有效性检测"},
        {&Options::minimizeToTray, false, "选项|设置为最小化至托盘"},
        {&Options::statusWindow, true, "状态悬浮窗"},
        {&Options::repeatSong, true, "单曲重复"},
    };
    for (const auto &mark : marks) {
        const QString path = QString::fromUtf8(mark.path);
        QAction *action = mark.tray ? trayAction(*f.window, path) : menuBarAction(*f.window, path);
        ASSERT_NE(action, nullptr) << mark.path;
        for (bool value : {true, false, true}) {
            f.options.*mark.option = value;
            f.options.notify();
            EXPECT_EQ(action->isChecked(), value) << mark.path;
        }
    }
}

// Choosing a checkable item never leaves Qt's own flip behind: the mark ends
// as the option says, whether the handler changed the option or not.
TEST(MainWindowMenus, ChoosingACheckItemShowsTheOptionAfterwards)
{
    MainWindowFixture f;
    QAction *validity = menuBarAction(*f.window, QStringLiteral("选项|有效性检测"));
    ASSERT_NE(validity, nullptr);

    validity->trigger(); // no handler yet: the option stays on
    EXPECT_TRUE(validity->isChecked());

    // A handler that flips the option without notifying: the mark still follows.
    f.window->actions().toggleValidityCheck = [&] {
        f.options.validityCheck = !f.options.validityCheck;
    };
    validity->trigger();
    EXPECT_FALSE(validity->isChecked());
}

// Each command item calls its own callback, once; chart and singer items pass
// their category, home pages their number.
TEST(MainWindowMenus, ItemsCallTheirCallbacks)
{
    MainWindowFixture f;
    f.recordAll();
    const struct { bool tray; const char *path; const char *call; } items[] = {
        {false, "文件|打开音乐文件", "openMusicFiles"},
        {false, "文件|打开点歌单", "openPlaylistFile"},
        {false, "文件|歌曲详细信息", "songInfo"},
        {false, "播放|播放", "play"},
        {false, "播放|暂停", "pause"},
        {false, "播放|停止", "stop"},
        {false, "播放|上一首", "previous"},
        {false, "播放|下一首", "next"},
        {false, "播放|换址重试", "addressSwitch"},
        {false, "播放|列表顺序播放", "playInOrder"},
        {false, "选项|点歌进程复位", "reset"},
        {false, "选项|清除点歌栏历史记录", "clearRequestHistory"},
        {false, "选项|启用点歌单模式", "togglePlaylistMode"},
        {false, "选项|换址设置|5秒连接超时换址", "toggleConnectTimeout"},
        {false, "选项|换址设置|30秒缓冲超时换址", "toggleBufferTimeout"},
        {false, "选项|换曲设置(点歌单模式)|搜索不到歌曲时换曲", "toggleNextWhenNotFound"},
        {false, "选项|换曲设置(点歌单模式)|有效地址到底时换曲", "toggleNextAtListEnd"},
        {false, "选项|有效性检测", "toggleValidityCheck"},
        {false, "选项|换肤设置|选择皮肤...", "chooseSkin"},
        {false, "排行榜|最新流行", "chart=最新流行"},
        {false, "排行榜|影视金曲", "chart=影视金曲"},
        {false, "排行榜|歌手与专辑|当前页面", "showSingerAlbum"},
        {false, "排行榜|歌手与专辑|华人女歌手", "singerAlbum=华人女歌手"},
        {false, "排行榜|歌手与专辑|欧美音乐", "singerAlbum=欧美音乐"},
        {false, "功能窗口|点歌列表", "showPlaylist"},
        {false, "功能窗口|候选地址", "showCandidates"},
        {false, "功能窗口|同步歌词", "showLyrics"},
        {false, "功能窗口|历史记录", "showHistory"},
        {false, "功能窗口|网络广播电台", "netRadio"},
        {false, "升级|使用帮助", "help"},
        {false, "升级|在线升级", "update"},
        {false, "升级|主页|地址一（主）", "homePage=1"},
        {false, "升级|主页|地址三", "homePage=3"},
        {false, "升级|留言板/错误报告", "guestBook"},
        {false, "升级|关于", "about"},
        {true, "打开|点歌单", "openPlaylistFile"},
        {true, "打开|本地音乐", "openMusicFiles"},
        {true, "功能窗口|点歌列表", "showPlaylist"},
        {true, "功能窗口|候选地址", "showCandidates"},
        {true, "功能窗口|同步歌词", "showLyrics"},
        {true, "功能窗口|历史记录", "showHistory"},
        {true, "功能窗口|歌手与专辑", "showSingerAlbum"},
        {true, "功能窗口|网络广播电台", "netRadio"},
        {true, "状态悬浮窗", "toggleStatusWindow"},
        {true, "单曲重复", "repeat"},
        {true, "播放", "play"},
        {true, "暂停", "pause"},
        {true, "停止", "stop"},
        {true, "上一首", "previous"},
        {true, "下一首", "next"},
        {true, "换址重试", "addressSwitch"},
    };
    for (const auto &item : items) {
        const QString path = QString::fromUtf8(item.path);
        QAction *action = item.tray ? trayAction(*f.window, path) : menuBarAction(*f.window, path);
        ASSERT_NE(action, nullptr) << item.path;
        f.calls.clear();
        action->trigger();
        EXPECT_EQ(f.calls, QStringList{QString::fromUtf8(item.call)}) << item.path;
    }
}

// Unset callbacks do nothing, and a callback that throws reaches the error
// report instead of Qt.
TEST(MainWindowMenus, UnsetCallbacksDoNothingAndFailuresAreReported)
{
    MainWindowFixture f;
    for (QAction *action : {menuBarAction(*f.window, QStringLiteral("播放|播放")),
                            menuBarAction(*f.window, QStringLiteral("排行榜|最新流行")),
                            menuBarAction(*f.window, QStringLiteral("升级|主页|地址二"))})
        action->trigger();

    QStringList reports;
    ErrorReport::setReporter([&](const QString &message) { reports << message; });
    f.window->actions().play = [] { throw std::runtime_error("player gone"); };
    menuBarAction(*f.window, QStringLiteral("播放|播放"))->trigger();
    ErrorReport::setReporter([](const QString &) {});
    EXPECT_EQ(reports, QStringList{QStringLiteral("player gone")});
}

TEST(MainWindowMenus, SkinCaptionIsSettable)
{
    MainWindowFixture f;
    f.window->setSkinCaption(QStringLiteral("当前皮肤:default.skn"));
    QAction *caption = menuBarAction(*f.window, QStringLiteral("选项|换肤设置|当前皮肤:default.skn"));
    ASSERT_NE(caption, nullptr);
    EXPECT_FALSE(caption->isEnabled());
    EXPECT_EQ(f.window->skinCaption(), QStringLiteral("当前皮肤:default.skn"));
}

// Both "退出" items close the window, also while it is hidden in the tray;
// the closing is announced once.
TEST(MainWindowMenus, BothExitItemsCloseTheWindowOnce)
{
    const struct { bool tray; bool hidden; } cases[] = {{false, false}, {true, false}, {true, true}};
    for (const auto &c : cases) {
        MainWindowFixture f;
        f.window->show();
        if (c.hidden)
            f.window->hide();
        QAction *exit = c.tray ? trayAction(*f.window, QStringLiteral("退出"))
                               : menuBarAction(*f.window, QStringLiteral("文件|退出"));
        ASSERT_NE(exit, nullptr);
        exit->trigger();
        EXPECT_FALSE(f.window->isVisible());
        EXPECT_EQ(f.closings, 1) << c.tray << c.hidden;
        f.window->close();
        EXPECT_EQ(f.closings, 1);
    }
}
