#include "app/application.h"

#include "app/closingsaves.h"
#include "app/debouncedsave.h"
#include "playlist/backgroundgridload.h"
#include "playlist/backgroundgridsave.h"
#include "app/fileassociation.h"
#include "app/mainwindow.h"
#include "app/musicsources.h"
#include "app/mprisadaptors.h"
#include "app/mprisservice.h"
#include "app/playerprobe.h"
#include "app/songnotifier.h"
#include "app/requesthistoryfile.h"
#include "app/trayicon.h"
#include "hosted/coverfinder.h"
#include "lyrics/desktoplyric.h"
#include "lyrics/desktoplyricwindow.h"
#include "core/smallfile.h"
#include "core/trace.h"
#include "browse/aboutwindow.h"
#include "browse/chartactions.h"
#include "browse/chartwindow.h"
#include "browse/launchers.h"
#include "browse/webwindow.h"
#include "hosted/desktopshellopener.h"
#include "hosted/httpdownloader.h"
#include "hosted/httppageloader.h"
#include "hosted/secretstore.h"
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
#include "playlist/addressrenewal.h"
#include "playlist/batchdownload.h"
#include "playlist/gridfile.h"
#include "playlist/historyactions.h"
#include "playlist/historywindow.h"
#include "playlist/playlistactions.h"
#include "playlist/playlistwindow.h"
#include "playlist/sequencer.h"
#include "search/candidatewindow.h"
#include "search/playbackattempt.h"
#include "search/searchcontroller.h"
#include "widgets/qtuserdialogs.h"
#include "widgets/windowutil.h"

#include <QFileInfo>
#include <QUrl>

#include <QAction>
#include <QApplication>
#include <QEvent>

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
    : Application(programDir, executablePath, std::move(backends), QString(), parent)
{
}

Application::Application(const QString &programDir, const QString &executablePath,
                         Backends backends, const QString &runSiteHost, QObject *parent)
    : Application(FileFolders::beside(programDir), executablePath, std::move(backends),
                  runSiteHost, parent)
{
}

Application::Application(const FileFolders &folders, const QString &executablePath,
                         Backends backends, const QString &runSiteHost, QObject *parent)
    : QObject(parent), m_folders(folders), m_programDir(folders.program),
      m_executablePath(executablePath),
      m_player(std::move(backends.player)), m_searchLoader(std::move(backends.searchLoader)),
      m_lyricLoader(std::move(backends.lyricLoader)),
      m_chartLoader(std::move(backends.chartLoader)),
      m_lookup(std::move(backends.lookup)), m_shell(std::move(backends.shell)),
      m_dialogs(std::move(backends.dialogs)),
      m_songDownloader(orReal(std::move(backends.songDownloader), true)),
      m_batchDownloader(orReal(std::move(backends.batchDownloader), false)),
      m_batchDownloader2(orReal(std::move(backends.batchDownloader2), false)),
      m_secrets(backends.secrets ? std::move(backends.secrets) : std::make_unique<SecretStore>())
{
    // Also when tvl.ini is never read (refused), the run's site holds.
    m_settings.runSiteHost = runSiteHost;
    if (!runSiteHost.isEmpty())
        m_settings.searchSiteHost = m_settings.chartSiteHost = runSiteHost;
    // The one place where a failure meets the user.
    connect(&m_errors, &ErrorSink::failed, this, [this](const QString &message) {
        if (Trace::enabled())
            Trace::line("message", message);
        m_dialogs->showError(message);
    });
    connect(m_player.get(), &MediaPlayer::prepared, this, &Application::playerPrepared);
    if (m_folders.installed) {
        m_skin.setOwnSkinFolder(m_folders.skins);
        m_settings.defaultSkinFolder = m_folders.skins;
    }
    createLogic();
    connectLogic();
    createKeptFiles();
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
    m_attempt = std::make_unique<PlaybackAttempt>(m_candidates, *m_player);
    m_search = std::make_unique<SearchController>(*m_attempt, m_panel, m_options, m_candidates,
                                                  *m_player, *m_searchLoader, *m_lookup,
                                                  *m_shell, m_errors);
    m_sequencer = std::make_unique<Sequencer>(m_playlist, m_candidates, *m_attempt, m_panel,
                                              *m_player);
    m_playlistActions = std::make_unique<PlaylistActions>(m_playlist, *m_player, *m_searchLoader,
                                                          *m_sequencer, *m_dialogs);
    m_playlistActions->setLoadCallback(GridFile::pendingEventsEvery(LoadLinesBetweenEvents));
    m_historyActions = std::make_unique<HistoryActions>(
        m_history, m_playlist, *m_playlistActions, *m_sequencer, *m_attempt, m_panel,
        *m_searchLoader);
    m_historyActions->setLoadCallback(GridFile::pendingEventsEvery(LoadLinesBetweenEvents));
    m_transport = std::make_unique<Transport>(*m_player, *m_searchLoader, m_panel, m_errors);
    m_supervisor = std::make_unique<Supervisor>(*m_player, *m_attempt, m_panel, m_playlist,
                                                m_options);
    m_lyricActions = std::make_unique<LyricActions>(*m_lyricLoader, *m_player, *m_attempt,
                                                    *m_dialogs);
    m_chartActions = std::make_unique<ChartActions>(*m_chartLoader);
    m_launchers = std::make_unique<Launchers>(m_programDir, *m_shell, *m_dialogs);
    m_renewal = std::make_unique<AddressRenewal>(
        *m_attempt, m_playlist, m_history,
        [this](const QString &title) { m_search->search(title); });
    m_songDownload = std::make_unique<SongDownload>(m_panel, *m_player, *m_songDownloader,
                                                    *m_dialogs);
    m_batchDownload = std::make_unique<BatchDownload>(m_playlist, *m_playlistActions,
                                                      *m_batchDownloader, *m_batchDownloader2,
                                                      *m_dialogs);
    createMusicSources();
}

