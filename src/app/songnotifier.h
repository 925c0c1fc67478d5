#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class MediaPlayer;
class Options;
class PlaybackAttempt;

// A desktop notification (org.freedesktop.Notifications) with the song's
// title when a new song starts playing, while the option "歌曲通知" is on.
// The song is the attempt's currentSong() at the player's media change. A
// new medium of the same title and address (a restart by single-song repeat)
// is no new song. Each notification replaces the one before, so they never
// pile up. The body is markup to the desktop, so the title goes in escaped.
// The call is asynchronous; a desktop without a notification service costs
// nothing. Runs on the user-interface thread.
class SongNotifier : public QObject
{
    Q_OBJECT
public:
    SongNotifier(MediaPlayer &player, PlaybackAttempt &attempt, Options &options,
                 QDBusConnection bus, QObject *parent = nullptr);

private:
    void onMediaChange();

    PlaybackAttempt &m_attempt;
    Options &m_options;
    QDBusConnection m_bus;
    QString m_lastTitle;
    QString m_lastUrl;
    uint m_lastId = 0;
};
