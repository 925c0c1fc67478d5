#include "app/application.h"

#include "app/closingsaves.h"
#include "app/debouncedsave.h"
#include "app/fileassociation.h"
#include "app/homepages.h"
#include "app/mainwindow.h"
#include "app/mprisservice.h"
#include "app/songnotifier.h"
#include "app/requesthistoryfile.h"
#include "app/trayicon.h"
#include "core/smallfile.h"
#include "browse/aboutwindow.h"
#include "browse/chartactions.h"
#include "browse/chartwindow.h"
#include "browse/launchers.h"
#include "browse/webwindow.h"
#include "hosted/desktopshellopener.h"
#include "hosted/httpdownloader.h"
#include "hosted/httppageloader.h"
#include "hosted/mediaplayer.h"
#include "hosted/mpvplayer.h"
#include "hosted/qthostlookup.h"
#include "lyrics/lyricactions.h"
#include "lyrics/lyricwindow.h"
#include "playback/songdownload.h"
#include "playback/songinfowindow.h"
#include "playback/statuswindow.h"
#include "playback/supervisor.h"
#include "playback/transport.h"
#include "playlist/batchdownload.h"
#include "playlist/gridfile.h"
#include "playlist/historyactions.h"
#include "playlist/historywindow.h"
#include "playlist/playlistactions.h"
#include "playlist/playlistwindow.h"
#include "playlist/sequencer.h"
#include "search/candidatewindow.h"
#include "search/searchcontroller.h"
#include "widgets/qtuserdialogs.h"
#include "widgets/windowutil.h"
#include "core/schemes.h"
#include "core/text.h"

#include <QUrl>

#include <QAction>

using WindowUtil::showWindow;
using Command = CommandMap::Command;

namespace {

// Lines of a playlist or history file read before pending events may run.
constexpr int LoadLinesBetweenEvents = 200;

std::unique_ptr<Downloader> realDownloader(bool completeWithoutLength)
{
    auto downloader = std::make_unique<HttpDownloader>();
    downloader->setCompleteWithoutLength(completeWithoutLength);
    return downloader;
}

// The download button shows the kilobytes of a body without a length and
// takes it when it ends cleanly; the batch download, whose rows must be whole
// files, fails such a row.
std::unique_ptr<Downloader> orReal(std::unique_ptr<Downloader> given, bool forSong)
{
    return given ? std::move(given) : realDownloader(forSong);
}

} // namespace

Application::Backends Application::Backends::real()
{
    Backends backends;
    backends.player = std::make_unique<MpvPlayer>();
    backends.searchLoader = std::make_unique<HttpPageLoader>();
    backends.lyricLoader = std::make_unique<HttpPageLoader>();
    backends.chartLoader = std::make_unique<HttpPageLoader>();
    backends.lookup = std::make_unique<QtHostLookup>();
    backends.shell = std::make_unique<DesktopShellOpener>();
    backends.dialogs = std::make_unique<QtUserDialogs>();
    backends.songDownloader = realDownloader(true);
    backends.batchDownloader = realDownloader(false);
    backends.batchDownloader2 = realDownloader(false);
    return backends;
}

Application::Application(const QString &programDir, const QString &executablePath,
                         Backends backends, QObject *parent)
    : QObject(parent), m_programDir(programDir), m_executablePath(executablePath),
      m_player(std::move(backends.player)), m_searchLoader(std::move(backends.searchLoader)),
      m_lyricLoader(std::move(backends.lyricLoader)),
      m_chartLoader(std::move(backends.chartLoader)),
      m_lookup(std::move(backends.lookup)), m_shell(std::move(backends.shell)),
      m_dialogs(std::move(backends.dialogs)),
      m_songDownloader(orReal(std::move(backends.songDownloader), true)),
      m_batchDownloader(orReal(std::move(backends.batchDownloader), false)),
      m_batchDownloader2(orReal(std::move(backends.batchDownloader2), false))
{
    // The one place where a failure meets the user.
    connect(&m_errors, &ErrorSink::failed, this,
            [this](const QString &message) { m_dialogs->showError(message); });
    createLogic();
    connectLogic();
    createMainWindow();
    createSecondaryWindows();
    createListSaves();
    defineCommands();
    defineWindowCommands();
    defineBrowseCommands();
    m_panel.setApplicationTitle(QStringLiteral("Tunvale"));
}

