#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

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
// nothing. With a cover wait set, the notification waits that long at most
// for the song's cover (setCover()), which it then shows as its image (the
// "image-path" hint, a file: address) in place of Tunvale's icon. Runs on the
// user-interface thread.
class SongNotifier : public QObject
{
    Q_OBJECT
public:
    SongNotifier(MediaPlayer &player, PlaybackAttempt &attempt, Options &options,
                 QDBusConnection bus, QObject *parent = nullptr);

    // 0 (the default): notify at once, without waiting for a cover.
    void setCoverWait(int milliseconds) { m_coverWaitMs = milliseconds; }
    // The cover of the song at songAddress: a picture file, or empty for none.
    void setCover(const QString &songAddress, const QString &path);

private:
    void onMediaChange();
    void send();

    PlaybackAttempt &m_attempt;
    Options &m_options;
    QDBusConnection m_bus;
    QString m_lastTitle;
    QString m_lastUrl;
    uint m_lastId = 0;
    int m_coverWaitMs = 0;
    // The cover last given, for the song at m_coverSong.
    QString m_coverSong;
    QString m_coverPath;
    bool m_coverKnown = false;
    // A notification waits for its cover until this runs out.
    QTimer m_coverWait;
};
