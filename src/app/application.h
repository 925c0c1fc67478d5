#pragma once

#include "core/mainpanel.h"
#include "core/options.h"
#include "app/settings.h"
#include "core/sharedstate.h"
#include "app/skin.h"
#include "hosted/hostlookup.h"
#include "hosted/mediaplayer.h"
#include "hosted/pageloader.h"
#include "hosted/shellopener.h"
#include "playlist/historymodel.h"
#include "playlist/playlistmodel.h"
#include "search/candidatelist.h"

#include <QObject>
#include <QString>

#include <memory>

class AboutWindow;
class CandidateWindow;
class ChartWindow;
class HistoryActions;
class HistoryWindow;
class LyricWindow;
class MainWindow;
class PlaylistActions;
class PlaylistWindow;
class QtPlaylistDialogs;
class SearchController;
class Sequencer;
class SongInfoWindow;
class StatusWindow;
class Supervisor;
class Transport;
class WebWindow;

// Tunvale itself: owns the shared state, the back ends, the models, the
// actions and the ten windows, creates them in their fixed order and runs the
// main window's start-up and closing sequences. Everything lives on the
// user-interface thread until the object is destroyed.
class Application : public QObject
{
    Q_OBJECT
public:
    // The hosted components. Tests pass fakes; real() builds libmpv, the HTTP
    // page loader, the host lookup and the desktop opener.
    struct Backends
    {
        std::unique_ptr<MediaPlayer> player;
        std::unique_ptr<PageLoader> searchLoader;
        std::unique_ptr<HostLookup> lookup;
        std::unique_ptr<ShellOpener> shell;
        static Backends real();
    };

    // programDir: the folder of the executable with its trailing "/"; every
    // file Tunvale keeps lies there. executablePath goes into the file
    // association.
    Application(const QString &programDir, const QString &executablePath, Backends backends,
                QObject *parent = nullptr);
    ~Application() override;

    // The command-line playlist: loads it and plays it in order. On failure
    // the error is shown and false is returned; the program then ends.
    bool playCommandLinePlaylist(const QString &path);
    void showMainWindow();
    // Closes the main window, which runs the closing sequence once.
    void closeMainWindow();
    bool hasClosed() const { return m_closed; }

    // For tests and the wiring of later windows.
    SharedState &state() { return m_state; }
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
    SkinManager &skin() { return m_skin; }
    MainWindow &mainWindow() { return *m_mainWindow; }
    PlaylistWindow &playlistWindow() { return *m_playlistWindow; }
    CandidateWindow &candidateWindow() { return *m_candidateWindow; }
    HistoryWindow &historyWindow() { return *m_historyWindow; }
    StatusWindow &statusWindow() { return *m_statusWindow; }
    QString programDir() const { return m_programDir; }

signals:
    // The closing sequence has run; the program may end.
    void closed();

private:
    void createLogic();
    void createMainWindow();
    void runMainWindowStartUp();
    void createSecondaryWindows();
    void connectMainWindow();
    void connectPlayerEvents();
    void chooseMediaType(const QString &value);
    void chooseSkin();
    void runClosingSequence();

    QString m_programDir;
    QString m_executablePath;
    SharedState m_state;
    MainPanel m_panel;
    Options m_options;
    Settings m_settings;
    SkinManager m_skin;
    std::unique_ptr<MediaPlayer> m_player;
    std::unique_ptr<PageLoader> m_searchLoader;
    std::unique_ptr<HostLookup> m_lookup;
    std::unique_ptr<ShellOpener> m_shell;
    CandidateList m_candidates;
    PlaylistModel m_playlist;
    HistoryModel m_history;

    std::unique_ptr<Sequencer> m_sequencer;
    std::unique_ptr<QtPlaylistDialogs> m_dialogs;
    std::unique_ptr<PlaylistActions> m_playlistActions;
    std::unique_ptr<HistoryActions> m_historyActions;
    std::unique_ptr<SearchController> m_search;
    std::unique_ptr<Transport> m_transport;
    std::unique_ptr<Supervisor> m_supervisor;

    // In their order of creation.
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<PlaylistWindow> m_playlistWindow;
    std::unique_ptr<CandidateWindow> m_candidateWindow;
    std::unique_ptr<LyricWindow> m_lyricWindow;
    std::unique_ptr<AboutWindow> m_aboutWindow;
    std::unique_ptr<WebWindow> m_webWindow;
    std::unique_ptr<StatusWindow> m_statusWindow;
    std::unique_ptr<HistoryWindow> m_historyWindow;
    std::unique_ptr<SongInfoWindow> m_songInfoWindow;
    std::unique_ptr<ChartWindow> m_chartWindow;

    bool m_closed = false;
};
