#include "app/application.h"

#include "app/closingsaves.h"
#include "core/errorreport.h"
#include "app/fileassociation.h"
#include "app/mainwindow.h"
#include "app/requesthistoryfile.h"
#include "widgets/windowutil.h"
#include "browse/aboutwindow.h"
#include "browse/chartwindow.h"
#include "browse/webwindow.h"
#include "hosted/desktopshellopener.h"
#include "hosted/httppageloader.h"
#include "hosted/mediaplayer.h"
#include "hosted/mpvplayer.h"
#include "hosted/qthostlookup.h"
#include "lyrics/lyricwindow.h"
#include "playback/songinfowindow.h"
#include "playback/statuswindow.h"
#include "playback/supervisor.h"
#include "playback/transport.h"
#include "playlist/gridfile.h"
#include "playlist/historyactions.h"
#include "playlist/historywindow.h"
#include "playlist/playlistactions.h"
#include "playlist/playlistwindow.h"
#include "widgets/qtuserdialogs.h"
#include "playlist/sequencer.h"
#include "search/candidatewindow.h"
#include "search/searchcontroller.h"

#include <QMessageBox>

using WindowUtil::showWindow;

namespace {

const char *const RequestHistoryFileName = "Song_history.txt";
// Lines of a playlist or history file read before pending events may run.
constexpr int LoadLinesBetweenEvents = 200;

} // namespace

Application::Backends Application::Backends::real()
{
    Backends backends;
    backends.player = std::make_unique<MpvPlayer>();
    backends.searchLoader = std::make_unique<HttpPageLoader>();
    backends.lookup = std::make_unique<QtHostLookup>();
    backends.shell = std::make_unique<DesktopShellOpener>();
    return backends;
}

Application::Application(const QString &programDir, const QString &executablePath,
                         Backends backends, QObject *parent)
    : QObject(parent), m_programDir(programDir), m_executablePath(executablePath),
      m_player(std::move(backends.player)), m_searchLoader(std::move(backends.searchLoader)),
      m_lookup(std::move(backends.lookup)), m_shell(std::move(backends.shell))
{
    createLogic();
    createMainWindow();
    createSecondaryWindows();
    connectMainWindow();
    m_panel.setApplicationTitle(QStringLiteral("Tunvale"));
}

Application::~Application() = default;

void Application::createLogic()
{
    m_sequencer = std::make_unique<Sequencer>(m_playlist, m_candidates, m_state, m_panel,
                                              *m_player, [this] { m_search->search(); });
    m_dialogs = std::make_unique<QtPlaylistDialogs>();
    m_playlistActions = std::make_unique<PlaylistActions>(m_playlist, *m_player, *m_searchLoader,
                                                          *m_sequencer, *m_dialogs);
    m_playlistActions->setLoadCallback(GridFile::pendingEventsEvery(LoadLinesBetweenEvents));
    m_historyActions = std::make_unique<HistoryActions>(
        m_history, m_playlist, *m_playlistActions, *m_sequencer, m_candidates, m_state, m_panel,
        *m_player, *m_searchLoader);
    m_historyActions->setLoadCallback(GridFile::pendingEventsEvery(LoadLinesBetweenEvents));

    m_search = std::make_unique<SearchController>(m_state, m_panel, m_options, m_candidates,
                                                  m_playlist, *m_player, *m_searchLoader,
                                                  *m_lookup, *m_shell);
    m_search->setHooks({[this] { m_sequencer->nextSong(); },
                        [this] { m_candidateWindow->showCentredOn(m_mainWindow.get()); }});

    auto addressSwitch = [this] { m_search->addressSwitch(); };
    m_transport = std::make_unique<Transport>(
        *m_player, *m_searchLoader, m_panel, m_options, addressSwitch,
        [this](const QString &requestText, const QString &url) {
            m_historyActions->addHistoryEntry(requestText, url);
        });
    m_supervisor = std::make_unique<Supervisor>(*m_player, m_state, m_panel,
                                                m_candidates, m_playlist, m_options,
                                                addressSwitch, [this] { m_sequencer->nextSong(); });
}

void Application::createMainWindow()
{
    m_mainWindow = std::make_unique<MainWindow>(m_panel, m_options);
    runMainWindowStartUp();
    m_supervisor->start();
    connect(m_mainWindow.get(), &MainWindow::closing, this, &Application::runClosingSequence);
}

