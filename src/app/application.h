#pragma once

#include "app/commandmap.h"
#include "app/filefolders.h"
#include "app/keptfile.h"
#include "app/settings.h"
#include "app/skin.h"
#include "core/errorsink.h"
#include "core/mainpanel.h"
#include "core/options.h"
#include "core/userdialogs.h"
#include "hosted/downloader.h"
#include "hosted/hostlookup.h"
#include "hosted/mediaplayer.h"
#include "hosted/pageloader.h"
#include "hosted/secretstore.h"
#include "hosted/shellopener.h"
#include "playlist/historymodel.h"
#include "playlist/playlistmodel.h"
#include "search/candidatelist.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace FileAssociation {
class BackgroundWrite;
}
class AboutWindow;
class AddressRenewal;
class BatchDownload;
class CandidateWindow;
class ChartActions;
class ChartWindow;
class HistoryActions;
class HistoryWindow;
class LyricActions;
class Launchers;
class LyricWindow;
class BackgroundGridLoad;
class BackgroundGridSave;
class CoverFinder;
class DesktopLyric;
class DesktopLyricWindow;
class DebouncedSave;
class MainWindow;
class MprisService;
class SongNotifier;
class PlaybackAttempt;
class PlaylistActions;
class PlaylistWindow;
class PlayerProbe;
class QWidget;
class SearchController;
class MusicSources;
class Sequencer;
class SongDownload;
class SongInfoWindow;
class StatusWindow;
class Supervisor;
class Transport;
class TrayIcon;
class WebWindow;

// Tunvale itself: owns the playback attempt, the error sink, the back ends, the
// models, the actions, the command map, the ten windows and the tray icon,
// creates the main window first and each other window at its first use, wires
// the actions that press one another
// (signals of the logic connected here, and nowhere else) and runs the main
// window's start-up and closing sequences. Failures reported to the sink are
// shown by the dialogs' error box. Everything lives on the user-interface
// thread until the object is destroyed.
class Application : public QObject
{
    Q_OBJECT
public:
    // The hosted components and the dialogs. Tests pass fakes; real() builds
    // libmpv, the HTTP page loader, the host lookup, the desktop opener, the
    // Qt dialogs and the HTTP downloaders. A downloader left empty is made as
    // real() makes it.
    struct Backends
    {
        std::unique_ptr<MediaPlayer> player;
        std::unique_ptr<PageLoader> searchLoader;
        // The lyric window's own hidden loader.
        std::unique_ptr<PageLoader> lyricLoader;
        std::unique_ptr<PageLoader> chartLoader; // the chart window's own, never shown
        std::unique_ptr<HostLookup> lookup;
        std::unique_ptr<ShellOpener> shell;
        std::unique_ptr<UserDialogs> dialogs;
        // The download button's; it takes a body without a length that ends cleanly.
        std::unique_ptr<Downloader> songDownloader;
        // The batch download's two, for its even and its odd rows.
        std::unique_ptr<Downloader> batchDownloader;
        std::unique_ptr<Downloader> batchDownloader2;
        // Music sources' passwords; left empty, the desktop's secret store.
        std::unique_ptr<SecretStore> secrets;
        static Backends real();
    };

    // programDir: the folder of the executable with its trailing "/"; every
    // file Tunvale keeps lies there. executablePath goes into the file
    // association.
    Application(const QString &programDir, const QString &executablePath, Backends backends,
                QObject *parent = nullptr);
    // runSiteHost: "--site HOST:PORT", the search and chart sites of this run
    // (tvl.ini's keys stay as they are); empty for the sites tvl.ini names.
    Application(const QString &programDir, const QString &executablePath, Backends backends,
                const QString &runSiteHost, QObject *parent = nullptr);
    // The same with the folders decided apart (FileFolders): tvl.ini and the
    // lists where they say, the skins and the web view module from theirs. An
    // installed program writes no per-user file association: its package's
    // files do that job.
    Application(const FileFolders &folders, const QString &executablePath, Backends backends,
                const QString &runSiteHost, QObject *parent = nullptr);
    ~Application() override;

