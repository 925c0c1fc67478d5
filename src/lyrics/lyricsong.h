#pragma once

#include "search/playbackattempt.h"

#include <QObject>

class MediaPlayer;

// The song a lyric block was found for, and whether it is the one playing:
// the highlight of the line being sung follows the player only while it is.
// A search ties the block to the song that plays at that moment (or was
// stopped or ended there); when none has started yet (nothing plays, or the
// request is still trying its addresses), to the next song that starts. The
// song is the request of the playback attempt's current song, so a switch to
// another address of the same request keeps it; it plays while the attempt's
// phase is Playing. Everything runs on the user-interface thread.
class LyricSong : public QObject
{
    Q_OBJECT
public:
    LyricSong(PlaybackAttempt &attempt, MediaPlayer &player, QObject *parent = nullptr);

    // The lyrics now shown were searched for the song that plays (or starts next).
    void tieToCurrentSong();
    // True while the song the lyrics were found for plays.
    bool playing() const;
    // True when the lyrics belong to the attempt's current song, or wait for
    // the next song that starts.
    bool tiedToCurrentSong() const;

signals:
    // A new address was handed to the player or a medium opened: the position
    // starts again from 0. Comes before the changed() of the same event.
    void restarted();
    // playing() may have changed.
    void changed();

private:
    void songChanged();
    void phaseChanged(PlaybackAttempt::Phase phase);
    void update(bool restart);

    const PlaybackAttempt &m_attempt;
    // The id of the attempt's current song as last seen: a new one is a new address.
    quint64 m_songId = 0;
    // The request the lyrics belong to; 0 while untied.
    quint64 m_request = 0;
    // The lyrics belong to the next song that starts.
    bool m_waiting = false;
    bool m_playing = false;
};