// Runs while the main window is the only window: it reaches into no other.
void Application::runMainWindowStartUp()
{
    // Settings, as one guarded block: a skin that fails to load leaves the
    // media type unread.
    connect(&m_skin, &SkinManager::currentPathChanged, this,
            [this] { m_mainWindow->setSkinCaption(m_skin.caption()); });
    m_settings.read(m_programDir, [this](const QString &path) { m_skin.load(path); });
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

    ErrorReport::guarded([this] {
        m_panel.setRequestHistory(
            RequestHistoryFile::load(m_programDir + QLatin1String(RequestHistoryFileName)));
    });

    m_state.currentCandidate = 1;
    m_state.explicitPort = false;
    m_state.searchOnly = false;
    m_state.waitTicks = 0;

    m_transport->toggle(Transport::Option::ConnectTimeout);

    ErrorReport::guarded([this] { FileAssociation::write(m_executablePath); });

    const bool volumeRead = ErrorReport::guarded([this] { m_panel.setVolume(m_player->volume()); });
    if (!volumeRead)
        ErrorReport::report(QStringLiteral("您的系统缺少某些文件，Tunvale需要安装Windows Media Player 9"
                                           "才能正常运行.请到Tunvale主页下载"));
}

void Application::createSecondaryWindows()
{
    m_playlistWindow = std::make_unique<PlaylistWindow>(m_playlist, *m_playlistActions,
                                                        *m_sequencer, m_mainWindow.get());
    m_dialogs->setParent(m_playlistWindow.get());
    m_playlistActions->restoreKeptPlaylist(m_programDir + PlaylistActions::KeptPlaylistFileName);

    m_candidateWindow = std::make_unique<CandidateWindow>(m_candidates);
    m_candidateWindow->setActions(
        {[this](int row) {
             ErrorReport::reported([this, row] { m_search->candidateDoubleClicked(row); });
         },
         [this] {
             ErrorReport::reported([this] {
                 QList<PlaylistSong> songs;
                 for (const QString &title : m_candidates.titles())
                     songs.append({title, QString()});
                 m_playlistActions->replacePlaylist(songs);
                 m_candidateWindow->hide();
                 m_playlistActions->showWindow();
             });
         }});

    m_lyricWindow = std::make_unique<LyricWindow>();
    m_aboutWindow = std::make_unique<AboutWindow>();
    m_webWindow = std::make_unique<WebWindow>();
    m_statusWindow = std::make_unique<StatusWindow>(m_panel);
    m_statusWindow->setPanelMenu(m_mainWindow->trayMenu());
    m_historyWindow = std::make_unique<HistoryWindow>(m_history, *m_historyActions);
    m_historyActions->restoreHistory(m_programDir + HistoryActions::HistoryFileName);
    m_songInfoWindow = std::make_unique<SongInfoWindow>();
    m_songInfoWindow->setAddressSource([this] { return m_player->url(); });
    m_chartWindow = std::make_unique<ChartWindow>(m_mainWindow.get());
}