// Actions that press actions of another subsystem: every receiver runs at once,
// inside the emitter, and deals with its own failures.
void Application::connectLogic()
{
    SearchController *search = m_search.get();
    Sequencer *sequencer = m_sequencer.get();
    connect(&m_playlist, &PlaylistModel::playingRowChanged, m_attempt.get(),
            &PlaybackAttempt::setPlaylistRow);
    connect(search, &SearchController::requestedOutsidePlaylist, &m_playlist,
            [this] { m_playlist.setPlayingRow(-1); });
    connect(search, &SearchController::nextSongWanted, sequencer, &Sequencer::nextSong);
    // A remembered address that failed is searched afresh before the end.
    search->setListEndFallback([this] { return m_renewal->renew(); });
    connect(search, &SearchController::requestedOutsidePlaylist, m_renewal.get(),
            &AddressRenewal::forget);
    connect(sequencer, &Sequencer::searchWanted, search, [this](const QString &text) {
        m_errors.run([this, text] { m_search->search(text); });
    });
    connect(m_supervisor.get(), &Supervisor::addressSwitchWanted, search,
            &SearchController::dropCandidate);
    connect(m_supervisor.get(), &Supervisor::nextSongWanted, sequencer, &Sequencer::nextSong);
    connect(m_transport.get(), &Transport::addressSwitchWanted, search,
            &SearchController::dropCandidate);
    // The history keeps a music source's remembered address, never the
    // player's, which may carry a credential.
    connect(m_transport.get(), &Transport::mediumOpened, m_historyActions.get(),
            [this](const QString &requestText, const QString &url) {
                m_historyActions->addHistoryEntry(requestText, m_attempt->keptAddress(url));
            });
    connect(m_chartActions.get(), &ChartActions::playlistWanted, this,
            [this](const QStringList &titles) {
                m_errors.run([this, &titles] {
                    QList<PlaylistSong> songs;
                    for (const QString &title : titles)
                        songs.append({title, QString()});
                    // A chart that did not load leaves the list as it is.
                    if (!m_playlistActions->replacePlaylist(songs))
                        return;
                    if (m_chartWindow)
                        m_chartWindow->hide();
                    m_playlistActions->showWindow();
                });
            });
    connect(m_launchers.get(), &Launchers::closeWanted, this, &Application::closeMainWindow);
}

