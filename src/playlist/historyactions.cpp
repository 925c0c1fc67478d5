/*
 * Records played songs at the top of the history grid and plays them again. A single entry goes to
 * the playback attempt with its stored address, while the whole history goes through
 * PlaylistActions and then the sequencer. The grid file functions load and save it.
 */
#include "playlist/historyactions.h"

#include "core/mainpanel.h"
#include "hosted/pageloader.h"
#include "playlist/historymodel.h"
#include "playlist/playlistactions.h"
#include "playlist/playlistmodel.h"
#include "playlist/sequencer.h"
#include "search/playbackattempt.h"

#include <exception>

const QString HistoryActions::HistoryFileName = QStringLiteral("HistoryList.txt");

HistoryActions::HistoryActions(HistoryModel &history, PlaylistModel &playlist,
                               PlaylistActions &playlistActions, Sequencer &sequencer,
                               PlaybackAttempt &attempt, MainPanel &panel,
                               PageLoader &searchLoader, QObject *parent)
    : QObject(parent),
      m_history(history),
      m_playlist(playlist),
      m_playlistActions(playlistActions),
      m_sequencer(sequencer),
      m_attempt(attempt),
      m_panel(panel),
      m_searchLoader(searchLoader)
{
}

void HistoryActions::setLoadCallback(GridFile::LineCallback afterLine)
{
    m_afterLine = std::move(afterLine);
}

void HistoryActions::addHistoryEntry(const QString &requestText, const QString &url)
{
    // While the top row is blank, an empty text or address matches it too and is not recorded.
    if (requestText == m_history.requestText(0) || url == m_history.address(0))
        return;
    // A top row without text is filled in place, so the first entry leaves no blank row below it.
    if (!m_history.requestText(0).isEmpty())
        m_history.insertRowAt(0);
    m_history.setCell(0, HistoryModel::RequestText, requestText);
    m_history.setCell(0, HistoryModel::Address, url);
}

void HistoryActions::playHistoryEntry(int row)
{
    // Copied first, because an entry added at the top shifts the row numbers.
    const QString text = m_history.requestText(row);
    const QString address = m_history.address(row);
    // No playlist row may take over this song's address.
    m_playlist.setPlayingRow(-1);
    m_searchLoader.stop();
    m_panel.setRequestText(text);
    m_attempt.playOne(text, address, PlaybackAttempt::Source::History);
}

void HistoryActions::importHistory()
{
    QList<PlaylistSong> songs;
    songs.reserve(m_history.rows());
    for (int r = 0; r < m_history.rows(); ++r)
        songs.append({m_history.requestText(r), m_history.address(r)});
    // Refused when no entry has a text and the playlist is not empty; the history window then
    // stays open.
    if (!m_playlistActions.replacePlaylist(songs))
        return;
    emit hideRequested();
    m_playlistActions.showWindow();
    m_sequencer.playInOrder();
}

void HistoryActions::clearHistory()
{
    // Cutting to one row alone would keep the newest entry.
    m_history.clearCells();
    m_history.setRows(1);
}

bool HistoryActions::restoreHistory(const QString &path)
{
    return RestoreKeptGridFile(m_history, path, m_afterLine);
}

void HistoryActions::saveHistory(const QString &path) const
{
    SaveGridFile(m_history, path);
}
