/*
 * Carries playlist commands to the player or to the search. playRow(), playInOrder(), nextSong()
 * and previousSong() move the playing row in the model and end in playPlayingRow(), which hands a
 * remembered address to the attempt or emits searchWanted(). The position lives in the playlist
 * model, so nothing here has to be kept in step with it.
 */
#include "playlist/sequencer.h"

#include "core/errorsink.h"
#include "core/mainpanel.h"
#include "hosted/mediaplayer.h"
#include "playlist/playlistmodel.h"
#include "search/candidatelist.h"
#include "search/playbackattempt.h"

#include <limits>

Sequencer::Sequencer(PlaylistModel &playlist, CandidateList &candidates,
                     PlaybackAttempt &attempt,
                     MainPanel &panel, MediaPlayer &player, QObject *parent)
    : QObject(parent),
      m_playlist(playlist),
      m_candidates(candidates),
      m_attempt(attempt),
      m_panel(panel),
      m_player(player)
{
}

void Sequencer::playPlayingRow()
{
    const int row = m_playlist.playingRow();
    const QString title = m_playlist.title(row);
    // An untitled row returns before this method closes the player; nextSong() has already closed
    // it by then.
    if (title.isEmpty())
        return;
    m_candidates.reset();
    m_panel.setStatusLine(QStringLiteral("定位中：") + title);
    m_panel.setRequestText(title);
    // A close that throws leaves here with the status line and request text already changed, and
    // nothing is opened or searched.
    m_player.close();
    m_panel.setPosition(0);
    m_attempt.clearWaitTicks();

    const QString address = m_playlist.address(row);
    if (!address.isEmpty())
        m_attempt.playOne(title, address, PlaybackAttempt::Source::Playlist);
    else
        emit searchWanted(title);
}

void Sequencer::playRow(int row)
{
    m_playlist.setPlayingRow(row);
    playPlayingRow();
}

void Sequencer::playInOrder()
{
    playRow(0);
}

void Sequencer::nextSong()
{
    guarded([this] {
        if (m_playlist.isEmpty())
            return;
        const int row = m_playlist.playingRow();
        // With 5 rows, row 4 is the last: a looping list starts again at row 0, otherwise the
        // player is left untouched. Row -1 goes on to playRow(0).
        if (row == m_playlist.rows() - 1) {
            if (m_playlist.listLoop()) {
                m_player.close();
                playInOrder();
            }
            return;
        }
        m_candidates.clearCells();
        m_player.close();
        // A row past the end only grows (and plays nothing); it must not overflow.
        if (row < std::numeric_limits<int>::max())
            playRow(row + 1);
        else
            playPlayingRow();
    });
}

void Sequencer::previousSong()
{
    guarded([this] {
        m_candidates.clearCells();
        // The step through the lower value is kept: from row 0 the marker is
        // set again on row 0, as a change to -1 and back does.
        const int row = m_playlist.playingRow();
        m_playlist.setPlayingRow(row > std::numeric_limits<int>::min() ? row - 1 : row);
        // Row 3 becomes 2 and plays; row 0 becomes -1, is put back to 0 and returns without
        // closing the player.
        if (m_playlist.playingRow() < 0) {
            m_playlist.setPlayingRow(0);
            return;
        }
        playPlayingRow();
    });
}

void Sequencer::searchSelectedSong()
{
    const int row = m_playlist.selectedRow();
    // Closing comes first, so a close that throws leaves the row's address in place.
    m_player.close();
    // While the address stays empty, playPlayingRow() on this row searches too instead of opening
    // the old address.
    m_playlist.setAddress(row, QString());
    const QString title = m_playlist.title(row);
    m_panel.setRequestText(title);
    m_playlist.setPlayingRow(row);
    emit searchWanted(title);
}
