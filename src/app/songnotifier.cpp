#include "app/songnotifier.h"

#include "core/options.h"
#include "core/sharedstate.h"
#include "hosted/mediaplayer.h"
#include "search/candidatelist.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>
#include <QVariantMap>

SongNotifier::SongNotifier(MediaPlayer &player, CandidateList &candidates, SharedState &state,
                           Options &options, QDBusConnection bus, QObject *parent)
    : QObject(parent),
      m_player(player),
      m_candidates(candidates),
      m_state(state),
      m_options(options),
      m_bus(std::move(bus))
{
    connect(&m_player, &MediaPlayer::mediaChange, this, &SongNotifier::onMediaChange);
}

void SongNotifier::onMediaChange()
{
    QString url;
    try {
        url = m_player.url();
    } catch (...) {
        return;
    }
    QString title = m_candidates.title(m_state.currentCandidate);
    if (title.isEmpty())
        title = QUrl(url).fileName(QUrl::FullyDecoded);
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
           << QStringLiteral("正在播放") << title << QStringList() << QVariantMap()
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
