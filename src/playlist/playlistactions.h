#pragma once

#include "playlist/gridfile.h"
#include "playlist/playlistformats.h"
#include "playlist/playlistmodel.h"

#include <QList>
#include <QObject>
#include <QString>

class MediaPlayer;
class PageLoader;
class UserDialogs;
class Sequencer;

// One song handed to replacePlaylist(): a title and, when known, the address
// that played it (empty when the caller has none).
struct PlaylistSong
{
    QString title;
    QString address;
};

// The editing operations of the playlist and its file commands. All run on the
// user-interface thread. Player calls are not guarded: a HostedError from the
// player leaves the steps before it done and travels to the caller, whose
// handler runs it through its error sink. Grid file errors of the file
// commands are shown in an error box here; loadPlaylistFile() and
// saveKeptPlaylist() pass them on.
class PlaylistActions : public QObject
{
    Q_OBJECT
public:
    // Filters of the open and save dialogs.
    static const QString MusicFileFilter;
    static const QString PlaylistFileFilter;
    // The playlist kept between runs, in the folder of the executable.
    static const QString KeptPlaylistFileName; // "list_history.txt"
    // The list the last import replaced, kept between runs beside it.
    static const QString ReplacedPlaylistFileName; // "list_replaced.txt"

    PlaylistActions(PlaylistModel &playlist, MediaPlayer &player, PageLoader &searchLoader,
                    Sequencer &sequencer, UserDialogs &dialogs, QObject *parent = nullptr);

    // Run after every line of restoreKeptPlaylist()'s read; the program passes
    // one that lets pending events run (GridFile::pendingEventsEvery). The
    // file commands read on a worker and need none.
    void setLoadCallback(GridFile::LineCallback afterLine);

    // Puts text (exactly as typed) into the empty playlist's row 0, otherwise
    // into a new last row. Empty text shows "歌名栏不能为空" and changes nothing.
    void addSong(const QString &text);
    // Writes text, empty or not, as the title of the selected row.
    void renameSelectedSong(const QString &text);
    // Removes the selected row (the only row stays, with its text); closes the
    // player first when the row is the playing one. playingRow follows the
    // removal (see PlaylistModel).
    void deleteSelectedSong();
    void forgetSelectedAddress();
    void clearRememberedAddresses();
    // Keeps the rows that have an address, in order; when none has one, the
    // last row stays. playingRow follows the removals (see PlaylistModel).
    void removeUnfoundSongs();
    // Stops the search page, empties the list to one row, playingRow := -1,
    // closes the player.
    void clearPlaylist();
    // An import: clearPlaylist(), then one row per song in the given order.
    // Songs without a title (a chart that did not load) never replace a list
    // that is not empty: then nothing changes and false is returned. The list
    // replaced is kept (replacedList()).
    bool replacePlaylist(const QList<PlaylistSong> &songs);
    // Asks for local files, replaces the list by them (title and full path),
    // shows the window and plays the list in order. The list replaced is kept.
    void openMusicFiles();
    // Asks for a playlist file and loads it into the emptied list
    // (playingRow := -1); shows the window unless the load failed. The list
    // replaced is kept.
    void openPlaylistFile();

    // The list the last import replaced, empty when there is none; kept
    // between runs (ReplacedPlaylistFileName). "恢复上一个点歌列表" puts it
    // back, and the list it replaces takes its place, so that a second press
    // undoes the first; with none kept it does nothing.
    PlaylistModel &replacedList() { return m_replaced; }
    void restoreReplacedList();
    // Asks for a name and saves the list there; ".tvp" is appended to a name
    // without extension. The extension chooses the format: ".m3u", ".m3u8" and
    // ".pls" write those (see playlistformats.h), any other a grid file.
    void savePlaylistFile();
    // Empties the list (playingRow := -1) and loads path, in the format its
    // extension names (as savePlaylistFile()). Throws GridFileError.
    void loadPlaylistFile(const QString &path);

    // The playlist kept between runs: restoring is silent on any failure (one
    // that is no GridFileError, such as memory running out on a bad file,
    // leaves the designed empty list), saving throws GridFileError. Restoring
    // returns false when the file opened but could not be read: the caller
    // then keeps it from being written over by the empty list.
    bool restoreKeptPlaylist(const QString &path);
    void saveKeptPlaylist(const QString &path) const;

    // Asks for the playlist window to be shown (docked below the main window).
    void showWindow() { emit showRequested(); }

signals:
    void showRequested();

private:
    // Into the list as it stands (the caller empties it first); throws GridFileError.
    void loadAnyFormat(const QString &path);
    void saveAnyFormat(const QString &path) const;
    // Before an import: the list as it stands becomes replacedList(), unless
    // it is empty.
    void keepReplacedList();

    PlaylistModel &m_playlist;
    MediaPlayer &m_player;
    PageLoader &m_searchLoader;
    Sequencer &m_sequencer;
    UserDialogs &m_dialogs;
    GridFile::LineCallback m_afterLine;
    QString m_musicFolder;
    PlaylistModel m_replaced;
};
