#include "lyrics/lyricsong.h"

#include "hosted/hostederror.h"
#include "hosted/mediaplayer.h"

LyricSong::LyricSong(MediaPlayer &player, QObject *parent) : QObject(parent), m_player(player)
{
    connect(&m_player, &MediaPlayer::addressChanged, this, &LyricSong::addressChanged);
    connect(&m_player, &MediaPlayer::mediaChange, this, &LyricSong::mediumStarted);
    connect(&m_player, &MediaPlayer::endOfMedia, this, &LyricSong::mediumEnded);
}

void LyricSong::tieToCurrentSong()
{
    const bool before = playing();
    m_waiting = !m_started || m_address.isEmpty();
    m_song = m_waiting ? QString() : m_address;
    if (playing() != before)
        emit changed();
}

bool LyricSong::playing() const
{
    return !m_song.isEmpty() && m_song == m_address && m_started && !m_ended;
}

void LyricSong::addressChanged()
{
    const bool before = playing();
    try {
        m_address = m_player.url();
    } catch (const HostedError &) {
        m_address.clear(); // a player that is gone plays nothing
    }
    m_started = false;
    m_ended = false;
    emit restarted();
    if (playing() != before)
        emit changed();
}

void LyricSong::mediumStarted()
{
    const bool before = playing();
    m_started = true;
    m_ended = false;
    if (m_waiting && !m_address.isEmpty()) {
        m_waiting = false;
        m_song = m_address;
    }
    emit restarted();
    if (playing() != before)
        emit changed();
}

void LyricSong::mediumEnded()
{
    const bool before = playing();
    m_ended = true;
    if (playing() != before)
        emit changed();
}
