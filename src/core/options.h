#pragma once

#include <QObject>

// The on/off options of the main window. Menu items mirror them: every change
// emits changed(), and the menus copy the values into their check marks.
class Options : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool nextSongWhenNotFound = false;   // "无歌曲就下一首" (chk1)
    bool nextSongAtListEnd = false;      // "有效地址到底时换曲" (chk2)
    bool connectTimeout = false;         // "5秒超时连接换址" (chk3); start-up turns it on
    bool bufferTimeout = false;          // "5秒缓冲超时换址" (chk4)
    bool playlistMode = false;           // "启用点歌单模式"
    bool validityCheck = true;           // "有效性检测"
    bool repeatSong = false;             // single-song repeat, the "重复" button
    bool minimizeToTray = false;         // "设置为最小化至托盘"
    bool statusWindow = true;            // tray menu "状态悬浮窗"

    // Call after changing a value, so that the menus follow.
    void notify() { emit changed(); }

signals:
    void changed();
};
