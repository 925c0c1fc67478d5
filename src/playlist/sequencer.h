#pragma once

#include <functional>

class MainPanel;
class MediaPlayer;
class PlaylistModel;
class TextGridModel;
struct SharedState;

// Plays the playlist song after song. A row with a remembered address plays
// straight from it; a row without one is located by putting its title into the
// request box and pressing the search action. The candidate list is the
// two-column grid of the candidate window (row 0 its header).
//
// playPlayingRow(), playRow(), playInOrder() and searchSelectedSong() let a
// player failure (HostedError) through to the caller's report; nextSong() and
// previousSong() swallow every failure, because the supervisor runs them.
class Sequencer
{
public:
    // Presses the search action, which searches for MainPanel::requestText().
    // Until one is given, locating a row by a search does nothing.
    using SearchAction = std::function<void()>;

    Sequencer(PlaylistModel &playlist, TextGridModel &candidates, SharedState &shared,
              MainPanel &panel, MediaPlayer &player, SearchAction searchAction = {});

    void setSearchAction(SearchAction searchAction);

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

private:
    PlaylistModel &m_playlist;
    TextGridModel &m_candidates;
    SharedState &m_shared;
    MainPanel &m_panel;
    MediaPlayer &m_player;
    SearchAction m_searchAction;
};
