#include "app/application.h"

#include "app/homepages.h"
#include "app/mainwindow.h"
#include "app/trayicon.h"
#include "browse/aboutwindow.h"
#include "browse/chartactions.h"
#include "browse/chartwindow.h"
#include "browse/launchers.h"
#include "browse/webwindow.h"
#include "lyrics/lyricwindow.h"
#include "playback/songdownload.h"
#include "playback/songinfowindow.h"
#include "playback/statuswindow.h"
#include "playback/transport.h"
#include "playlist/historywindow.h"
#include "playlist/playlistactions.h"
#include "playlist/playlistwindow.h"
#include "playlist/sequencer.h"
#include "search/candidatewindow.h"
#include "search/playbackattempt.h"
#include "search/searchcontroller.h"
#include "widgets/soundoutputdialog.h"
#include "widgets/windowutil.h"
#include "core/schemes.h"
#include "core/text.h"

#include <QUrl>

// The commands of the command map, the resumed song and the tray: what
// Tunvale does when it is told to, as opposed to how it is put together
// (application.cpp).

using WindowUtil::showWindow;
using Command = CommandMap::Command;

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
    c.define(Command::PlayPause, [this] {
        int state = MediaPlayer::Stopped;
        guarded([&] { state = m_player->playState(); });
        // Connecting and buffering are on the way to sound: Space pauses them too.
        if (state == MediaPlayer::Playing || state == MediaPlayer::Buffering
            || state == MediaPlayer::Transitioning)
            m_transport->pause();
        else
            play();
    });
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
    c.define(Command::ChooseSoundOutput, [this] { chooseSoundOutput(); });
    c.define(Command::ChooseMusicSources, [this] { showMusicSources(); });
    c.define(Command::ChooseSkin,
             [this] {
                 // The dialog opens in the "skin/" folder of the folder it is given.
                 QString skins = m_folders.skins;
                 skins.chop(int(qstrlen("skin/")));
                 m_skin.choose(SkinDialog::ask(m_mainWindow.get(), skins));
             });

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
             [this] { candidateWindow().showCentredOn(m_mainWindow.get()); });
    c.define(Command::ShowLyrics, [this] {
        showBeside(&lyricWindow(), true);
        lyricWindow().pressSearch();
    });
    // On the other side than the lyrics, so that the two open side by side.
    c.define(Command::ShowHistory, [this] { showBeside(&historyWindow(), false); });
    c.define(Command::ShowSongInfo, [this] { showWindow(&songInfoWindow()); });
}

void Application::defineBrowseCommands()
{
    CommandMap &c = m_commands;
    c.define(Command::Chart,
             [this](const QVariant &caption) { m_chartActions->openChart(caption.toString()); });
    c.define(Command::SingerAlbum, [this](const QVariant &caption) {
        webWindow().showCategory(caption.toString());
    });
    c.define(Command::ShowSingerAlbum, [this] { webWindow().showCurrent(); });
    c.define(Command::NetRadio, [this] { m_launchers->startNetRadio(); });
    c.define(Command::Update, [this] { m_launchers->upgrade(); });
    c.define(Command::Help, [this] { aboutWindow().showPage(AboutWindow::Help); });
    c.define(Command::About, [this] { aboutWindow().showPage(AboutWindow::Copyright); });
}

// A direct media link of the browser: the one candidate, played at once, as
// a song of the user's own that no playlist row may take over.
void Application::playMediaLink(const QString &title, const QString &address)
{
    m_errors.run([&] {
        m_playlist.setPlayingRow(-1);
        m_searchLoader->stop();
        m_attempt->playOne(title, address, PlaybackAttempt::Source::Address);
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
    m_attempt->playOne(title, address, PlaybackAttempt::Source::Address);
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
    const PlaybackAttempt::Song &song = m_attempt->currentSong();
    if (!song.isEmpty()) {
        last.address = song.address;
        last.title = song.title;
        last.row = song.playlistRow;
        guarded([&] { last.position = int(m_player->currentPosition()); });
    }
    if (last.address.isEmpty() || last.title.isEmpty()) {
        last = {};
        last.title = m_history.requestText(0);
        last.address = m_history.address(0);
    }
    m_settings.lastSong = last;
}

// The player's devices; a player that cannot start fails here, and is said.
void Application::chooseSoundOutput()
{
    const QList<MediaPlayer::AudioDevice> devices = m_player->audioDevices();
    const std::optional<QString> chosen =
        SoundOutputDialog::ask(m_mainWindow.get(), devices, m_player->audioDevice());
    if (!chosen)
        return;
    m_player->setAudioDevice(*chosen);
    m_settings.audioDevice = *chosen;
    m_transport->rearmOutputMessage();
}

void Application::chooseMediaType(const QString &value)
{
    m_search->setMusicType(value);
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
            showWindow(&statusWindow());
        else if (m_statusWindow)
            m_statusWindow->hide();
    } else if (option == Options::MinimizeToTray && on) {
        if (m_options.isOn(Options::StatusWindow))
            showWindow(&statusWindow());
        m_mainWindow->setWindowState(m_mainWindow->windowState() | Qt::WindowMinimized);
        hideToTray();
    }
}

QList<QWidget *> Application::secondaryWindows() const
{
    // The status window is not among them: it floats while Tunvale is in the tray.
    // A window made at its first use is not there before it.
    QList<QWidget *> windows = {m_playlistWindow.get(), m_candidateWindow.get(),
                                m_lyricWindow.get(),    m_aboutWindow.get(),
                                m_webWindow.get(),      m_historyWindow.get(),
                                m_songInfoWindow.get(), m_chartWindow.get()};
    windows.removeAll(nullptr);
    return windows;
}

void Application::showBeside(QWidget *window, bool rightFirst)
{
    if (!m_placedBeside.contains(window) && !window->isVisible()) {
        WindowUtil::placeBeside(window, m_mainWindow.get(), rightFirst);
        m_placedBeside.append(window);
    }
    showWindow(window);
}

void Application::hideToTray()
{
    // Without a tray the window stays an ordinary minimised window, so that it
    // can always be reached again.
    MainWindow *main = m_mainWindow.get();
    if (!main->isMinimized() || !main->isVisible() || !m_options.isOn(Options::MinimizeToTray)
        || !TrayIcon::isAvailable())
        return;
    trayIcon().putInTray();
    // Every shown window goes with the main window, and comes back with it.
    for (QWidget *window : secondaryWindows()) {
        if (window->isVisible()) {
            m_hiddenToTray.append({window, window->frameGeometry().topLeft()});
            window->hide();
        }
    }
    main->hide();
}

void Application::showFromTray()
{
    const QList<HiddenWindow> windows = std::exchange(m_hiddenToTray, {});
    // The main window keeps the place it was given, and the playlist docks
    // below it again as at every show. Any other window shown again without
    // a place of its own is placed afresh by the window manager, so two of
    // them could trade places: each goes back to where its frame was.
    m_mainWindow->showMainWindow();
    for (const HiddenWindow &hidden : windows) {
        if (hidden.window == m_playlistWindow.get())
            hidden.window->show();
        else if (hidden.window)
            WindowUtil::showAtFramePlace(hidden.window, hidden.place);
    }
}
