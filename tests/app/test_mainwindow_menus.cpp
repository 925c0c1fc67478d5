/*
 * Checks the menu bar and the tray menu for content, check marks and the commands their items run.
 * Whole menus are compared as the lines describeMenu() produces, and single items are reached by
 * caption paths. Check marks have to mirror Options whichever way an option changes, and a chosen
 * item has to send its command through the fixture's CommandMap. The last tests cover commands
 * without a handler, handlers that throw, and the skin caption.
 */
#include "test_mainwindow_helpers.h"


#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Builds expected lists from UTF-8 literals in the form describeMenu() gives: two blanks of indent
// for each submenu level, and the check mark before the caption.
QStringList lines(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *text : texts)
        out << QString::fromUtf8(text);
    return out;
}

// Keeps the mnemonics, so their letters and the order of the menus are compared as well.
QStringList topMenuCaptions(MainWindow &window)
{
    QStringList captions;
    for (QAction *action : window.menuBar()->actions())
        captions << action->text();
    return captions;
}

// Null both when no menu has this caption and when the item found has no submenu.
QMenu *topMenu(MainWindow &window, const char *caption)
{
    QAction *action = menuBarAction(window, QString::fromUtf8(caption));
    return action ? action->menu() : nullptr;
}

} // namespace

// The whole menu bar as it stands with the options at their defaults.
TEST(CommandMenus, MenuBarItemsInOrderWithCheckMarks)
{
    MainWindowFixture f;
    EXPECT_EQ(topMenuCaptions(*f.window),
              lines({"文件(&F)", "播放(&P)", "选项(&O)", "排行榜(&C)", "功能窗口(&W)", "升级(&H)"}));

    // Each menu is compared as a whole, so a missing, extra, moved or wrongly marked item fails.
    // With the default options 有效性检测 is the only checked item in the menu bar, and 当前皮肤 is a
    // disabled line that only informs.
    const struct { const char *menu; QStringList items; } menus[] = {
        {"文件", lines({"打开音乐文件", "打开点歌单", "-", "歌曲详细信息", "-", "退出"})},
        {"播放", lines({"播放", "暂停", "停止", "上一首", "下一首", "换址重试", "-",
                        "列表顺序播放"})},
        {"选项", lines({"点歌进程复位", "清除点歌栏历史记录", "-", "[ ] 启用点歌单模式",
                        "换址设置 >", "  [ ] 5秒连接超时换址", "  [ ] 30秒缓冲超时换址",
                        "换曲设置(点歌单模式) >", "  [ ] 搜索不到歌曲时换曲",
                        "  [ ] 有效地址到底时换曲", "[x] 有效性检测", "音乐来源...", "-", "换肤设置 >",
                        "  当前皮肤 (disabled)", "  -", "  选择皮肤...", "音乐文件夹...",
                        "声音输出...", "-", "[ ] 设置为最小化至托盘", "-", "[ ] 歌曲通知",
                        "[ ] 启动时继续上次播放"})},
        {"排行榜", lines({"最新流行", "-", "怀旧经典", "民歌时尚", "校园民谣", "摇滚前线",
                          "影视金曲", "-", "歌手与专辑 >", "  当前页面", "  -", "  华人男歌手",
                          "  华人女歌手", "  华人乐队组合", "  日韩男歌手", "  日韩女歌手",
                          "  日韩音乐组合", "  欧美音乐"})},
        {"功能窗口", lines({"点歌列表", "候选地址", "同步歌词", "[ ] 桌面歌词", "-", "历史记录",
                            "-", "网络广播电台"})},
        {"升级", lines({"使用帮助", "-", "在线升级", "主页 >", "  地址一（主）", "  地址二",
                        "  地址三", "留言板/错误报告", "关于"})},
    };
    for (const auto &menu : menus) {
        QMenu *shown = topMenu(*f.window, menu.menu);
        // Stops here because describeMenu() dereferences the menu it is given.
        ASSERT_NE(shown, nullptr) << menu.menu;
        EXPECT_EQ(describeMenu(shown), menu.items) << menu.menu;
    }
}

