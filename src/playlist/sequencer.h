#pragma once

#include <QObject>
#include <QString>

class CandidateList;
class MainPanel;
class MediaPlayer;
class PlaybackAttempt;
class PlaylistModel;

// Plays the playlist song after song. A row with a remembered address plays
// straight from it as the only candidate; a row without one is located by a
// search for its title (searchWanted()).
//
// playPlayingRow(), playRow(), playInOrder() and searchSelectedSong() let a
// player failure (HostedError) through to the caller, which runs them through
// its error sink; nextSong() and previousSong() swallow every failure, because
// the supervisor and the search press them.
class Sequencer : public QObject
{
    Q_OBJECT
public:
    Sequencer(PlaylistModel &playlist, CandidateList &candidates, PlaybackAttempt &attempt,
              MainPanel &panel, MediaPlayer &player, QObject *parent = nullptr);

    // Plays row playingRow(); does nothing when its title is empty.
    void playPlayingRow();
    // playingRow := row, then playPlayingRow() (a double-click on a row).
    void playRow(int row);
    // Plays the list from row 0.
    void playInOrder();
    // The next row, or row 0 after the last one when the list loops. From -1
    // it starts the list. Does nothing on an empty list.
    void nextSong();
    // The previous row; at row 0 (or -1) it only sets playingRow to 0.
    void previousSong();
    // Forgets the selected row's address and locates it anew by a search.
    void searchSelectedSong();

signals:
    // The search action is wanted for text, at once (before the caller's
    // next step). Its receiver reports its own failures.
    void searchWanted(const QString &text);

private:
    PlaylistModel &m_playlist;
    CandidateList &m_candidates;
    PlaybackAttempt &m_attempt;
    MainPanel &m_panel;
    MediaPlayer &m_player;
};