    // The command-line playlist: loads it and plays it in order. On failure
    // the error is shown and false is returned; the program then ends. A
    // player that cannot play does not keep the window from opening.
    bool playCommandLinePlaylist(const QString &path);
    // The same in two steps, for a start that shows the window in between:
    // the playlist loads before the window shows, its first song is asked
    // for once the window is up, so the page's answer does not wait behind
    // the window's set-up.
    bool loadCommandLinePlaylist(const QString &path);
    void playCommandLinePlaylist();
    // A later start's command line, handed over while Tunvale runs: brings
    // the main window up and, when it names a playlist (its last argument),
    // opens and plays it as the command-line playlist is opened; one that
    // cannot be opened is said, and Tunvale goes on.
    void openHandedOver(const QStringList &arguments);
    // Shows the main window; from then on the first key or mouse press in
    // any of Tunvale's windows gets the player going (preparePlayer()).
    void showMainWindow();
    // Right after the main window shows. With a command-line playlist (whose
    // first song is then asked for once the player is ready, so the page's
    // answer never waits behind the player's set-up) or a resumed song the
    // player is got going at once. Otherwise it starts when first needed,
    // and a child process checks now that it can: when it cannot, the
    // start-up's missing-player message is given; when the check cannot run,
    // the player is got going at once, which reports a player that fails.
    void startPlayerAfterShow(bool commandLinePlaylist);
    // Gets the player going without waiting for it; once it runs (or could
    // not start) a player that cannot start is reported with the start-up's
    // message, unless that was said already.
    void preparePlayer();
    // The desktop services on the session bus (MPRIS, the song
    // notifications). Without a bus, or
    // when it refuses, Tunvale runs as before and nothing is said. The
    // program calls it once at start; tests that have a bus of their own too.
    void startDesktopServices();
    MprisService *mpris() { return m_mpris.get(); }
    // The cover of what plays, for the desktop services; null without them.
    // A source that serves covers of its own adds its address rule here.
    CoverFinder *coverFinder() { return m_covers.get(); }
    // A start without a command-line playlist: with "启动时继续上次播放" on,
    // the song that played last is shown (request box and status line) and
    // the first play plays it again from where it stopped: at its playlist
    // row when that row still holds it, else from its address, else by a
    // search for its title.
    void offerResume();
    bool resumeOffered() const { return m_resume.has_value(); }

    // From here on the playlist and the history are saved shortly after every
    // change (and the changes since start soon). The program calls it once a
    // command-line playlist has loaded, so that one that cannot be opened,
    // which ends Tunvale without saves, never empties the kept list.
    void keepListsSaved();
    // Closes the main window, which runs the closing sequence once.
    void closeMainWindow();
    // A logout, kill or Ctrl+C: a message about a kept file read late (the
    // kept playlist finishing its load) gives way at once, as the ones shown
    // before the window do, then the main window closes. The closing
    // message, once shown, stays until answered.
    void closeOnSignal();
    bool hasClosed() const { return m_closed; }