// The tray has a menu of its own and not a copy of the menu bar: the lock for the desktop lyric,
// the status window and the repeat item appear only here, and the status window starts checked.
TEST(CommandMenus, TrayMenuItemsInOrderWithCheckMarks)
{
    MainWindowFixture f;
    EXPECT_EQ(describeMenu(f.tray->menu()),
              lines({"显示主界面", "打开 >", "  点歌单", "  本地音乐", "功能窗口 >", "  点歌列表",
                     "  候选地址", "  同步歌词", "  [ ] 桌面歌词", "  [ ] 锁定桌面歌词",
                     "  历史记录", "  歌手与专辑", "  网络广播电台",
                     "[x] 状态悬浮窗", "-", "[ ] 单曲重复", "-", "播放", "暂停", "停止", "上一首",
                     "下一首", "-", "换址重试", "-", "退出"}));
}

// Every check mark shows its option after Options::changed, both ways.
TEST(CommandMenus, CheckMarksFollowOptions)
{
    MainWindowFixture f;
    // The tray flag says which menu the path is looked up in. DesktopLyric has two rows because
    // both menus carry a mark for it, and both must follow the same option.
    const struct { Options::Option option; bool tray; const char *path; } marks[] = {
        {Options::PlaylistMode, false, "选项|启用点歌单模式"},
        {Options::ConnectTimeout, false, "选项|换址设置|5秒连接超时换址"},
        {Options::BufferTimeout, false, "选项|换址设置|30秒缓冲超时换址"},
        {Options::NextSongWhenNotFound, false, "选项|换曲设置(点歌单模式)|搜索不到歌曲时换曲"},
        {Options::NextSongAtListEnd, false, "选项|换曲设置(点歌单模式)|有效地址到底时换曲"},
        {Options::ValidityCheck, false, "选项|有效性检测"},
        {Options::MinimizeToTray, false, "选项|设置为最小化至托盘"},
        {Options::SongNotifications, false, "选项|歌曲通知"},
        {Options::ResumeAtStart, false, "选项|启动时继续上次播放"},
        {Options::StatusWindow, true, "状态悬浮窗"},
        {Options::RepeatSong, true, "单曲重复"},
        {Options::DesktopLyric, false, "功能窗口|桌面歌词"},
        {Options::DesktopLyric, true, "功能窗口|桌面歌词"},
        {Options::DesktopLyricLocked, true, "功能窗口|锁定桌面歌词"},
    };
    for (const auto &mark : marks) {
        const QString path = QString::fromUtf8(mark.path);
        QAction *action = mark.tray ? trayAction(*f.tray, path) : menuBarAction(*f.window, path);
        ASSERT_NE(action, nullptr) << mark.path;
        // Three values make sure the mark changes in both directions whatever the default is. If
        // an option starts on, the first set changes nothing, but the next two still turn it off
        // and on.
        for (bool value : {true, false, true}) {
            // The option is set directly and no command runs, so the mark can only follow the
            // option's own change.
            f.options.set(mark.option, value);
            EXPECT_EQ(action->isChecked(), value) << mark.path;
        }
    }
}

// Choosing a checkable item never leaves Qt's own flip behind: the mark ends
// as the option says, whether the handler changed the option or not.
TEST(CommandMenus, ChoosingACheckItemShowsTheOptionAfterwards)
{
    MainWindowFixture f;
    QAction *validity = menuBarAction(*f.window, QStringLiteral("选项|有效性检测"));
    ASSERT_NE(validity, nullptr);

    // Qt unchecks a checked action as soon as it is triggered. As no handler changes the option,
    // the mark must be put back to on.
    validity->trigger(); // no handler yet: the option stays on
    EXPECT_TRUE(validity->isChecked());

    f.commands.define(CommandMap::ToggleOption, [&](const QVariant &option) {
        f.options.toggle(option.value<Options::Option>());
    });
    // Now the handler turns the option off as well. The mark must end at the option's value:
    // flipping it once more on top of Qt's own flip would leave it on.
    validity->trigger();
    EXPECT_FALSE(validity->isChecked());
    EXPECT_FALSE(f.options.isOn(Options::ValidityCheck));
}