// Each kept file with its reader and writer; where it lies is decided here.
void Application::createKeptFiles()
{
    const QString lists = m_folders.lists;
    const QString requestHistory = lists + RequestHistoryFile::FileName;
    m_settingsFile = std::make_unique<KeptFile>(
        Settings::filePath(m_folders.settings), QStringLiteral("设置"),
        // A file too large to be Tunvale's is refused and said, never read;
        // a refused one reads as the defaults.
        [this](const QString &) {
            return m_settings.read(m_folders.settings,
                                   [this](const QString &skin) { m_skin.load(skin); });
        },
        [this](const QString &) {
            m_settings.skinPath = m_skin.currentPath();
            m_settings.musicType = m_search->musicType();
            m_settings.songNotifications = m_options.isOn(Options::SongNotifications);
            m_settings.resumeAtStart = m_options.isOn(Options::ResumeAtStart);
            m_settings.volume = m_panel.volume();
            m_settings.desktopLyric = keptDesktopLyric();
            m_settings.sources = m_musicSources->entries();
            m_settings.write(m_folders.settings);
        });
    m_requestHistoryFile = std::make_unique<KeptFile>(
        requestHistory, QStringLiteral("点歌栏历史记录"),
        [this](const QString &path) {
            try {
                m_panel.setRequestHistory(RequestHistoryFile::load(path));
            } catch (const SmallFile::TooLarge &refused) {
                return QString::fromUtf8(refused.what());
            } catch (...) {
                // An unreadable history leaves the list empty.
            }
            return QString();
        },
        [this](const QString &path) { RequestHistoryFile::save(path, m_panel.requestHistory()); });
    // A list that could not be read (too large, memory ran out on it) starts
    // empty; the file keeps the user's list.
    const auto restoreList = [](TextGridModel &list, std::function<void()> then = {}) {
        return [&list, then](const QString &path) {
            QString reason = QStringLiteral("读取失败");
            const bool restored = RestoreKeptGridFile(
                list, path, GridFile::pendingEventsEvery(LoadLinesBetweenEvents), &reason);
            if (then)
                then();
            return restored ? QString() : KeptFile::message({KeptFile::line(path, reason)});
        };
    };
    m_playlistFile = std::make_unique<KeptFile>(
        lists + PlaylistActions::KeptPlaylistFileName, QStringLiteral("点歌列表"),
        [this](const QString &path) {
            // What the worker read (see startKeptPlaylistLoad()).
            QString reason = QStringLiteral("读取失败");
            const bool restored = m_playlistLoad->finish(&reason);
            m_playlist.clearMarker();
            return restored ? QString() : KeptFile::message({KeptFile::line(path, reason)});
        },
        [this](const QString &path) { m_playlistActions->saveKeptPlaylist(path); });
    m_historyFile = std::make_unique<KeptFile>(
        lists + HistoryActions::HistoryFileName, QStringLiteral("历史记录"),
        restoreList(m_history),
        [this](const QString &path) { m_historyActions->saveHistory(path); });
    m_replacedFile = std::make_unique<KeptFile>(
        lists + PlaylistActions::ReplacedPlaylistFileName, QStringLiteral("上一个点歌列表"),
        restoreList(m_playlistActions->replacedList()),
        [this](const QString &path) {
            // No file until an import has replaced a list.
            PlaylistModel &replaced = m_playlistActions->replacedList();
            if (!replaced.isEmpty() || QFileInfo::exists(path))
                SaveGridFile(replaced, path);
        });
}

void Application::createMainWindow()
{
    readSettingsFirst();
    m_mainWindow = std::make_unique<MainWindow>(m_panel, m_options, m_commands);
    runMainWindowStartUp();
    m_supervisor->start();
    connect(m_mainWindow.get(), &MainWindow::closing, this, &Application::runClosingSequence);
    connect(m_mainWindow.get(), &MainWindow::minimized, this, &Application::hideToTray);
}

// The first steps of the main window's start-up, run just before its widgets
// are made: they are then made under the skin once, rather than made and
// polished again when the skin loads.
void Application::readSettingsFirst()
{
    QStringList refusedKept;
    for (KeptFile *file : {m_settingsFile.get(), m_requestHistoryFile.get(), m_playlistFile.get(),
                           m_historyFile.get(), m_replacedFile.get()}) {
        const QString line = file->check();
        if (!line.isEmpty())
            refusedKept.append(line);
    }
    if (!refusedKept.isEmpty())
        m_errors.report(KeptFile::message(refusedKept));
    // Settings, as one guarded block: a skin that fails to load leaves the
    // media type unread.
    loadKept(*m_settingsFile);
}

