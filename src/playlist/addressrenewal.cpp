/*
 * Holds at most one target, the row whose dead address a title search is to replace. renew() fills
 * it and starts the search, songChanged() drops it when a song from another source takes over, and
 * songPlays() uses it up when one of the search's candidates plays. The lists may change while the
 * search runs, so the row is checked again by title and address before the new address is written.
 */
#include "playlist/addressrenewal.h"

#include "playlist/historymodel.h"
#include "playlist/playlistmodel.h"
#include "search/playbackattempt.h"

#include <utility>

using Source = PlaybackAttempt::Source;

AddressRenewal::AddressRenewal(PlaybackAttempt &attempt, PlaylistModel &playlist,
                               HistoryModel &history, Search search, QObject *parent)
    : QObject(parent), m_attempt(attempt), m_playlist(playlist), m_history(history),
      m_search(std::move(search))
{
    connect(&m_attempt, &PlaybackAttempt::phaseChanged, this,
            [this](PlaybackAttempt::Phase phase) {
                if (phase == PlaybackAttempt::Phase::Playing)
                    songPlays();
            });
    connect(&m_attempt, &PlaybackAttempt::songChanged, this, &AddressRenewal::songChanged);
}

// The first entry that matches both title and address, or -1. Both must match, since one title can
// stand in the history with several addresses.
int AddressRenewal::historyRow(const QString &title, const QString &address) const
{
    for (int row = 0; row < m_history.rows(); ++row) {
        if (m_history.address(row) == address && m_history.requestText(row) == title)
            return row;
    }
    return -1;
}

bool AddressRenewal::renew()
{
    const PlaybackAttempt::Song song = m_attempt.currentSong().isEmpty()
        ? m_lastSong
        : m_attempt.currentSong();
    // The fresh search's own candidates are the last word.
    if (song.source == Source::Search) {
        // The search ran out without a playing candidate. Were the target kept, a later search for
        // something else could write its address into this row.
        m_target.reset();
        return false;
    }
    Target target;
    target.deadAddress = song.address;
    if (song.source == Source::Playlist) {
        target.row = song.playlistRow;
        target.title = m_playlist.title(target.row);
        if (target.row < 0 || m_playlist.address(target.row) != song.address)
            return false;
    } else if (song.source == Source::History) {
        // The history row is looked up from the song's title and address; an entry removed
        // meanwhile gives -1, and no search starts.
        target.inPlaylist = false;
        target.title = song.title;
        target.row = historyRow(song.title, song.address);
        if (target.row < 0)
            return false;
    } else {
        return false;
    }
    if (target.title.isEmpty())
        return false;
    // Set before the search is started, so that songPlays() finds it however early a candidate
    // plays.
    m_target = target;
    m_search(target.title);
    return true;
}

void AddressRenewal::forget()
{
    m_target.reset();
}

void AddressRenewal::songChanged()
{
    // A song of another kind took over; the fresh search's own candidates,
    // and no song while it runs, keep the target.
    const PlaybackAttempt::Song &song = m_attempt.currentSong();
    // An empty song is not stored: renew() falls back on this copy just when the current song is
    // empty.
    if (!song.isEmpty())
        m_lastSong = song;
    if (m_target && !song.isEmpty() && song.source != Source::Search)
        m_target.reset();
}

void AddressRenewal::songPlays()
{
    const PlaybackAttempt::Song &song = m_attempt.currentSong();
    if (!m_target || song.source != Source::Search || song.isEmpty())
        return;
    // Taken out before the write, so one search replaces at most one address; when a further
    // candidate plays, there is no target left.
    const Target target = *std::exchange(m_target, std::nullopt);
    if (target.inPlaylist) {
        // The row must still be the one the search was for.
        if (song.playlistRow == target.row && m_playlist.title(target.row) == target.title
            && m_playlist.address(target.row) == target.deadAddress)
            m_playlist.setAddress(target.row, song.address);
        return;
    }
    const int row = historyRow(target.title, target.deadAddress);
    if (row >= 0)
        m_history.setCell(row, HistoryModel::Address, song.address);
}