Application::~Application() = default;

void Application::createLogic()
{
    m_search = std::make_unique<SearchController>(m_state, m_panel, m_options, m_candidates,
                                                  *m_player, *m_searchLoader, *m_lookup,
                                                  *m_shell, m_errors);
    m_sequencer = std::make_unique<Sequencer>(m_playlist, m_candidates, m_state, m_panel,
                                              *m_player);
    m_playlistActions = std::make_unique<PlaylistActions>(m_playlist, *m_player, *m_searchLoader,
                                                          *m_sequencer, *m_dialogs);
    m_playlistActions->setLoadCallback(GridFile::pendingEventsEvery(LoadLinesBetweenEvents));
    m_historyActions = std::make_unique<HistoryActions>(
        m_history, m_playlist, *m_playlistActions, *m_sequencer, m_candidates, m_state, m_panel,
        *m_player, *m_searchLoader);
    m_historyActions->setLoadCallback(GridFile::pendingEventsEvery(LoadLinesBetweenEvents));
    m_transport = std::make_unique<Transport>(*m_player, *m_searchLoader, m_panel, m_errors);
    m_supervisor = std::make_unique<Supervisor>(*m_player, m_state, m_panel, m_candidates,
                                                m_playlist, m_options);
    m_lyricActions = std::make_unique<LyricActions>(*m_lyricLoader, *m_player, *m_dialogs);
    m_chartActions = std::make_unique<ChartActions>(*m_chartLoader);
    m_launchers = std::make_unique<Launchers>(m_programDir, *m_shell, *m_dialogs);
    m_songDownload = std::make_unique<SongDownload>(m_panel, *m_player, *m_songDownloader,
                                                    *m_dialogs);
    m_batchDownload = std::make_unique<BatchDownload>(m_playlist, *m_playlistActions,
                                                      *m_batchDownloader, *m_batchDownloader2,
                                                      *m_dialogs);
}

// Actions that press actions of another subsystem: every receiver runs at once,
// inside the emitter, and deals with its own failures.
void Application::connectLogic()
{
    SearchController *search = m_search.get();
    Sequencer *sequencer = m_sequencer.get();
    connect(search, &SearchController::requestedOutsidePlaylist, &m_playlist,
            [this] { m_playlist.setPlayingRow(-1); });
    connect(search, &SearchController::nextSongWanted, sequencer, &Sequencer::nextSong);
    connect(sequencer, &Sequencer::searchWanted, search, [this](const QString &text) {
        m_errors.run([this, text] { m_search->search(text); });
    });
    connect(m_supervisor.get(), &Supervisor::addressSwitchWanted, search,
            &SearchController::addressSwitch);
    connect(m_supervisor.get(), &Supervisor::nextSongWanted, sequencer, &Sequencer::nextSong);
    connect(m_transport.get(), &Transport::addressSwitchWanted, search,
            &SearchController::addressSwitch);
    connect(m_transport.get(), &Transport::mediumOpened, m_historyActions.get(),
            &HistoryActions::addHistoryEntry);
    connect(m_chartActions.get(), &ChartActions::playlistWanted, this,
            [this](const QStringList &titles) {
                m_errors.run([this, &titles] {
                    QList<PlaylistSong> songs;
                    for (const QString &title : titles)
                        songs.append({title, QString()});
                    m_playlistActions->replacePlaylist(songs);
                    m_chartWindow->hide();
                    m_playlistActions->showWindow();
                });
            });
    connect(m_launchers.get(), &Launchers::closeWanted, this, &Application::closeMainWindow);
}