void Application::connectMainWindow()
{
    MainWindowActions &a = m_mainWindow->actions();
    MainWindow *main = m_mainWindow.get();

    a.request = [this] { m_search->request(); };
    a.searchOnly = [this] { m_search->searchOnly(); };
    a.requestTextEdited = [this](const QString &text) { m_panel.setRequestText(text); };
    a.mediaTypeChosen = [this](const QString &value) { chooseMediaType(value); };

    a.previous = [this] { m_sequencer->previousSong(); };
    a.play = [this] { m_transport->play(); };
    a.pause = [this] { m_transport->pause(); };
    a.stop = [this] { m_transport->stop(); };
    a.next = [this] { m_sequencer->nextSong(); };
    a.openMusicFiles = [this] { m_playlistActions->openMusicFiles(); };
    a.addressSwitch = [this] { m_search->addressSwitch(); };
    a.repeat = [this] { m_transport->toggleRepeat(); };
    a.positionChanged = [this](int seconds) { m_transport->scrollPosition(seconds); };
    a.volumeChanged = [this](int volume) { m_transport->scrollVolume(volume); };

    a.openPlaylistFile = [this] { m_playlistActions->openPlaylistFile(); };
    a.songInfo = [this] { showWindow(m_songInfoWindow.get()); };
    a.playInOrder = [this] { m_sequencer->playInOrder(); };

    a.reset = [this] { m_search->reset(); };
    a.clearRequestHistory = [this] {
        m_panel.setRequestText(QString());
        m_panel.setRequestHistory({});
    };
    using Option = Transport::Option;
    a.togglePlaylistMode = [this] { m_transport->toggle(Option::PlaylistMode); };
    a.toggleConnectTimeout = [this] { m_transport->toggle(Option::ConnectTimeout); };
    a.toggleBufferTimeout = [this] { m_transport->toggle(Option::BufferTimeout); };
    a.toggleNextWhenNotFound = [this] { m_transport->toggle(Option::NextSongWhenNotFound); };
    a.toggleNextAtListEnd = [this] { m_transport->toggle(Option::NextSongAtListEnd); };
    a.toggleValidityCheck = [this] { m_transport->toggle(Option::ValidityCheck); };
    a.chooseSkin = [this] { chooseSkin(); };

    a.showSingerAlbum = [this] { showWindow(m_webWindow.get()); };
    a.showPlaylist = [this] { m_playlistActions->showWindow(); };
    a.showCandidates = [this, main] { m_candidateWindow->showCentredOn(main); };
    a.showLyrics = [this] { showWindow(m_lyricWindow.get()); };
    a.showHistory = [this] { showWindow(m_historyWindow.get()); };
    a.about = [this] { showWindow(m_aboutWindow.get()); };
    a.help = [this] { showWindow(m_aboutWindow.get()); };
    a.homePage = [this](int which) {
        static const char *const addresses[] = {TUNVALE_HOME_PAGE_ADDRESS,
                                                TUNVALE_HOME_PAGE_ADDRESS2,
                                                TUNVALE_HOME_PAGE_ADDRESS3};
        if (which >= 1 && which <= 3)
            m_shell->openAddress(QString::fromLatin1(addresses[which - 1]));
    };
    a.guestBook = [this] { m_shell->openAddress(QStringLiteral(TUNVALE_GUEST_BOOK_ADDRESS)); };

    a.toggleStatusWindow = [this] {
        m_options.statusWindow = !m_options.statusWindow;
        m_options.notify();
        if (m_options.statusWindow)
            showWindow(m_statusWindow.get());
        else
            m_statusWindow->hide();
    };
    a.showStatusWindow = [this] { showWindow(m_statusWindow.get()); };
}

void Application::chooseMediaType(const QString &value)
{
    if (value == QLatin1String("rm")) {
        m_state.musicType = QStringLiteral("rm");
        ErrorReport::report(QStringLiteral(
            "Tunvale内部不支持RM格式文件播放!但你可以到候选地址中查看搜索结果并双击地址启动RealPlay来播放"));
        return;
    }
    m_state.musicType = value;
}

void Application::chooseSkin()
{
    // The caption follows the skin manager's path.
    m_skin.choose(SkinDialog::ask(m_mainWindow.get(), m_programDir));
}

bool Application::playCommandLinePlaylist(const QString &path)
{
    try {
        m_playlistActions->loadPlaylistFile(path);
    } catch (const GridFileError &error) {
        ErrorReport::report(error.message());
        return false;
    }
    m_sequencer->playInOrder();
    return true;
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
    // No sound plays after this; the supervisor's later ticks fail silently.
    ErrorReport::guarded([this] { m_player->shutdown(); });
    for (QWidget *window : std::initializer_list<QWidget *>{
             m_playlistWindow.get(), m_candidateWindow.get(), m_lyricWindow.get(),
             m_aboutWindow.get(), m_webWindow.get(), m_statusWindow.get(),
             m_historyWindow.get(), m_songInfoWindow.get(), m_chartWindow.get()})
        window->hide();

    // Every save runs even when an earlier one fails; the failures are shown
    // together and the program still ends.
    ClosingSaves saves;
    saves.add(QStringLiteral("点歌栏历史记录"), [this] {
        RequestHistoryFile::save(m_programDir + QLatin1String(RequestHistoryFileName),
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
        m_settings.write(m_programDir);
    });
    const QStringList failures = saves.run();
    if (!failures.isEmpty())
        ErrorReport::report(ClosingSaves::message(failures));
    emit closed();
}