// Runs while the main window is the only window: it reaches into no other.
void Application::runMainWindowStartUp()
{
    connect(&m_skin, &SkinManager::currentPathChanged, this,
            [this] { m_mainWindow->setSkinCaption(m_skin.caption()); });
    m_mainWindow->setSkinCaption(m_skin.caption());
    // A first start has no type; the MP3 button shown chosen then means "mp3".
    const QString type =
        m_settings.musicType.isEmpty() ? QStringLiteral("mp3") : m_settings.musicType;
    m_search->setMusicType(type);
    if (type == QLatin1String("a") || type == QLatin1String("mp3")
        || type == QLatin1String("wma"))
        m_mainWindow->showMediaType(type);
    m_search->setSiteHost(m_settings.searchSiteHost);
    m_lyricActions->setSiteHost(m_settings.searchSiteHost);
    applyMusicSources();

    loadKept(*m_requestHistoryFile);

    m_attempt->startUp();

    m_options.toggle(Options::ConnectTimeout);
    m_options.set(Options::SongNotifications, m_settings.songNotifications);
    m_options.set(Options::ResumeAtStart, m_settings.resumeAtStart);

    // On a thread of its own: the desktop's cache tools take longer than the
    // start may wait. The closing sequence waits for it.
    if (!m_folders.installed)
        m_association = std::make_unique<FileAssociation::BackgroundWrite>(m_executablePath);

    // The volume of the last run; the player takes it when it starts.
    guarded([this] {
        if (m_settings.volume >= 0 && m_settings.volume != m_player->volume())
            m_player->setVolume(m_settings.volume);
    });
    // The sound device chosen in an earlier run, kept for the player's start.
    guarded([this] {
        if (!m_settings.audioDevice.isEmpty())
            m_player->setAudioDevice(m_settings.audioDevice);
    });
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

void Application::startPlayerAfterShow(bool commandLinePlaylist)
{
    if (commandLinePlaylist || m_resume) {
        m_playListWhenPrepared = commandLinePlaylist;
        preparePlayer();
        return;
    }
    if (m_probe || m_playerReported)
        return;
    m_probe = std::make_unique<PlayerProbe>(m_executablePath);
    connect(m_probe.get(), &PlayerProbe::failed, this, [this] {
        if (m_playerReported || m_closed)
            return;
        m_playerReported = true;
        reportMissingPlayer();
    });
    connect(m_probe.get(), &PlayerProbe::notRun, this, &Application::preparePlayer);
    m_probe->start();
}

void Application::preparePlayer()
{
    if (m_watchingInput) {
        m_watchingInput = false;
        qApp->removeEventFilter(this);
    }
    if (m_closed)
        return;
    m_player->prepare();
    m_search->prepare();
}

void Application::playerPrepared()
{
    m_playerPrepared = true;
    if (m_closed)
        return;
    // A player that was already found missing was reported then.
    if (!m_playerReported) {
        m_playerReported = true;
        if (!m_player->isAvailable())
            reportMissingPlayer();
    }
    if (m_playListWhenPrepared) {
        m_playListWhenPrepared = false;
        playCommandLinePlaylist();
    }
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)
        preparePlayer();
    return QObject::eventFilter(watched, event);
}

// The windows' own start-up steps (the kept lists load, the site hosts are
// set); the windows themselves are made at their first use.
void Application::createSecondaryWindows()
{
    startKeptPlaylistLoad();
    loadKept(*m_replacedFile);
    // One home page address for the about label, its click and "Tunvale主页":
    // the built-in one, on the site tvl.ini names.
    m_homePage = siteAddress(QStringLiteral(TUNVALE_HOME_PAGE_ADDRESS));
    loadKept(*m_historyFile);
    connect(m_search.get(), &SearchController::candidateWindowWanted, this,
            [this] { m_commands.run(Command::ShowCandidates); });
    createBrowseWindows();
    makeWindowsOnDemand();
    createDesktopLyric();
}

void Application::loadKept(KeptFile &file)
{
    const QString refusal = file.load();
    if (refusal.isEmpty())
        return;
    m_refusalShown = true;
    m_errors.report(refusal);
    m_refusalShown = false;
}

// A long kept playlist takes longer to read than the start may wait: it is
// read on a worker while the windows are made and shown, and fills the list
// when the worker ends; the list's window shows it empty until then. Anything
// else that reads or changes the list before then (a command, an edit, a song
// played from it, a playlist from the command line or a later start, a save,
// the closing) first waits for the rest of the load and puts it in place, so
// that it sees and changes the whole list, and no save ever writes a part.
void Application::startKeptPlaylistLoad()
{
    m_playlistLoad = std::make_unique<BackgroundGridLoad>(m_playlist, m_playlistFile->path());
    connect(m_playlistLoad.get(), &BackgroundGridLoad::ready, this,
            &Application::finishKeptPlaylistLoad);
    m_playlistLoad->start();
}

void Application::finishKeptPlaylistLoad()
{
    if (!m_playlistLoad->isLoading())
        return;
    loadKept(*m_playlistFile);
    // Reading the file back is no change to write.
    if (m_playlistSave)
        m_playlistSave->discardChanges();
}