// Each item runs its own command, once; chart and singer items pass their
// category, home pages their number, checkable items their option.
TEST(CommandMenus, ItemsRunTheirCommands)
{
    MainWindowFixture f;
    f.recordAll();
    // The same caption can stand in both menus: "播放" is an item of the tray but a whole menu in
    // the menu bar, where the item is "播放|播放". Some arguments do not appear in the caption, such
    // as the 3 that "地址三" passes to HomePage.
    const struct { bool tray; const char *path; const char *call; } items[] = {
        {false, "文件|打开音乐文件", "OpenMusicFiles"},
        {false, "文件|打开点歌单", "OpenPlaylistFile"},
        {false, "文件|歌曲详细信息", "ShowSongInfo"},
        {false, "播放|播放", "Play"},
        {false, "播放|暂停", "Pause"},
        {false, "播放|停止", "Stop"},
        {false, "播放|上一首", "Previous"},
        {false, "播放|下一首", "Next"},
        {false, "播放|换址重试", "AddressSwitch"},
        {false, "播放|列表顺序播放", "PlayInOrder"},
        {false, "选项|点歌进程复位", "Reset"},
        {false, "选项|清除点歌栏历史记录", "ClearRequestHistory"},
        {false, "选项|启用点歌单模式", "ToggleOption=PlaylistMode"},
        {false, "选项|换址设置|5秒连接超时换址", "ToggleOption=ConnectTimeout"},
        {false, "选项|换址设置|30秒缓冲超时换址", "ToggleOption=BufferTimeout"},
        {false, "选项|换曲设置(点歌单模式)|搜索不到歌曲时换曲", "ToggleOption=NextSongWhenNotFound"},
        {false, "选项|换曲设置(点歌单模式)|有效地址到底时换曲", "ToggleOption=NextSongAtListEnd"},
        {false, "选项|有效性检测", "ToggleOption=ValidityCheck"},
        {false, "选项|音乐来源...", "ChooseMusicSources"},
        {false, "选项|换肤设置|选择皮肤...", "ChooseSkin"},
        {false, "选项|音乐文件夹...", "ChooseMusicFolder"},
        {false, "选项|声音输出...", "ChooseSoundOutput"},
        {false, "排行榜|最新流行", "Chart=最新流行"},
        {false, "排行榜|影视金曲", "Chart=影视金曲"},
        {false, "排行榜|歌手与专辑|当前页面", "ShowSingerAlbum"},
        {false, "排行榜|歌手与专辑|华人女歌手", "SingerAlbum=华人女歌手"},
        {false, "排行榜|歌手与专辑|欧美音乐", "SingerAlbum=欧美音乐"},
        {false, "功能窗口|点歌列表", "ShowPlaylist"},
        {false, "功能窗口|候选地址", "ShowCandidates"},
        {false, "功能窗口|同步歌词", "ShowLyrics"},
        {false, "功能窗口|历史记录", "ShowHistory"},
        {false, "功能窗口|网络广播电台", "NetRadio"},
        {false, "升级|使用帮助", "Help"},
        {false, "升级|在线升级", "Update"},
        {false, "升级|主页|地址一（主）", "HomePage=1"},
        {false, "升级|主页|地址三", "HomePage=3"},
        {false, "升级|留言板/错误报告", "GuestBook"},
        {false, "升级|关于", "About"},
        {true, "打开|点歌单", "OpenPlaylistFile"},
        {true, "打开|本地音乐", "OpenMusicFiles"},
        {true, "功能窗口|点歌列表", "ShowPlaylist"},
        {true, "功能窗口|候选地址", "ShowCandidates"},
        {true, "功能窗口|同步歌词", "ShowLyrics"},
        {true, "功能窗口|历史记录", "ShowHistory"},
        {false, "功能窗口|桌面歌词", "ToggleOption=DesktopLyric"},
        {true, "功能窗口|桌面歌词", "ToggleOption=DesktopLyric"},
        {true, "功能窗口|锁定桌面歌词", "ToggleOption=DesktopLyricLocked"},
        {true, "功能窗口|歌手与专辑", "ShowSingerAlbum"},
        {true, "功能窗口|网络广播电台", "NetRadio"},
        {true, "状态悬浮窗", "ToggleOption=StatusWindow"},
        {true, "单曲重复", "ToggleOption=RepeatSong"},
        {true, "播放", "Play"},
        {true, "暂停", "Pause"},
        {true, "停止", "Stop"},
        {true, "上一首", "Previous"},
        {true, "下一首", "Next"},
        {true, "换址重试", "AddressSwitch"},
        {false, "选项|设置为最小化至托盘", "ToggleOption=MinimizeToTray"},
        {false, "选项|歌曲通知", "ToggleOption=SongNotifications"},
        {false, "选项|启动时继续上次播放", "ToggleOption=ResumeAtStart"},
        {false, "文件|退出", "Exit"},
        {true, "显示主界面", "ShowMainWindow"},
        {true, "退出", "Exit"},
    };
    for (const auto &item : items) {
        const QString path = QString::fromUtf8(item.path);
        QAction *action = item.tray ? trayAction(*f.tray, path) : menuBarAction(*f.window, path);
        // A mistyped or renamed path ends the test and names itself, before the null action is
        // used.
        ASSERT_NE(action, nullptr) << item.path;
        // Emptied for each item, so the comparison with a list of one entry proves that the item
        // ran one command, once. The recorder leaves the options alone, so the toggle rows do not
        // influence later ones.
        f.calls.clear();
        action->trigger();
        EXPECT_EQ(f.calls, QStringList{QString::fromUtf8(item.call)}) << item.path;
    }
}