void Application::createMainWindow()
{
    m_mainWindow = std::make_unique<MainWindow>(m_panel, m_options, m_commands);
    runMainWindowStartUp();
    m_supervisor->start();
    connect(m_mainWindow.get(), &MainWindow::closing, this, &Application::runClosingSequence);
    connect(m_mainWindow.get(), &MainWindow::minimized, this, &Application::hideToTray);
}

// Runs while the main window is the only window: it reaches into no other.
void Application::runMainWindowStartUp()
{
    // Settings, as one guarded block: a skin that fails to load leaves the
    // media type unread.
    connect(&m_skin, &SkinManager::currentPathChanged, this,
            [this] { m_mainWindow->setSkinCaption(m_skin.caption()); });
    // A kept file too large to be Tunvale's is refused and said, never read.
    const QString refusedSettings =
        m_settings.read(m_programDir, [this](const QString &path) { m_skin.load(path); });
    if (!refusedSettings.isEmpty())
        m_errors.report(refusedSettings);
    m_mainWindow->setSkinCaption(m_skin.caption());
    m_state.musicType = m_settings.musicType;
    // A first start has no type; the MP3 button shown chosen then means "mp3".
    if (m_state.musicType.isEmpty())
        m_state.musicType = QStringLiteral("mp3");
    const QString type = m_state.musicType;
    if (type == QLatin1String("a") || type == QLatin1String("mp3")
        || type == QLatin1String("wma"))
        m_mainWindow->showMediaType(type);
    m_search->setSiteHost(m_settings.searchSiteHost);
    m_lyricActions->setSiteHost(m_settings.searchSiteHost);

    try {
        m_panel.setRequestHistory(
            RequestHistoryFile::load(m_programDir + RequestHistoryFile::FileName));
    } catch (const SmallFile::TooLarge &refused) {
        m_errors.report(QString::fromUtf8(refused.what()));
    } catch (...) {
        // An unreadable history leaves the list empty.
    }

    m_state.currentCandidate = 1;
    m_state.explicitPort = false;
    m_state.searchOnly = false;
    m_state.waitTicks = 0;

    m_options.toggle(Options::ConnectTimeout);
    m_options.set(Options::SongNotifications, m_settings.songNotifications);
    m_options.set(Options::ResumeAtStart, m_settings.resumeAtStart);

    guarded([this] { FileAssociation::write(m_executablePath); });

    if (!guarded([this] { m_panel.setVolume(m_player->volume()); })) {
        m_playerReported = true;
        reportMissingPlayer();
    }
}

void Application::reportMissingPlayer()
{
    m_errors.report(QStringLiteral("您的系统缺少某些文件，Tunvale需要安装Windows Media Player 9"
                                   "才能正常运行.请到Tunvale主页下载"));
}

void Application::startPlayer()
{
    // A player that was already found missing at start was reported then.
    if (m_playerReported)
        return;
    m_playerReported = true;
    if (!m_player->isAvailable())
        reportMissingPlayer();
}

