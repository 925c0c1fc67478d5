#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

class CommandMap;
class MainPanel;
class MediaPlayer;
class PlaybackAttempt;
class PlaylistModel;

// Tunvale on the session bus as an MPRIS 2 media player, so that the desktop's
// media keys, lock screen and panel widgets drive it. Every method gives the
// command the buttons and menus give, through the command map; the property
// values are read from the player, the panel and the playlist, and the
// Metadata from the attempt's currentSong() alone, so that title, address and
// track id always belong to one song.
//
// PropertiesChanged is sent when a value differs from the one sent last,
// checked after the change signals of the panel (play state, position, bar
// maximum, volume), the player's events, the current song and the playlist's
// changes, coalesced
// to once per event-loop turn. Position is never signalled (the MPRIS rule);
// Seeked follows every seek, whoever asked for it. Everything runs on the
// user-interface thread; all references must outlive the object.
class MprisService : public QObject
{
    Q_OBJECT
public:
    static const QString ServiceName; // "org.mpris.MediaPlayer2.tunvale"
    static const QString ObjectPath;  // "/org/mpris/MediaPlayer2"

    MprisService(CommandMap &commands, MainPanel &panel, MediaPlayer &player,
                 PlaybackAttempt &attempt, PlaylistModel &playlist, QObject *parent = nullptr);
    ~MprisService() override;

    // Registers the object and takes the service name on bus. When the name is
    // already owned (a second Tunvale) the name gets ".instance" and the
    // process id, as MPRIS asks. Returns false, having changed nothing, when
    // there is no bus or it refuses; Tunvale then runs without the service.
    bool start(QDBusConnection bus = QDBusConnection::sessionBus());
    // The name taken by start(); empty before.
    QString serviceName() const { return m_serviceName; }

    // org.mpris.MediaPlayer2
    void raise();
    void quit();

    // org.mpris.MediaPlayer2.Player. Times are microseconds.
    QString playbackStatus() const; // "Playing", "Paused" or "Stopped"
    // Metadata carries "mpris:artUrl" (a file: address) while the current
    // song's address is songAddress and path names its cover picture.
    QVariantMap metadata() const;
    void setCover(const QString &songAddress, const QString &path);
    double volume() const; // 0.0 to 1.0: the volume bar over 100
    void setVolume(double volume);
    qlonglong position() const;
    qlonglong length() const; // 0 while unknown or no medium is open
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;

    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    void previous();
    // offset from the position, any value: past the end is the next song,
    // before the start is the start.
    void seek(qlonglong offset);
    void setPosition(const QDBusObjectPath &track, qlonglong position);
    void openUri(const QString &uri);

    // The value of every signalled property of the player interface, by name.
    QVariantMap playerProperties() const;

signals:
    void seeked(qlonglong position);

private:
    void scheduleRefresh();
    void refresh();
    QDBusObjectPath trackId() const;
    bool hasMedium() const;

    CommandMap &m_commands;
    MainPanel &m_panel;
    MediaPlayer &m_player;
    PlaybackAttempt &m_attempt;
    PlaylistModel &m_playlist;

    QDBusConnection m_bus{QString()};
    QString m_serviceName;
    QVariantMap m_sent;
    QString m_coverSong;
    QString m_coverPath;
    bool m_refreshPending = false;
};