    // The pieces it owns, for the tests to drive and inspect.
    ErrorSink &errors() { return m_errors; }
    CommandMap &commands() { return m_commands; }
    PlaybackAttempt &attempt() { return *m_attempt; }
    MainPanel &panel() { return m_panel; }
    Options &options() { return m_options; }
    CandidateList &candidates() { return m_candidates; }
    PlaylistModel &playlist() { return m_playlist; }
    HistoryModel &history() { return m_history; }
    MediaPlayer &player() { return *m_player; }
    PageLoader &searchLoader() { return *m_searchLoader; }
    SearchController &search() { return *m_search; }
    Sequencer &sequencer() { return *m_sequencer; }
    PlaylistActions &playlistActions() { return *m_playlistActions; }
    HistoryActions &historyActions() { return *m_historyActions; }
    Transport &transport() { return *m_transport; }
    Supervisor &supervisor() { return *m_supervisor; }
    SongDownload &songDownload() { return *m_songDownload; }
    BatchDownload &batchDownload() { return *m_batchDownload; }
    SkinManager &skin() { return m_skin; }
    MainWindow &mainWindow() { return *m_mainWindow; }
    LyricActions &lyricActions() { return *m_lyricActions; }
    DesktopLyric &desktopLyric() { return *m_desktopLyric; }
    ChartActions &chartActions() { return *m_chartActions; }
    PageLoader &chartLoader() { return *m_chartLoader; }
    // The secondary windows and the tray icon are made at their first use
    // (applicationwindows.cpp): the start waits for the main window alone,
    // and a window that is never opened costs nothing. Each is made once and
    // lives until the application goes.
    PlaylistWindow &playlistWindow();
    CandidateWindow &candidateWindow();
    HistoryWindow &historyWindow();
    LyricWindow &lyricWindow();
    StatusWindow &statusWindow();
    ChartWindow &chartWindow();
    WebWindow &webWindow();
    SongInfoWindow &songInfoWindow();
    AboutWindow &aboutWindow();
    TrayIcon &trayIcon();
    DesktopLyricWindow &desktopLyricWindow(); // applicationdesktop.cpp
    MusicSources &musicSources() { return *m_musicSources; }
    QString programDir() const { return m_programDir; }
    const FileFolders &folders() const { return m_folders; }
    // The settings as read at start (the site hosts among them).
    const Settings &settings() const { return m_settings; }

    // The quiet time after a change of the playlist or the history before it
    // is saved: short enough that a crash loses at most the last second.
    static constexpr int SaveDelayMs = 300;

signals:
    // The closing sequence has run; the program may end.
    void closed();

private:
    void createLogic();
    void connectLogic();
    void createMainWindow();
    void readSettingsFirst();
    void runMainWindowStartUp();
    void reportMissingPlayer();
    void playerPrepared();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void createSecondaryWindows();
    // The one connection that makes each window when something first asks
    // for it without going through its accessor (applicationwindows.cpp).
    void makeWindowsOnDemand();
    void createBrowseWindows();
    void defineBrowseCommands();
    void playMediaLink(const QString &title, const QString &address);
    void defineCommands();
    void defineWindowCommands();
    void chooseMediaType(const QString &value);
    void chooseSoundOutput();
    // A build-time address of the local site, moved to the site tvl.ini names.
    QString siteAddress(const QString &address) const;
    void createKeptFiles();
    // The further music sources (applicationsources.cpp).
    void createMusicSources();
    void applyMusicSources();
    void showMusicSources();
    // Reads a kept file; one refused while reading is said.
    void loadKept(KeptFile &file);
    void startKeptPlaylistLoad();
    void finishKeptPlaylistLoad();
    void createListSaves();
    // title: the song's, else the address's file name.
    void playAddress(const QString &address, QString title = {});
    void play();
    void rememberLastSong();
    void toggleOption(Options::Option option);
    void hideToTray();
    void showBeside(QWidget *window, bool rightFirst);
    void showFromTray();
    QList<QWidget *> secondaryWindows() const;
    void runClosingSequence();
    // "桌面歌词" (applicationdesktop.cpp): shown with the main window while its
    // switch is on, its switches and look kept.
    void createDesktopLyric();
    void showDesktopLyric(bool on);
    DesktopLyricSettings keptDesktopLyric();
    // The cover finder, following the current song, feeding MPRIS and the
    // song notification (applicationdesktop.cpp).
    void startCovers();

    FileFolders m_folders;
    QString m_programDir;
    QString m_executablePath;
    ErrorSink m_errors;
    CommandMap m_commands{m_errors};
    MainPanel m_panel;
    Options m_options;
    Settings m_settings;
    // The files kept between runs; each is checked at start before any is
    // read, and one refused then is never written.
    std::unique_ptr<KeptFile> m_settingsFile;
    std::unique_ptr<KeptFile> m_requestHistoryFile;
    std::unique_ptr<KeptFile> m_playlistFile;
    std::unique_ptr<KeptFile> m_historyFile;
    std::unique_ptr<KeptFile> m_replacedFile; // the list the last import replaced
    SkinManager m_skin;
    std::unique_ptr<MediaPlayer> m_player;
    std::unique_ptr<PageLoader> m_searchLoader;
    std::unique_ptr<PageLoader> m_lyricLoader;
    std::unique_ptr<PageLoader> m_chartLoader;
    std::unique_ptr<HostLookup> m_lookup;
    std::unique_ptr<ShellOpener> m_shell;
    std::unique_ptr<UserDialogs> m_dialogs;
    std::unique_ptr<Downloader> m_songDownloader;
    std::unique_ptr<Downloader> m_batchDownloader;
    std::unique_ptr<Downloader> m_batchDownloader2;
    std::unique_ptr<SecretStore> m_secrets;
    CandidateList m_candidates;
    PlaylistModel m_playlist;
    HistoryModel m_history;