void Application::createSecondaryWindows()
{
    m_playlistWindow = std::make_unique<PlaylistWindow>(m_playlist, *m_playlistActions,
                                                        *m_sequencer, m_errors,
                                                        m_mainWindow.get());
    m_playlistActions->restoreKeptPlaylist(m_programDir + PlaylistActions::KeptPlaylistFileName);
    connect(m_playlistWindow->batchDownloadAction(), &QAction::triggered, this,
            [this] { m_errors.run([this] { m_batchDownload->start(); }); });

    m_candidateWindow = std::make_unique<CandidateWindow>(m_candidates);
    connect(m_candidateWindow.get(), &CandidateWindow::playWanted, this, [this](int row) {
        m_errors.run([this, row] { m_search->candidateDoubleClicked(row); });
    });
    connect(m_candidateWindow.get(), &CandidateWindow::importWanted, this, [this] {
        m_errors.run([this] {
            QList<PlaylistSong> songs;
            for (const QString &title : m_candidates.titles())
                songs.append({title, QString()});
            m_playlistActions->replacePlaylist(songs);
            m_candidateWindow->hide();
            m_playlistActions->showWindow();
        });
    });
    connect(m_search.get(), &SearchController::candidateWindowWanted, this,
            [this] { m_commands.run(Command::ShowCandidates); });

    m_lyricWindow = std::make_unique<LyricWindow>(*m_lyricActions, m_panel, m_errors);
    m_aboutWindow = std::make_unique<AboutWindow>(QStringLiteral(TUNVALE_HOME_PAGE_ADDRESS));
    m_webWindow = std::make_unique<WebWindow>(
        QStringLiteral(TUNVALE_HOME_PAGE_ADDRESS),
        WebWindow::moduleLoader(m_programDir + QLatin1String(WebViewModuleName)));
    m_statusWindow = std::make_unique<StatusWindow>(m_panel);
    m_historyWindow = std::make_unique<HistoryWindow>(m_history, *m_historyActions, m_errors);
    m_historyActions->restoreHistory(m_programDir + HistoryActions::HistoryFileName);
    m_songInfoWindow = std::make_unique<SongInfoWindow>();
    m_songInfoWindow->setAddressSource([this] { return m_player->url(); });
    m_chartWindow = std::make_unique<ChartWindow>(*m_chartActions, m_mainWindow.get());
    createBrowseWindows();

    m_tray = std::make_unique<TrayIcon>(m_commands, m_options, m_panel);
    m_statusWindow->setPanelMenu(m_tray->menu());
    connect(m_statusWindow.get(), &StatusWindow::mainWindowWanted, this,
            [this] { m_commands.run(Command::ShowMainWindow); });
}

// After the kept lists were read, so that reading them writes nothing.
void Application::createListSaves()
{
    m_playlistSave = std::make_unique<DebouncedSave>(m_playlist, [this] {
        m_playlistActions->saveKeptPlaylist(m_programDir + PlaylistActions::KeptPlaylistFileName);
    }, SaveDelayMs);
    m_historySave = std::make_unique<DebouncedSave>(m_history, [this] {
        m_historyActions->saveHistory(m_programDir + HistoryActions::HistoryFileName);
    }, SaveDelayMs);
}

void Application::keepListsSaved()
{
    m_playlistSave->arm();
    m_historySave->arm();
}

void Application::defineCommands()
{
    CommandMap &c = m_commands;
    c.define(Command::Request, [this] { m_search->request(); });
    c.define(Command::SearchOnly, [this] { m_search->searchOnly(); });
    c.define(Command::Download, [this] { m_songDownload->press(); });
    c.define(Command::ChooseMediaType,
             [this](const QVariant &value) { chooseMediaType(value.toString()); });

    c.define(Command::Previous, [this] { m_sequencer->previousSong(); });
    c.define(Command::Play, [this] { play(); });
    c.define(Command::Pause, [this] { m_transport->pause(); });
    c.define(Command::Stop, [this] { m_transport->stop(); });
    c.define(Command::Next, [this] { m_sequencer->nextSong(); });
    c.define(Command::AddressSwitch, [this] { m_search->addressSwitch(); });
    c.define(Command::Seek, [this](const QVariant &seconds) {
        m_transport->scrollPosition(seconds.toInt());
    });
    c.define(Command::SetVolume,
             [this](const QVariant &volume) { m_transport->scrollVolume(volume.toInt()); });

    c.define(Command::OpenMusicFiles, [this] { m_playlistActions->openMusicFiles(); });
    c.define(Command::OpenPlaylistFile, [this] { m_playlistActions->openPlaylistFile(); });
    c.define(Command::PlayInOrder, [this] { m_sequencer->playInOrder(); });
    c.define(Command::PlayAddress, [this](const QVariant &address) {
        playAddress(address.toString());
    });

    c.define(Command::Reset, [this] { m_search->reset(); });
    c.define(Command::ClearRequestHistory, [this] {
        m_panel.setRequestText(QString());
        m_panel.setRequestHistory({});
    });
    c.define(Command::ToggleOption, [this](const QVariant &option) {
        toggleOption(option.value<Options::Option>());
    });
    c.define(Command::ChooseSkin,
             [this] { m_skin.choose(SkinDialog::ask(m_mainWindow.get(), m_programDir)); });

    c.define(Command::HomePage, [this](const QVariant &which) {
        static const char *const addresses[] = {TUNVALE_HOME_PAGE_ADDRESS,
                                                TUNVALE_HOME_PAGE_ADDRESS2,
                                                TUNVALE_HOME_PAGE_ADDRESS3};
        const int index = which.toInt();
        if (index >= 1 && index <= 3)
            m_shell->openAddress(siteAddress(QString::fromLatin1(addresses[index - 1])));
    });
    c.define(Command::GuestBook, [this] {
        m_shell->openAddress(siteAddress(QStringLiteral(TUNVALE_GUEST_BOOK_ADDRESS)));
    });
    c.define(Command::Exit, [this] { closeMainWindow(); });
}