// Commands without a handler do nothing, and a handler that throws reaches
// the error sink instead of Qt.
TEST(CommandMenus, UndefinedCommandsDoNothingAndFailuresAreReported)
{
    MainWindowFixture f;
    // One command without an argument, one with a text and one with a number, none of them with a
    // handler yet.
    for (QAction *action : {menuBarAction(*f.window, QStringLiteral("播放|播放")),
                            menuBarAction(*f.window, QStringLiteral("排行榜|最新流行")),
                            menuBarAction(*f.window, QStringLiteral("升级|主页|地址二"))})
        action->trigger();
    EXPECT_TRUE(f.reports.isEmpty());

    // The fixture gives its error sink to the command map and collects the sink's messages in
    // reports, so the exception's text should arrive there. If it escaped from trigger(), it would
    // end this test.
    f.commands.define(CommandMap::Play, [] { throw std::runtime_error("player gone"); });
    // The command is run once from each menu, so exactly two equal messages are expected.
    menuBarAction(*f.window, QStringLiteral("播放|播放"))->trigger();
    trayAction(*f.tray, QStringLiteral("播放"))->trigger();
    EXPECT_EQ(f.reports, QStringList(2, QStringLiteral("player gone")));
}

// Looking the item up by its new caption shows that the text in the menu really changed. It must
// stay disabled, since it only tells which skin is in use and runs nothing.
TEST(CommandMenus, SkinCaptionIsSettable)
{
    MainWindowFixture f;
    f.window->setSkinCaption(QStringLiteral("当前皮肤:default.skn"));
    QAction *caption = menuBarAction(*f.window, QStringLiteral("选项|换肤设置|当前皮肤:default.skn"));
    ASSERT_NE(caption, nullptr);
    EXPECT_FALSE(caption->isEnabled());
    EXPECT_EQ(f.window->skinCaption(), QStringLiteral("当前皮肤:default.skn"));
}
