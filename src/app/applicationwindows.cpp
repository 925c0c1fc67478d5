#include "app/application.h"

#include "app/mainwindow.h"
#include "app/trayicon.h"
#include "browse/aboutwindow.h"
#include "browse/webwindow.h"
#include "browse/chartwindow.h"
#include "lyrics/lyricwindow.h"
#include "playback/songinfowindow.h"
#include "playback/statuswindow.h"
#include "playlist/batchdownload.h"
#include "playlist/historywindow.h"
#include "playlist/playlistactions.h"
#include "playlist/playlistwindow.h"
#include "search/candidatewindow.h"
#include "search/playbackattempt.h"
#include "search/searchcontroller.h"

#include <QAction>

// The secondary windows and the tray icon, each made at its first use. A
// window reads the state it shows (its model, the panel, the actions) when it
// is made, so one made late shows what one made at start would show by then.

using Command = CommandMap::Command;

void Application::makeWindowsOnDemand()
{
    // The playlist's actions ask for their window by a signal, which a window
    // that is being made by it would not hear.
    connect(m_playlistActions.get(), &PlaylistActions::showRequested, this, [this] {
        if (m_playlistWindow)
            return;
        PlaylistWindow &window = playlistWindow();
        window.show();
        window.raise();
    });
}

PlaylistWindow &Application::playlistWindow()
{
    if (!m_playlistWindow) {
        m_playlistWindow = std::make_unique<PlaylistWindow>(
            m_playlist, *m_playlistActions, *m_sequencer, m_errors, m_mainWindow.get());
        connect(m_playlistWindow->batchDownloadAction(), &QAction::triggered, this,
                [this] { m_errors.run([this] { m_batchDownload->start(); }); });
    }
    return *m_playlistWindow;
}

CandidateWindow &Application::candidateWindow()
{
    if (m_candidateWindow)
        return *m_candidateWindow;
    m_candidateWindow = std::make_unique<CandidateWindow>(m_candidates);
    connect(m_candidateWindow.get(), &CandidateWindow::playWanted, this, [this](int row) {
        m_errors.run([this, row] { m_search->candidateDoubleClicked(row); });
    });
    connect(m_candidateWindow.get(), &CandidateWindow::importWanted, this, [this] {
        m_errors.run([this] {
            QList<PlaylistSong> songs;
            for (const QString &title : m_candidates.titles())
                songs.append({title, QString()});
            if (!m_playlistActions->replacePlaylist(songs))
                return;
            m_candidateWindow->hide();
            m_playlistActions->showWindow();
        });
    });
    return *m_candidateWindow;
}

LyricWindow &Application::lyricWindow()
{
    if (!m_lyricWindow)
        m_lyricWindow = std::make_unique<LyricWindow>(*m_lyricActions, m_panel, m_errors);
    return *m_lyricWindow;
}

AboutWindow &Application::aboutWindow()
{
    if (!m_aboutWindow) {
        m_aboutWindow = std::make_unique<AboutWindow>(m_homePage);
        connect(m_aboutWindow.get(), &AboutWindow::homePageWanted, this,
                [this](const QString &address) { m_shell->openAddress(address); });
    }
    return *m_aboutWindow;
}

WebWindow &Application::webWindow()
{
    if (m_webWindow)
        return *m_webWindow;
    m_webWindow = std::make_unique<WebWindow>(
        m_homePage, WebWindow::moduleLoader(m_folders.modules + QLatin1String(WebViewModuleName)));
    m_webWindow->setSiteHost(m_settings.chartSiteHost);
    // A song link clicked in the browser plays in Tunvale.
    connect(m_webWindow.get(), &WebWindow::searchWanted, this, [this](const QString &word) {
        m_errors.run([this, &word] {
            m_panel.setRequestText(word);
            m_search->request();
        });
    });
    connect(m_webWindow.get(), &WebWindow::mediaWanted, this, &Application::playMediaLink);
    return *m_webWindow;
}

StatusWindow &Application::statusWindow()
{
    if (m_statusWindow)
        return *m_statusWindow;
    m_statusWindow = std::make_unique<StatusWindow>(m_panel);
    m_statusWindow->setPanelMenu(trayIcon().menu());
    connect(m_statusWindow.get(), &StatusWindow::mainWindowWanted, this,
            [this] { m_commands.run(Command::ShowMainWindow); });
    return *m_statusWindow;
}

HistoryWindow &Application::historyWindow()
{
    if (!m_historyWindow)
        m_historyWindow = std::make_unique<HistoryWindow>(m_history, *m_historyActions, m_errors);
    return *m_historyWindow;
}

SongInfoWindow &Application::songInfoWindow()
{
    if (!m_songInfoWindow) {
        m_songInfoWindow = std::make_unique<SongInfoWindow>();
        m_songInfoWindow->setAddressSource([this] { return m_attempt->currentSong().address; });
    }
    return *m_songInfoWindow;
}

ChartWindow &Application::chartWindow()
{
    if (!m_chartWindow)
        m_chartWindow = std::make_unique<ChartWindow>(*m_chartActions, m_mainWindow.get());
    return *m_chartWindow;
}

TrayIcon &Application::trayIcon()
{
    if (!m_tray)
        m_tray = std::make_unique<TrayIcon>(m_commands, m_options, m_panel);
    return *m_tray;
}