void Application::defineWindowCommands()
{
    CommandMap &c = m_commands;
    c.define(Command::ShowMainWindow, [this] { showFromTray(); });
    c.define(Command::ShowPlaylist, [this] { m_playlistActions->showWindow(); });
    c.define(Command::ShowCandidates,
             [this] { m_candidateWindow->showCentredOn(m_mainWindow.get()); });
    c.define(Command::ShowLyrics, [this] {
        showWindow(m_lyricWindow.get());
        m_lyricWindow->pressSearch();
    });
    c.define(Command::ShowHistory, [this] { showWindow(m_historyWindow.get()); });
    c.define(Command::ShowSongInfo, [this] { showWindow(m_songInfoWindow.get()); });
}

// The chart, singer and album windows on the chart site, and the about window.
void Application::createBrowseWindows()
{
    m_chartActions->setSiteHost(m_settings.chartSiteHost);
    m_webWindow->setSiteHost(m_settings.chartSiteHost);
    connect(m_chartActions.get(), &ChartActions::windowWanted, this,
            [this] { showWindow(m_chartWindow.get()); });
    connect(m_aboutWindow.get(), &AboutWindow::homePageWanted, this,
            [this] {
                m_shell->openAddress(siteAddress(QStringLiteral(TUNVALE_HOME_PAGE_ADDRESS)));
            });
    // A song link clicked in the browser plays in Tunvale.
    connect(m_webWindow.get(), &WebWindow::searchWanted, this, [this](const QString &word) {
        m_errors.run([this, &word] {
            m_panel.setRequestText(word);
            m_search->request();
        });
    });
    connect(m_webWindow.get(), &WebWindow::mediaWanted, this, &Application::playMediaLink);
}

void Application::defineBrowseCommands()
{
    CommandMap &c = m_commands;
    c.define(Command::Chart,
             [this](const QVariant &caption) { m_chartActions->openChart(caption.toString()); });
    c.define(Command::SingerAlbum, [this](const QVariant &caption) {
        m_webWindow->showCategory(caption.toString());
    });
    c.define(Command::ShowSingerAlbum, [this] { m_webWindow->showCurrent(); });
    c.define(Command::NetRadio, [this] { m_launchers->startNetRadio(); });
    c.define(Command::Update, [this] { m_launchers->upgrade(); });
    c.define(Command::Help, [this] { m_aboutWindow->showPage(AboutWindow::Help); });
    c.define(Command::About, [this] { m_aboutWindow->showPage(AboutWindow::Copyright); });
}

// A direct media link of the browser: the one candidate, played at once, as
// a song of the user's own that no playlist row may take over.
void Application::playMediaLink(const QString &title, const QString &address)
{
    m_errors.run([&] {
        m_playlist.setPlayingRow(-1);
        m_searchLoader->stop();
        playOnlyCandidate(m_candidates, m_state, *m_player, title, address);
    });
}

