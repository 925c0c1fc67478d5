#include "lyrics/lyricsong.h"

#include "hosted/mediaplayer.h"

using Phase = PlaybackAttempt::Phase;

LyricSong::LyricSong(PlaybackAttempt &attempt, MediaPlayer &player, QObject *parent)
    : QObject(parent),
      m_attempt(attempt),
      m_songId(attempt.currentSong().id)
{
    connect(&attempt, &PlaybackAttempt::songChanged, this, &LyricSong::songChanged);
    connect(&attempt, &PlaybackAttempt::phaseChanged, this, &LyricSong::phaseChanged);
    // The same address opened again (played after a stop, or repeated) plays
    // from its start, whether or not the phase had left Playing.
    connect(&player, &MediaPlayer::mediaChange, this, [this] { update(true); });
}

void LyricSong::tieToCurrentSong()
{
    const PlaybackAttempt::Song &song = m_attempt.currentSong();
    const Phase phase = m_attempt.phase();
    const bool started = phase == Phase::Playing || phase == Phase::Ended;
    m_waiting = song.isEmpty() || !started;
    m_request = m_waiting ? 0 : song.request;
    update(false);
}

bool LyricSong::playing() const
{
    return m_playing;
}

bool LyricSong::tiedToCurrentSong() const
{
    if (m_waiting)
        return true;
    const PlaybackAttempt::Song &song = m_attempt.currentSong();
    return m_request != 0 && !song.isEmpty() && song.request == m_request;
}

void LyricSong::songChanged()
{
    const quint64 id = m_attempt.currentSong().id;
    const bool restart = id != m_songId;
    m_songId = id;
    update(restart);
}

void LyricSong::phaseChanged(PlaybackAttempt::Phase phase)
{
    // The phase only changes when it signals, so Playing is entered here when
    // a medium opens (or is found playing): its start.
    const bool started = phase == Phase::Playing;
    const PlaybackAttempt::Song &song = m_attempt.currentSong();
    if (started && m_waiting && !song.isEmpty()) {
        m_waiting = false;
        m_request = song.request;
    }
    update(started);
}

void LyricSong::update(bool restart)
{
    const PlaybackAttempt::Song &song = m_attempt.currentSong();
    const bool before = m_playing;
    m_playing = m_request != 0 && !song.isEmpty() && song.request == m_request
                && m_attempt.phase() == Phase::Playing;
    if (restart)
        emit restarted();
    if (m_playing != before)
        emit changed();
}
