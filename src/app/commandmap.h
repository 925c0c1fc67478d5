#pragma once

#include <QObject>
#include <QVariant>

#include <functional>
#include <map>

class ErrorSink;

// Every command that Tunvale's buttons, menus, tray menu and desktop services
// give, in one table owned by the application. The application defines a
// handler for every command; the main window, the tray and the MPRIS service
// are given the map and only run commands, so one command is one piece of
// code whoever gives it. Running a command that has no handler (a map that a
// test builds with a few) does nothing. Everything runs on the user-interface
// thread.
class CommandMap : public QObject
{
    Q_OBJECT
public:
    enum Command {
        // The request box and its buttons.
        Request,          // "点歌", Enter
        SearchOnly,       // "搜索"
        Download,         // "下载"
        ChooseMediaType,  // a media-type button; argument: "a", "mp3", "wma" or "rm"
        // Transport.
        Previous,
        Play,
        Pause,
        Stop,
        Next,
        PlayPause,        // Space: pauses what plays or is on its way, else as Play
        AddressSwitch,    // "换址", "换址重试"
        Seek,             // the position bar moved; argument: whole seconds
        SetVolume,        // the volume bar moved; argument: 0 to 100
        // Files and the playlist.
        OpenMusicFiles,
        OpenPlaylistFile,
        PlayInOrder,      // "列表顺序播放"
        PlayAddress,      // argument: an address or local path, played as the only
                          // candidate, outside the playlist (MPRIS OpenUri)
        // Options.
        Reset,            // "点歌进程复位"
        ClearRequestHistory,
        ToggleOption,     // a checkable item or the "重复" button; argument: Options::Option
        ChooseSkin,
        ChooseMusicSources, // "音乐来源..."
        ChooseMusicFolder, // "音乐文件夹...": the folder Tunvale's own site serves
        // Windows, charts and links.
        ShowMainWindow,   // tray "显示主界面", tray double click
        ShowPlaylist,
        ShowCandidates,
        ShowLyrics,       // "同步歌词": show the lyric window and search
        ShowHistory,
        ShowSongInfo,     // "歌曲详细信息"
        ShowSingerAlbum,  // "当前页面", tray "歌手与专辑"
        Chart,            // argument: the chart category's caption
        SingerAlbum,      // argument: the singer category's caption
        NetRadio,
        Help,
        About,
        Update,
        HomePage,         // argument: 1, 2 or 3
        GuestBook,
        Exit,             // both "退出": close the main window
        ChooseSoundOutput, // "声音输出...": the player's sound device
    };
    Q_ENUM(Command)

    using Handler = std::function<void(const QVariant &argument)>;

    // Failures of every handler go to errors.
    explicit CommandMap(ErrorSink &errors, QObject *parent = nullptr);

    // Gives command its handler, replacing an earlier one.
    void define(Command command, Handler handler);
    void define(Command command, std::function<void()> handler);
    bool isDefined(Command command) const;

    // Runs the command's handler at once; a failure goes to the error sink and
    // never reaches the caller.
    void run(Command command, const QVariant &argument = {});

private:
    ErrorSink &m_errors;
    std::map<Command, Handler> m_handlers;
};
