#pragma once

#include <QObject>
#include <QString>

class MediaPlayer;

// The song a lyric block was found for, and whether it is the one playing:
// the highlight of the line being sung follows the player only while it is.
// A search ties the block to the medium playing at that moment; when none has
// started yet (nothing plays, or the request is still trying its addresses),
// to the next medium that starts. The song plays from its medium's start
// until it ends by itself or another address is loaded; the same address
// opened again is the same song. Learns everything from the player's own
// signals, on the user-interface thread.
class LyricSong : public QObject
{
    Q_OBJECT
public:
    explicit LyricSong(MediaPlayer &player, QObject *parent = nullptr);

    // The lyrics now shown were searched for the song that plays (or starts next).
    void tieToCurrentSong();
    // True while the song the lyrics were found for plays.
    bool playing() const;

signals:
    // A medium was loaded or opened: the position starts again from 0. Comes
    // before the changed() of the same event.
    void restarted();
    // playing() may have changed.
    void changed();

private:
    void addressChanged();
    void mediumStarted();
    void mediumEnded();

    MediaPlayer &m_player;
    // The player's address as its last change gave it.
    QString m_address;
    bool m_started = false; // the medium at m_address has started
    bool m_ended = false;   // ... and has played to its end since
    // The address of the song the lyrics belong to; empty while untied.
    QString m_song;
    // The lyrics belong to the next medium that starts.
    bool m_waiting = false;
};
