/*
 * Sends a desktop notification for a new song, at once or after a short wait for its cover.
 * onMediaChange() records the song and decides whether to send, wait or do nothing. A wait ends
 * through setCover() or through the timer, whichever comes first, and both lead to send(), which
 * uses the title, address and cover held at that moment.
 */
#include "app/songnotifier.h"

#include "core/options.h"
#include "hosted/mediaplayer.h"
#include "search/playbackattempt.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>
#include <QVariantMap>

SongNotifier::SongNotifier(MediaPlayer &player, PlaybackAttempt &attempt, Options &options,
                           QDBusConnection bus, QObject *parent)
    : QObject(parent), m_attempt(attempt), m_options(options), m_bus(std::move(bus))
{
    connect(&player, &MediaPlayer::mediaChange, this, &SongNotifier::onMediaChange);
    m_coverWait.setSingleShot(true);
    connect(&m_coverWait, &QTimer::timeout, this, &SongNotifier::send);
}

void SongNotifier::setCover(const QString &songAddress, const QString &path)
{
    // Kept even when nothing waits: a cover given before the media change lets onMediaChange()
    // notify without waiting. An empty path also ends the wait, as it says that the song has no
    // cover.
    m_coverSong = songAddress;
    m_coverPath = path;
    m_coverKnown = true;
    if (m_coverWait.isActive() && songAddress == m_lastUrl) {
        m_coverWait.stop();
        send();
    }
}

void SongNotifier::onMediaChange()
{
    const PlaybackAttempt::Song &song = m_attempt.currentSong();
    if (song.isEmpty())
        return;
    const QString title = song.displayTitle();
    const QString &url = song.address;
    const bool sameSong = title == m_lastTitle && url == m_lastUrl;
    // Recorded before the option is checked, so switching notifications on during a song does not
    // announce that song when it restarts.
    m_lastTitle = title;
    m_lastUrl = url;
    if (sameSong || !m_options.isOn(Options::SongNotifications) || !m_bus.isConnected())
        return;
    const bool coverKnown = m_coverKnown && m_coverSong == url;
    if (m_coverWaitMs > 0 && !coverKnown) {
        // Starting a running timer restarts it, so a newer song gets the full wait and the earlier
        // one is not announced.
        m_coverWait.start(m_coverWaitMs);
        return;
    }
    send();
}

void SongNotifier::send()
{
    m_coverWait.stop();
    const bool withCover = m_coverKnown && m_coverSong == m_lastUrl && !m_coverPath.isEmpty();
    QVariantMap hints;
    if (withCover)
        hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(m_coverPath).toString());
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The second argument is the notification to replace; 0, held until a first valid reply, asks
    // for a new one. The final -1 leaves the display time to the desktop.
    notify << QStringLiteral("Tunvale") << m_lastId
           << (withCover ? QString() : QStringLiteral("tunvale")) << QStringLiteral("正在播放")
           << m_lastTitle.toHtmlEscaped() << QStringList() << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *call) {
                const QDBusPendingReply<uint> reply = *call;
                if (reply.isValid())
                    m_lastId = reply.value();
                call->deleteLater();
            });
}
