#pragma once

#include <QString>

#include <functional>

// Everything the main window can ask the rest of Tunvale to do. The window only
// forwards intent: each button, menu item and bar calls one of these. A callback
// left unset does nothing; a callback that throws has its failure shown by the
// default error report and never reaches Qt. The application fills them in; it
// may do so after the window exists, since they are read when they are called.
struct MainWindowActions
{
    using Command = std::function<void()>;

    // The request box and the three buttons beside it.
    Command request;                 // "点歌", and Enter in the request box
    Command searchOnly;              // "搜索"
    Command download;                // "下载"
    // Called on every edit of the request box text, typed or picked from its list.
    std::function<void(const QString &text)> requestTextEdited;
    // A media-type button was chosen: "a", "mp3", "wma" or "rm".
    std::function<void(const QString &value)> mediaTypeChosen;

    // Transport: picture buttons, "播放" menu and tray menu.
    Command previous;
    Command play;
    Command pause;
    Command stop;
    Command next;
    Command openMusicFiles;          // picture button, "打开音乐文件", tray "本地音乐"
    Command addressSwitch;           // "换址", "换址重试"
    Command repeat;                  // "重复" button and tray "单曲重复"
    // The bars moved by the user (every scroll step, dragging included).
    std::function<void(int seconds)> positionChanged;
    std::function<void(int volume)> volumeChanged;   // 0 to 100

    // "文件" and "播放" menus.
    Command openPlaylistFile;        // "打开点歌单", tray "点歌单"
    Command songInfo;                // "歌曲详细信息"
    Command playInOrder;             // "列表顺序播放"

    // "选项" menu.
    Command reset;                   // "点歌进程复位"
    Command clearRequestHistory;     // "清除点歌栏历史记录"
    Command togglePlaylistMode;      // "启用点歌单模式"
    Command toggleConnectTimeout;    // "5秒连接超时换址"
    Command toggleBufferTimeout;     // "30秒缓冲超时换址"
    Command toggleNextWhenNotFound;  // "搜索不到歌曲时换曲"
    Command toggleNextAtListEnd;     // "有效地址到底时换曲"
    Command toggleValidityCheck;     // "有效性检测"
    Command chooseSkin;              // "选择皮肤..."

    // "排行榜" menu: the category is the item's caption, one of
    // MainWindow::chartCategories() or MainWindow::singerCategories().
    std::function<void(const QString &category)> chart;
    std::function<void(const QString &category)> singerAlbum;
    Command showSingerAlbum;         // "当前页面", tray "歌手与专辑": show, load nothing

    // "功能窗口" menu, in the menu bar and the tray menu.
    Command showPlaylist;            // "点歌列表"
    Command showCandidates;          // "候选地址"
    Command showLyrics;              // "同步歌词": show the lyric window and search
    Command showHistory;             // "历史记录"
    Command netRadio;                // "网络广播电台"

    // "升级" menu.
    Command help;                    // "使用帮助"
    Command update;                  // "在线升级"
    std::function<void(int which)> homePage;   // "地址一（主）" 1, "地址二" 2, "地址三" 3
    Command guestBook;               // "留言板/错误报告"
    Command about;                   // "关于"

    // Tray menu "状态悬浮窗": invert the option and show or hide the status window.
    Command toggleStatusWindow;
    // Show the status window; called when minimise-to-tray is switched on while
    // "状态悬浮窗" is checked, before the window minimises.
    Command showStatusWindow;
};

// Runs command through the default error report; an unset command does nothing.
void runAction(const MainWindowActions::Command &command);
