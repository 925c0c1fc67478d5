#pragma once

#include "playlist/gridfile.h"

#include <QObject>
#include <QString>

class HistoryModel;
class MainPanel;
class PageLoader;
class PlaylistActions;
class PlaylistModel;
class PlaybackAttempt;
class Sequencer;

// The operations of the play history. All run on the user-interface thread;
// player calls are not guarded (a HostedError goes to the caller's report).
class HistoryActions : public QObject
{
    Q_OBJECT
public:
    // The history kept between runs, in the folder of the executable.
    static const QString HistoryFileName; // "HistoryList.txt"

    HistoryActions(HistoryModel &history, PlaylistModel &playlist,
                   PlaylistActions &playlistActions, Sequencer &sequencer,
                   PlaybackAttempt &attempt, MainPanel &panel, PageLoader &searchLoader,
                   QObject *parent = nullptr);

    // Run after every line of a history load (see GridFile::pendingEventsEvery).
    void setLoadCallback(GridFile::LineCallback afterLine);

    // Run on every media change of the player: puts (requestText, url) at the
    // top unless the text or the address equals that of the top entry. Only
    // the top entry is compared, exactly and case-sensitively.
    void addHistoryEntry(const QString &requestText, const QString &url);
    // Plays the address of row straight away, without a search and outside the
    // playlist (playingRow := -1).
    void playHistoryEntry(int row);
    // Replaces the playlist by the history (newest first, with addresses),
    // hides the history window, shows the playlist window and plays in order.
    void importHistory();
    // Empties the history to one row; no confirmation.
    void clearHistory();

    // "HistoryList.txt": restoring is silent on any failure (one that is no
    // GridFileError, such as memory running out on a bad file, leaves the empty
    // history), saving throws GridFileError. Restoring returns false when the
    // file opened but could not be read.
    bool restoreHistory(const QString &path);
    void saveHistory(const QString &path) const;

signals:
    void hideRequested();

private:
    HistoryModel &m_history;
    PlaylistModel &m_playlist;
    PlaylistActions &m_playlistActions;
    Sequencer &m_sequencer;
    PlaybackAttempt &m_attempt;
    MainPanel &m_panel;
    PageLoader &m_searchLoader;
    GridFile::LineCallback m_afterLine;
};
