#include "app/songnotifier.h"

#include "core/options.h"
#include "hosted/mediaplayer.h"
#include "search/playbackattempt.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

SongNotifier::SongNotifier(MediaPlayer &player, PlaybackAttempt &attempt, Options &options,
                           QDBusConnection bus, QObject *parent)
    : QObject(parent), m_attempt(attempt), m_options(options), m_bus(std::move(bus))
{
    connect(&player, &MediaPlayer::mediaChange, this, &SongNotifier::onMediaChange);
}

void SongNotifier::onMediaChange()
{
    const PlaybackAttempt::Song &song = m_attempt.currentSong();
    if (song.isEmpty())
        return;
    const QString title = song.displayTitle();
    const QString &url = song.address;
    const bool sameSong = title == m_lastTitle && url == m_lastUrl;
    m_lastTitle = title;
    m_lastUrl = url;
    if (sameSong || !m_options.isOn(Options::SongNotifications) || !m_bus.isConnected())
        return;

    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    notify << QStringLiteral("Tunvale") << m_lastId << QStringLiteral("tunvale")
           << QStringLiteral("正在播放") << title.toHtmlEscaped() << QStringList() << QVariantMap()
           << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *call) {
                const QDBusPendingReply<uint> reply = *call;
                if (reply.isValid())
                    m_lastId = reply.value();
                call->deleteLater();
            });
}