QString Application::siteAddress(const QString &address) const
{
    return HomePages::followSite(address, Settings::DefaultSiteHost, m_settings.searchSiteHost);
}

void Application::playAddress(const QString &address, QString title)
{
    if (address.isEmpty())
        return;
    if (title.isEmpty())
        title = Text::localFileTitle(QUrl(address).path(QUrl::FullyDecoded));
    if (title.isEmpty())
        title = address;
    m_searchLoader->stop();
    m_playlist.setPlayingRow(-1);
    // The request box names the song, so that its history entry does too.
    m_panel.setRequestText(title);
    m_panel.setPosition(0);
    playOnlyCandidate(m_candidates, m_state, *m_player, title, address);
}

void Application::offerResume()
{
    const Settings::LastSong &last = m_settings.lastSong;
    if (!m_options.isOn(Options::ResumeAtStart) || last.title.isEmpty())
        return;
    m_resume = last;
    m_panel.setRequestText(last.title);
    m_panel.setStatusLine(QStringLiteral("继续播放：") + last.title);
    connect(m_player.get(), &MediaPlayer::mediaChange, this, [this] {
        const int seconds = std::exchange(m_resumeSeek, 0);
        if (seconds > 0)
            m_errors.run([this, seconds] { m_transport->scrollPosition(seconds); });
    });
}

void Application::play()
{
    const bool idle = guarded([this] {
        if (!m_player->url().isEmpty())
            throw std::logic_error("a medium is loaded");
    });
    if (!m_resume || !idle) {
        m_resume.reset();
        m_transport->play();
        return;
    }
    const Settings::LastSong last = *std::exchange(m_resume, std::nullopt);
    m_resumeSeek = last.position;
    if (last.row >= 0 && m_playlist.title(last.row) == last.title) {
        m_playlist.setPlayingRow(last.row);
        m_sequencer->playPlayingRow();
    } else if (!last.address.isEmpty() && Schemes::mayPlay(last.address)) {
        playAddress(last.address, last.title);
    } else {
        m_panel.setRequestText(last.title);
        m_search->request();
    }
}

// The song that plays, or else the newest history entry, for the next start.
void Application::rememberLastSong()
{
    Settings::LastSong last;
    guarded([&] {
        last.address = m_player->url();
        if (last.address.isEmpty())
            return;
        last.title = m_candidates.title(m_state.currentCandidate);
        last.position = int(m_player->currentPosition());
        last.row = m_playlist.playingRow();
    });
    if (last.address.isEmpty() || last.title.isEmpty()) {
        last = {};
        last.title = m_history.requestText(0);
        last.address = m_history.address(0);
    }
    m_settings.lastSong = last;
}

void Application::startDesktopServices()
{
    if (m_mpris || m_notifier)
        return;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    m_notifier = std::make_unique<SongNotifier>(*m_player, m_candidates, m_state, m_options, bus);
    m_mpris = std::make_unique<MprisService>(m_commands, m_panel, *m_player, m_candidates,
                                             m_state, m_playlist);
    if (!m_mpris->start())
        m_mpris.reset();
}

void Application::chooseMediaType(const QString &value)
{
    m_state.musicType = value;
    if (value == QLatin1String("rm"))
        m_errors.report(QStringLiteral(
            "Tunvale内部不支持RM格式文件播放!但你可以到候选地址中查看搜索结果并双击地址启动RealPlay来播放"));
}

void Application::toggleOption(Options::Option option)
{
    m_options.toggle(option);
    const bool on = m_options.isOn(option);
    if (option == Options::StatusWindow) {
        if (on)
            showWindow(m_statusWindow.get());
        else
            m_statusWindow->hide();
    } else if (option == Options::MinimizeToTray && on) {
        if (m_options.isOn(Options::StatusWindow))
            showWindow(m_statusWindow.get());
        m_mainWindow->setWindowState(m_mainWindow->windowState() | Qt::WindowMinimized);
        hideToTray();
    }
}