// After the kept lists were read, so that reading them writes nothing.
void Application::createListSaves()
{
    // A long list takes longer to write than a turn of the window may: it is
    // written from a snapshot on a worker. A refused file is never written.
    m_playlistBackgroundSave =
        std::make_unique<BackgroundGridSave>(m_playlist, m_playlistFile->path());
    m_playlistSave = std::make_unique<DebouncedSave>(
        m_playlist,
        [this] {
            if (!m_playlistFile->isRefused())
                m_playlistBackgroundSave->start();
        },
        SaveDelayMs);
    m_historySave = std::make_unique<DebouncedSave>(
        m_history, [this] { m_historyFile->save(); }, SaveDelayMs);
    m_replacedSave = std::make_unique<DebouncedSave>(
        m_playlistActions->replacedList(), [this] { m_replacedFile->save(); }, SaveDelayMs);
}

void Application::keepListsSaved()
{
    m_playlistSave->arm();
    m_historySave->arm();
    m_replacedSave->arm();
}

// The chart, singer and album windows on the chart site.
void Application::createBrowseWindows()
{
    m_chartActions->setSiteHost(m_settings.chartSiteHost);
    connect(m_chartActions.get(), &ChartActions::windowWanted, this,
            [this] { showWindow(&chartWindow()); });
}

void Application::startDesktopServices()
{
    if (m_mpris || m_notifier)
        return;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    m_notifier = std::make_unique<SongNotifier>(*m_player, *m_attempt, m_options, bus);
    m_mpris = std::make_unique<MprisService>(m_commands, m_panel, *m_player, *m_attempt,
                                             m_playlist);
    // Its two faces on the bus, which start() exports with it.
    new MprisRootAdaptor(m_mpris.get());
    new MprisPlayerAdaptor(m_mpris.get());
    if (!m_mpris->start())
        m_mpris.reset();
    startCovers();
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
    } catch (const std::exception &) {
        // Memory ran out on the file: it cannot be opened, as far as the
        // user is concerned, and the program goes on.
        m_errors.report(QStringLiteral("Cannot open file ") + path);
        return false;
    }
    return true;
}

void Application::playCommandLinePlaylist()
{
    // A player that cannot play was reported at start; the window still opens.
    guarded([this] { m_sequencer->playInOrder(); });
}

void Application::openHandedOver(const QStringList &arguments)
{
    if (m_closed)
        return;
    m_commands.run(Command::ShowMainWindow);
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
    if (arguments.isEmpty() || !loadCommandLinePlaylist(arguments.last()))
        return;
    if (m_playerPrepared) {
        playCommandLinePlaylist();
        return;
    }
    m_playListWhenPrepared = true;
    preparePlayer();
}

void Application::showMainWindow()
{
    if (!m_watchingInput && !m_closed) {
        m_watchingInput = true;
        qApp->installEventFilter(this);
    }
    m_mainWindow->show();
    if (m_options.isOn(Options::DesktopLyric))
        showDesktopLyric(true);
}

void Application::closeMainWindow()
{
    m_mainWindow->close();
}

void Application::closeOnSignal()
{
    if (m_refusalShown) {
        if (QWidget *message = QApplication::activeModalWidget())
            message->close();
    }
    closeMainWindow();
}

void Application::runClosingSequence()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_association)
        m_association->finish();
    // The closing save writes the whole list.
    finishKeptPlaylistLoad();
    m_attempt->clearWaitTicks();
    rememberLastSong();
    // The desktop no longer sees a player that is going.
    m_covers.reset();
    m_mpris.reset();
    m_notifier.reset();
    m_playlistSave->stop();
    // The closing save writes the list itself, after a save on the worker ends.
    m_playlistBackgroundSave->finish();
    m_historySave->stop();
    m_replacedSave->stop();
    // No sound plays after this; the supervisor's later ticks fail silently.
    guarded([this] { m_player->shutdown(); });
    for (QWidget *window : secondaryWindows())
        window->hide();
    if (m_statusWindow)
        m_statusWindow->hide();
    showDesktopLyric(false);

    // Every save runs even when an earlier one fails; the failures are shown
    // together and the program still ends.
    ClosingSaves saves;
    for (KeptFile *file : {m_requestHistoryFile.get(), m_playlistFile.get(), m_historyFile.get(),
                           m_settingsFile.get(), m_replacedFile.get()})
        saves.add(file->name(), [file] { file->save(); });
    const QStringList failures = saves.run();
    // Even when the closing ran inside a refusal's message box: a further
    // signal leaves the closing message alone.
    m_refusalShown = false;
    if (!failures.isEmpty())
        m_errors.report(ClosingSaves::message(failures));
    emit closed();
}
