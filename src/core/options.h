#pragma once

#include <QObject>
#include <QString>

#include <span>

// The on/off options of Tunvale. Every change goes through set() or toggle()
// and emits changed() for that option alone, so the menus, the tray menu and
// their check marks follow without keeping a state of their own. Only
// SongNotifications, ResumeAtStart and the two desktop lyric switches are kept
// (in tvl.ini, by the settings); all live on the user-interface thread.
class Options : public QObject
{
    Q_OBJECT
public:
    enum Option {
        // Each one's menu caption is in table(); the comment says who else uses it.
        NextSongWhenNotFound, // "搜索不到歌曲时换曲"
        NextSongAtListEnd,    // "有效地址到底时换曲"
        ConnectTimeout,       // "5秒连接超时换址"; the start turns it on
        BufferTimeout,        // "30秒缓冲超时换址"
        PlaylistMode,         // "启用点歌单模式": sets the two song-change options with it
        ValidityCheck,        // "有效性检测"
        RepeatSong,           // "单曲重复" in the tray menu; also the main window's "重复"
        MinimizeToTray,       // "设置为最小化至托盘"
        StatusWindow,         // "状态悬浮窗" in the tray menu
        SongNotifications,    // "歌曲通知": a desktop notification per new song; kept
        ResumeAtStart,        // "启动时继续上次播放": kept
        DesktopLyric,         // "桌面歌词": the desktop lyric is shown; kept
        DesktopLyricLocked,   // "锁定桌面歌词": clicks pass through it; kept
    };
    Q_ENUM(Option)

    // One row per option: its value's member and the caption of the menu item
    // that switches it.
    struct Entry
    {
        Option option;
        bool Options::*member;
        const char *caption; // UTF-8
    };
    static std::span<const Entry> table();
    static QString caption(Option option);

    using QObject::QObject;

    bool isOn(Option option) const;
    // Emits changed() when the value changes.
    void set(Option option, bool on);
    // Inverts the option. PlaylistMode also gives both song-change options
    // its new value, whatever each held before.
    void toggle(Option option);

signals:
    void changed(Options::Option option, bool on);

private:
    static const Entry &entry(Option option);

    bool m_nextSongWhenNotFound = false;
    bool m_nextSongAtListEnd = false;
    bool m_connectTimeout = false;
    bool m_bufferTimeout = false;
    bool m_playlistMode = false;
    bool m_validityCheck = true;
    bool m_repeatSong = false;
    bool m_minimizeToTray = false;
    bool m_statusWindow = true;
    bool m_songNotifications = false;
    bool m_resumeAtStart = false;
    bool m_desktopLyric = false;
    bool m_desktopLyricLocked = false;
};
