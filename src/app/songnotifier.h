#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class CandidateList;
class MediaPlayer;
class Options;
struct SharedState;

// A desktop notification (org.freedesktop.Notifications) with the song's
// title when a new song starts playing, while the option "歌曲通知" is on.
// A new medium of the same title and address (a restart by single-song
// repeat) is no new song. Each notification replaces the one before, so they
// never pile up. The call is asynchronous; a desktop without a notification
// service costs nothing. Runs on the user-interface thread.
class SongNotifier : public QObject
{
    Q_OBJECT
public:
    SongNotifier(MediaPlayer &player, CandidateList &candidates, SharedState &state,
                 Options &options, QDBusConnection bus, QObject *parent = nullptr);

private:
    void onMediaChange();

    MediaPlayer &m_player;
    CandidateList &m_candidates;
    SharedState &m_state;
    Options &m_options;
    QDBusConnection m_bus;
    QString m_lastTitle;
    QString m_lastUrl;
    uint m_lastId = 0;
};
