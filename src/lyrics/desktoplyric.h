#pragma once

#include "lyrics/desktoplyriclines.h"

#include <QObject>
#include <QStringList>

class LyricActions;
class MediaPlayer;
class PlaybackAttempt;

// The desktop lyric's two lines. They come from the lyric window's actions,
// so both show one block: the line being sung follows the same position
// events there, and "下一篇歌词" or a new search changes both. Lyrics of
// another song are never shown: until the current song has its own, its
// title stands. While asking is on (the desktop lyric is shown), a song whose
// lyrics were not searched for gets the same search with its title, once per
// request. Everything runs on the user-interface thread.
class DesktopLyric : public QObject
{
    Q_OBJECT
public:
    // actions, attempt and player must outlive the object.
    DesktopLyric(LyricActions &actions, PlaybackAttempt &attempt, MediaPlayer &player,
                 QObject *parent = nullptr);

    void setAsking(bool on);
    bool asking() const { return m_asking; }

    const DesktopLyricLines::Shown &shown() const { return m_shown; }

    // The search text for the current song: its title, or its file's name
    // without the extension.
    QString searchText() const;

signals:
    // shown() changed.
    void changed();

private:
    void linesChanged();
    void songChanged();
    void askIfNeeded();
    void update();

    LyricActions &m_actions;
    PlaybackAttempt &m_attempt;
    MediaPlayer &m_player;
    bool m_asking = false;
    // The request last searched for by the desktop lyric; 0 for none.
    quint64 m_askedRequest = 0;
    // The untimed block's non-blank lines, taken once per block.
    QStringList m_untimedLines;
    DesktopLyricLines::Shown m_shown;
};
