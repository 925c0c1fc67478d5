#pragma once

#include <QObject>
#include <QString>

#include <functional>

class MainPanel;
class MediaPlayer;
class Options;
class PageLoader;

// The main window's direct control over the player: play, pause, stop, the
// volume and position bars, single-song repeat and the option switches, and
// the handling of the player's four events.
//
// Everything runs on the user-interface thread; all references must outlive
// the object. A failing player or page-loader call ends the handler it
// happens in and reaches the user through ErrorReport::reported(); nothing
// thrown inside an event handler travels back into the player's signal.
class Transport : public QObject
{
    Q_OBJECT
public:
    // The checkable option items of the "选项" menu. Each toggle inverts its
    // option in Options and ends with Options::notify(); the menus then copy
    // isChecked() into their check marks, so item and option always agree.
    enum class Option {
        ConnectTimeout,       // "5秒连接超时换址"; start-up toggles it once, turning it on
        BufferTimeout,        // "30秒缓冲超时换址"
        NextSongWhenNotFound, // "搜索不到歌曲时换曲"
        NextSongAtListEnd,    // "有效地址到底时换曲"
        PlaylistMode,         // "启用点歌单模式": sets the two song-change options together
        ValidityCheck,        // "有效性检测"
    };

    // searchLoader: the hidden loader of the search result pages, which stop
    // halts. addressSwitch is pressed on a media error; addHistoryEntry gets
    // the request text and the player's address on every new medium. An
    // empty hook does nothing.
    Transport(MediaPlayer &player, PageLoader &searchLoader, MainPanel &panel, Options &options,
              std::function<void()> addressSwitch,
              std::function<void(QString requestText, QString url)> addHistoryEntry,
              QObject *parent = nullptr);

    void play();
    void pause();
    // Halts the search page still loading, stops the player, puts the position bar at 0.
    void stop();
    // Every scroll event of the volume bar (0 to 100), dragging included.
    void scrollVolume(int position);
    // Every scroll event of the position bar (whole seconds), dragging included: seeks.
    void scrollPosition(int position);

    // The "重复" button and the tray item "单曲重复".
    void toggleRepeat();

    void toggle(Option option);
    bool isChecked(Option option) const;
    // The caption of the option's menu item.
    static QString menuCaption(Option option);

private:
    void onBuffering();
    void onPositionChange(double newPosition);
    void onMediaChange();
    void onMediaError();

    MediaPlayer &m_player;
    PageLoader &m_searchLoader;
    MainPanel &m_panel;
    Options &m_options;
    std::function<void()> m_addressSwitch;
    std::function<void(QString, QString)> m_addHistoryEntry;
};