QList<QWidget *> Application::secondaryWindows() const
{
    // The status window is not among them: it floats while Tunvale is in the tray.
    return {m_playlistWindow.get(), m_candidateWindow.get(), m_lyricWindow.get(),
            m_aboutWindow.get(),    m_webWindow.get(),       m_historyWindow.get(),
            m_songInfoWindow.get(), m_chartWindow.get()};
}

void Application::hideToTray()
{
    // Without a tray the window stays an ordinary minimised window, so that it
    // can always be reached again.
    MainWindow *main = m_mainWindow.get();
    if (!main->isMinimized() || !main->isVisible() || !m_options.isOn(Options::MinimizeToTray)
        || !TrayIcon::isAvailable())
        return;
    m_tray->putInTray();
    // Every shown window goes with the main window, and comes back with it.
    for (QWidget *window : secondaryWindows()) {
        if (window->isVisible()) {
            m_hiddenToTray.append(window);
            window->hide();
        }
    }
    main->hide();
}

void Application::showFromTray()
{
    m_mainWindow->showMainWindow();
    const QList<QPointer<QWidget>> windows = std::exchange(m_hiddenToTray, {});
    for (const QPointer<QWidget> &window : windows) {
        if (window)
            window->show();
    }
}

bool Application::playCommandLinePlaylist(const QString &path)
{
    if (!loadCommandLinePlaylist(path))
        return false;
    playCommandLinePlaylist();
    return true;
}

bool Application::loadCommandLinePlaylist(const QString &path)
{
    try {
        m_playlistActions->loadPlaylistFile(path);
    } catch (const GridFileError &error) {
        m_errors.report(error.message());
        return false;
    }
    return true;
}

void Application::playCommandLinePlaylist()
{
    // A player that cannot play was reported at start; the window still opens.
    guarded([this] { m_sequencer->playInOrder(); });
}

void Application::showMainWindow()
{
    m_mainWindow->show();
}

void Application::closeMainWindow()
{
    m_mainWindow->close();
}

void Application::runClosingSequence()
{
    if (m_closed)
        return;
    m_closed = true;
    m_state.waitTicks = 0;
    rememberLastSong();
    // The desktop no longer sees a player that is going.
    m_mpris.reset();
    m_notifier.reset();
    m_playlistSave->stop();
    m_historySave->stop();
    // No sound plays after this; the supervisor's later ticks fail silently.
    guarded([this] { m_player->shutdown(); });
    for (QWidget *window : secondaryWindows())
        window->hide();
    m_statusWindow->hide();

    // Every save runs even when an earlier one fails; the failures are shown
    // together and the program still ends.
    ClosingSaves saves;
    saves.add(QStringLiteral("点歌栏历史记录"), [this] {
        RequestHistoryFile::save(m_programDir + RequestHistoryFile::FileName,
                                 m_panel.requestHistory());
    });
    saves.add(QStringLiteral("点歌列表"), [this] {
        m_playlistActions->saveKeptPlaylist(m_programDir + PlaylistActions::KeptPlaylistFileName);
    });
    saves.add(QStringLiteral("历史记录"), [this] {
        m_historyActions->saveHistory(m_programDir + HistoryActions::HistoryFileName);
    });
    saves.add(QStringLiteral("设置"), [this] {
        m_settings.skinPath = m_skin.currentPath();
        m_settings.musicType = m_state.musicType;
        m_settings.songNotifications = m_options.isOn(Options::SongNotifications);
        m_settings.resumeAtStart = m_options.isOn(Options::ResumeAtStart);
        m_settings.write(m_programDir);
    });
    const QStringList failures = saves.run();
    if (!failures.isEmpty())
        m_errors.report(ClosingSaves::message(failures));
    emit closed();
}
