#include "app/application.h"

#include "app/mprisservice.h"
#include "app/musicsources.h"
#include "app/songnotifier.h"
#include "hosted/coverfinder.h"
#include "lyrics/desktoplyric.h"
#include "lyrics/desktoplyricwindow.h"
#include "search/playbackattempt.h"

// The window is made when it is first shown, locked or its look is kept.
void Application::createDesktopLyric()
{
    m_desktopLyric = std::make_unique<DesktopLyric>(*m_lyricActions, *m_attempt, *m_player);
    const DesktopLyricSettings &kept = m_settings.desktopLyric;
    m_options.set(Options::DesktopLyricLocked, kept.locked);
    // Shown with the main window (showMainWindow()), not before it.
    m_options.set(Options::DesktopLyric, kept.shown);
    connect(&m_options, &Options::changed, this, [this](Options::Option option, bool on) {
        if (option == Options::DesktopLyric)
            showDesktopLyric(on);
        else if (option == Options::DesktopLyricLocked)
            desktopLyricWindow().setLocked(on);
    });
}

DesktopLyricWindow &Application::desktopLyricWindow()
{
    if (m_desktopLyricWindow)
        return *m_desktopLyricWindow;
    m_desktopLyricWindow = std::make_unique<DesktopLyricWindow>(*m_desktopLyric);
    m_desktopLyricWindow->setLook(m_settings.desktopLyric.look);
    m_desktopLyricWindow->setLocked(m_options.isOn(Options::DesktopLyricLocked));
    connect(m_desktopLyricWindow.get(), &DesktopLyricWindow::lockWanted, this,
            [this](bool locked) { m_options.set(Options::DesktopLyricLocked, locked); });
    connect(m_desktopLyricWindow.get(), &DesktopLyricWindow::closeWanted, this,
            [this] { m_options.set(Options::DesktopLyric, false); });
    return *m_desktopLyricWindow;
}

void Application::showDesktopLyric(bool on)
{
    // A closed Tunvale shows nothing again.
    on = on && !m_closed;
    m_desktopLyric->setAsking(on);
    if (on)
        desktopLyricWindow().show();
    else if (m_desktopLyricWindow)
        m_desktopLyricWindow->hide();
}

// The look as the window keeps it (bounded and placed on the screen), so the
// window is made for it when it never was.
DesktopLyricSettings Application::keptDesktopLyric()
{
    return {m_options.isOn(Options::DesktopLyric), m_options.isOn(Options::DesktopLyricLocked),
            desktopLyricWindow().look()};
}

void Application::startCovers()
{
    // Long enough for a cover kept or read from a local file; a slow site's
    // picture reaches MPRIS later, but the notification does not wait for it.
    constexpr int NotificationWaitMs = 1500;
    m_covers = std::make_unique<CoverFinder>();
    // Songs of the music sources have the covers their servers name.
    m_covers->addAddressRule(
        [this](const QString &address) { return m_musicSources->coverAddress(address); });
    m_covers->setFetchRule(
        [this](const QString &cover) { return m_musicSources->coverFetchAddress(cover); });
    m_notifier->setCoverWait(NotificationWaitMs);
    connect(m_attempt.get(), &PlaybackAttempt::songChanged, m_covers.get(), [this] {
        const QString &address = m_attempt->currentSong().address;
        // A move of the song's playlist row is no new song.
        if (address != m_covers->songAddress())
            m_covers->find(address);
    });
    connect(m_covers.get(), &CoverFinder::found, this,
            [this](const QString &songAddress, const QString &path) {
                if (m_mpris)
                    m_mpris->setCover(songAddress, path);
                if (m_notifier)
                    m_notifier->setCover(songAddress, path);
            });
    m_covers->find(m_attempt->currentSong().address);
}
