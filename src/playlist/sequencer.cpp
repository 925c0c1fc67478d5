#include "playlist/sequencer.h"

#include "core/errorreport.h"
#include "core/mainpanel.h"
#include "core/sharedstate.h"
#include "core/textgrid.h"
#include "hosted/mediaplayer.h"
#include "playlist/playlistmodel.h"

#include <limits>

namespace {
// Columns of the candidate list.
constexpr int CandidateTitle = 0;
constexpr int CandidateAddress = 1;
} // namespace

Sequencer::Sequencer(PlaylistModel &playlist, TextGridModel &candidates, SharedState &shared,
                     MainPanel &panel, MediaPlayer &player, SearchAction searchAction)
    : m_playlist(playlist),
      m_candidates(candidates),
      m_shared(shared),
      m_panel(panel),
      m_player(player),
      m_searchAction(std::move(searchAction))
{
}

void Sequencer::setSearchAction(SearchAction searchAction)
{
    m_searchAction = std::move(searchAction);
}

void Sequencer::playPlayingRow()
{
    const int row = m_playlist.playingRow();
    const QString title = m_playlist.title(row);
    if (title.isEmpty())
        return;
    m_candidates.clearCells();
    m_candidates.setRows(2);
    m_panel.setStatusLine(QStringLiteral("定位中：") + title);
    m_panel.setRequestText(title);
    m_player.close();
    m_panel.setPosition(0);
    m_shared.waitTicks = 0;

    const QString address = m_playlist.address(row);
    if (!address.isEmpty()) {
        // The remembered address becomes the one candidate.
        m_shared.currentCandidate = 1;
        m_candidates.setCell(1, CandidateTitle, title);
        m_candidates.setCell(1, CandidateAddress, address);
        m_player.setUrl(address);
        return;
    }
    m_panel.setRequestText(title);
    if (m_searchAction)
        m_searchAction();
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
    ErrorReport::guarded([this] {
        if (m_playlist.isEmpty())
            return;
        const int row = m_playlist.playingRow();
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
    ErrorReport::guarded([this] {
        m_candidates.clearCells();
        // The step through the lower value is kept: from row 0 the marker is
        // set again on row 0, as a change to -1 and back does.
        const int row = m_playlist.playingRow();
        m_playlist.setPlayingRow(row > std::numeric_limits<int>::min() ? row - 1 : row);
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
    m_player.close();
    m_playlist.setAddress(row, QString());
    m_panel.setRequestText(m_playlist.title(row));
    m_playlist.setPlayingRow(row);
    if (m_searchAction)
        m_searchAction();
}