    // What plays: CurrentCandidate, WaitTicks, SearchOnly, ExplicitPort and
    // the current song.
    std::unique_ptr<PlaybackAttempt> m_attempt;
    std::unique_ptr<SearchController> m_search;
    std::unique_ptr<Sequencer> m_sequencer;
    std::unique_ptr<PlaylistActions> m_playlistActions;
    std::unique_ptr<HistoryActions> m_historyActions;
    std::unique_ptr<Transport> m_transport;
    std::unique_ptr<Supervisor> m_supervisor;
    std::unique_ptr<LyricActions> m_lyricActions;
    std::unique_ptr<ChartActions> m_chartActions;
    std::unique_ptr<Launchers> m_launchers;
    std::unique_ptr<AddressRenewal> m_renewal;
    std::unique_ptr<SongDownload> m_songDownload;
    std::unique_ptr<BatchDownload> m_batchDownload;
    std::unique_ptr<MusicSources> m_musicSources;

    // In their order of creation; all but the main window are empty until
    // their first use.
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<PlaylistWindow> m_playlistWindow;
    std::unique_ptr<CandidateWindow> m_candidateWindow;
    std::unique_ptr<LyricWindow> m_lyricWindow;
    std::unique_ptr<AboutWindow> m_aboutWindow;
    QString m_homePage; // the about window's home page address
    std::unique_ptr<WebWindow> m_webWindow;
    std::unique_ptr<StatusWindow> m_statusWindow;
    std::unique_ptr<HistoryWindow> m_historyWindow;
    std::unique_ptr<SongInfoWindow> m_songInfoWindow;
    std::unique_ptr<ChartWindow> m_chartWindow;
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<DesktopLyric> m_desktopLyric;
    std::unique_ptr<DesktopLyricWindow> m_desktopLyricWindow;
    std::unique_ptr<MprisService> m_mpris;
    std::unique_ptr<SongNotifier> m_notifier;
    std::unique_ptr<CoverFinder> m_covers;
    // The playlist and the history are saved shortly after every change too.
    // The kept playlist's saves after a change run off the user-interface thread.
    std::unique_ptr<BackgroundGridSave> m_playlistBackgroundSave;
    // The kept playlist's read at start, on a worker.
    std::unique_ptr<BackgroundGridLoad> m_playlistLoad;
    std::unique_ptr<DebouncedSave> m_playlistSave;
    std::unique_ptr<DebouncedSave> m_historySave;
    std::unique_ptr<DebouncedSave> m_replacedSave;

    // The windows that were shown when Tunvale went into the tray, with where
    // each was: they come back there, not where the window manager likes.
    struct HiddenWindow
    {
        QPointer<QWidget> window;
        QPoint place;
    };
    QList<HiddenWindow> m_hiddenToTray;
    // Windows with no place of their own open beside the main window the
    // first time, and where the user left them afterwards.
    QList<const QWidget *> m_placedBeside;
    bool m_closed = false;
    bool m_refusalShown = false; // a kept file's refusal message is open
    bool m_playerReported = false; // the missing-player message was given
    bool m_watchingInput = false; // the first input gets the player going
    bool m_playListWhenPrepared = false; // the command-line playlist waits for the player
    bool m_playerPrepared = false; // prepared() came
    std::unique_ptr<PlayerProbe> m_probe;
    std::unique_ptr<FileAssociation::BackgroundWrite> m_association;
    std::optional<Settings::LastSong> m_resume;
    // Seconds to seek to when the resumed song opens; 0: none.
    int m_resumeSeek = 0;
};
