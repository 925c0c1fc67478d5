#pragma once

#include <QObject>
#include <QTimer>

class MainPanel;
class MediaPlayer;
class Options;
class PlaybackAttempt;
class PlaylistModel;

// Seconds truncated toward zero to a whole number, for the position bar.
// Values outside the int range (and NaN) are pinned, so a player that reports
// nonsense can never make the conversion undefined.
int wholeSeconds(double seconds);

// Watches the player every 100 ms and reacts: shows state, time and status,
// counts the ticks spent connecting or buffering in the attempt's WaitTicks,
// presses the address switch when a limit is passed (saying why), marks the
// candidate that plays in the candidate list, restarts or moves on at
// the end of a song (by the player's own end of the medium, or by a position
// past the whole known length), and remembers the address that plays in the
// playlist. The song shown is the attempt's currentSong().
//
// The timer rests once a tick found the player stopped with no address: that
// tick wrote "停止", and the next would write it again. It starts again on
// the next change that could matter (an address set, a player event, the
// play state label written by someone else), so the ticks that run are the
// ticks that would have mattered, and an idle Tunvale does not wake up.
//
// Everything runs on the user-interface thread. The supervisor keeps no state
// of its own beyond the timer (its memory is the attempt's); all references
// must outlive it. The actions it
// presses are signals whose receivers run at once, inside the tick.
class Supervisor : public QObject
{
    Q_OBJECT
public:
    static constexpr int IntervalMs = 100;
    // Transitioning ticks before the address switch (5 s), with the connection time-out on.
    static constexpr int ConnectLimit = 50;
    // Connecting plus buffering ticks before the address switch (30 s), with both
    // time-outs on.
    static constexpr int BufferLimit = 300;

    Supervisor(MediaPlayer &player, PlaybackAttempt &attempt, MainPanel &panel,
               PlaylistModel &playlist, const Options &options, QObject *parent = nullptr);

    // Starts ticking every IntervalMs for the life of the object (resting as
    // described above).
    void start();
    // Whether the timer runs now (false while it rests).
    bool isTicking() const { return m_timer.isActive(); }

    // One supervisor tick. Any failure inside it (a player call that throws)
    // ends the tick at once and silently; what was already written in this
    // tick stays.
    void tick();

signals:
    // A limit was passed or the player gave up: the address switch is wanted.
    // reason is the candidate's status text ("连接超时", "缓冲超时",
    // "播放失败：...").
    void addressSwitchWanted(const QString &reason);
    // The song ended and the playlist moves on: the next-song action is wanted.
    void nextSongWanted();

private:
    void timerTick();
    void wake();
    bool idle() const;
    void runTick();
    void playingSteps();
    void bufferingSteps();
    void connectingSteps();
    // The song is over: single-song repeat plays it again, otherwise the
    // playlist moves on. False when nothing follows (no repeat, empty list).
    bool songEnded();

    MediaPlayer &m_player;
    PlaybackAttempt &m_attempt;
    MainPanel &m_panel;
    PlaylistModel &m_playlist;
    const Options &m_options;
    QTimer m_timer;
    bool m_started = false;
    bool m_inTick = false; // the labels this tick writes wake nothing
};
