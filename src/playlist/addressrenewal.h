#pragma once

#include "search/playbackattempt.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class HistoryModel;
class PlaylistModel;

// A remembered address that stopped working (its site moved to another port,
// its file went away) is not the end of its song: when the addresses of a
// playlist row's or history entry's song are used up, its title is searched
// afresh, once, as "新搜索选中歌曲" does, and the address that then plays
// replaces the dead one in that row. Only when the fresh search runs out too
// are the addresses at their end. User-interface thread; every reference
// must outlive the object.
class AddressRenewal : public QObject
{
    Q_OBJECT
public:
    using Search = std::function<void(const QString &title)>;

    // search: starts a search for a title (the playlist's playing row stays).
    AddressRenewal(PlaybackAttempt &attempt, PlaylistModel &playlist, HistoryModel &history,
                   Search search, QObject *parent = nullptr);

    // The addresses of the current song are used up. True when its title is
    // being searched afresh instead; false when the song is not a playlist
    // row's or history entry's remembered address, or was searched afresh
    // already.
    bool renew();
    // Another song was asked for: a fresh search running no longer stands
    // for the row it was started for.
    void forget();

private:
    struct Target
    {
        bool inPlaylist = true; // else a history entry
        int row = -1;
        QString title;
        QString deadAddress;
    };
    void songPlays();
    void songChanged();
    int historyRow(const QString &title, const QString &address) const;

    PlaybackAttempt &m_attempt;
    PlaylistModel &m_playlist;
    HistoryModel &m_history;
    Search m_search;
    std::optional<Target> m_target;
    // The song tried last: the address switch has closed the player (and so
    // ended the song) by the time the addresses are found used up.
    PlaybackAttempt::Song m_lastSong;
};
