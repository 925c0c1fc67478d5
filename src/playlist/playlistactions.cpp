#include "playlist/playlistactions.h"

#include "core/text.h"
#include "hosted/mediaplayer.h"
#include "hosted/pageloader.h"
#include "core/userdialogs.h"
#include "core/savefile.h"
#include "core/smallfile.h"
#include "playlist/playlistfileload.h"
#include "playlist/playlistfilesave.h"
#include "playlist/playlistformats.h"
#include "playlist/playlistmodel.h"
#include "playlist/sequencer.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>
#include <exception>

const QString PlaylistActions::MusicFileFilter =
    QStringLiteral("Tunvale支持的媒体文件 (*.mp3 *.wma *.asf);;所有文件 (*)");
const QString PlaylistActions::PlaylistFileFilter =
    QStringLiteral("TVP点歌文件 (*.tvp);;M3U 播放列表 (*.m3u *.m3u8);;PLS 播放列表 (*.pls)");
const QString PlaylistActions::KeptPlaylistFileName = QStringLiteral("list_history.txt");
const QString PlaylistActions::ReplacedPlaylistFileName = QStringLiteral("list_replaced.txt");

namespace {

// Cells, counts and widths of from into to, in one copy of the grid's blocks.
void copyList(const PlaylistModel &from, PlaylistModel &to)
{
    to.adopt(from.snapshot());
}

} // namespace

PlaylistActions::PlaylistActions(PlaylistModel &playlist, MediaPlayer &player,
                                 PageLoader &searchLoader, Sequencer &sequencer,
                                 UserDialogs &dialogs, QObject *parent)
    : QObject(parent),
      m_playlist(playlist),
      m_player(player),
      m_searchLoader(searchLoader),
      m_sequencer(sequencer),
      m_dialogs(dialogs)
{
}

void PlaylistActions::setLoadCallback(GridFile::LineCallback afterLine)
{
    m_afterLine = std::move(afterLine);
}

void PlaylistActions::addSong(const QString &text)
{
    if (text.isEmpty()) {
        m_dialogs.showMessage(QStringLiteral("歌名栏不能为空"));
        return;
    }
    if (m_playlist.rows() == 1 && m_playlist.title(0).isEmpty()) {
        m_playlist.setTitle(0, text);
        return;
    }
    m_playlist.appendRow();
    m_playlist.setTitle(m_playlist.rows() - 1, text);
}

void PlaylistActions::renameSelectedSong(const QString &text)
{
    m_playlist.setTitle(m_playlist.selectedRow(), text);
}

void PlaylistActions::deleteSelectedSong()
{
    const int row = m_playlist.selectedRow();
    if (m_playlist.playingRow() == row)
        m_player.close();
    // The model moves a current row left past the end to the last row.
    m_playlist.removeRowAt(row);
}

void PlaylistActions::forgetSelectedAddress()
{
    m_playlist.setAddress(m_playlist.selectedRow(), QString());
}

void PlaylistActions::clearRememberedAddresses()
{
    for (int r = 0; r < m_playlist.rows(); ++r)
        m_playlist.setAddress(r, QString());
}

void PlaylistActions::removeUnfoundSongs()
{
    // Same result as removing the rows one by one from the top: the runs of
    // rows without an address go from the bottom up, so that the rows above a
    // run keep their numbers, and the model moves playingRow with its song.
    const int rows = m_playlist.rows();
    bool anyFound = false;
    for (int r = 0; r < rows && !anyFound; ++r)
        anyFound = !m_playlist.address(r).isEmpty();
    int end = anyFound ? rows : rows - 1; // with none found, the last row stays
    while (end > 0) {
        if (!m_playlist.address(end - 1).isEmpty()) {
            --end;
            continue;
        }
        int first = end - 1;
        while (first > 0 && m_playlist.address(first - 1).isEmpty())
            --first;
        m_playlist.removeRowRange(first, end - first);
        end = first;
    }
}

void PlaylistActions::clearPlaylist()
{
    m_searchLoader.stop();
    m_playlist.clearCells();
    m_playlist.setRows(1);
    m_playlist.setPlayingRow(-1);
    m_player.close();
}

bool PlaylistActions::replacePlaylist(const QList<PlaylistSong> &songs)
{
    const bool nothing = std::all_of(songs.begin(), songs.end(), [](const PlaylistSong &song) {
        return song.title.isEmpty();
    });
    if (nothing && !m_playlist.isEmpty())
        return false;
    keepReplacedList();
    clearPlaylist();
    if (songs.size() > 1)
        m_playlist.setRows(int(songs.size()));
    for (int i = 0; i < songs.size(); ++i) {
        m_playlist.setTitle(i, songs[i].title);
        if (!songs[i].address.isEmpty())
            m_playlist.setAddress(i, songs[i].address);
    }
    return true;
}

void PlaylistActions::keepReplacedList()
{
    if (m_playlist.isEmpty())
        return;
    copyList(m_playlist, m_replaced);
    m_replaced.clearMarker();
}

void PlaylistActions::restoreReplacedList()
{
    if (m_replaced.isEmpty())
        return;
    PlaylistModel current;
    copyList(m_playlist, current);
    clearPlaylist();
    copyList(m_replaced, m_playlist);
    if (current.isEmpty()) {
        m_replaced.clearCells();
        m_replaced.setRows(1);
    } else {
        copyList(current, m_replaced);
        m_replaced.clearMarker();
    }
}

void PlaylistActions::openMusicFiles()
{
    const QStringList files = m_dialogs.chooseFilesToOpen(MusicFileFilter, m_musicFolder, true,
                                                            QStringLiteral("打开音乐文件"));
    if (files.isEmpty())
        return;
    keepReplacedList();
    m_playlist.setPlayingRow(-1);
    m_player.close();
    m_playlist.setRows(int(files.size()));
    for (int i = 0; i < files.size(); ++i) {
        m_playlist.setTitle(i, Text::localFileTitle(files[i]));
        m_playlist.setAddress(i, files[i]);
    }
    m_musicFolder = QFileInfo(files.first()).absolutePath();
    showWindow();
    m_sequencer.playInOrder();
}

void PlaylistActions::openPlaylistFile()
{
    const QString path =
        m_dialogs.chooseFilesToOpen(PlaylistFileFilter, QString(), false, QStringLiteral("打开点歌单"))
            .value(0);
    if (path.isEmpty())
        return;
    keepReplacedList();
    m_playlist.setPlayingRow(-1);
    try {
        loadAnyFormat(path);
    } catch (const GridFileError &error) {
        m_dialogs.showError(error.message());
        return;
    }
    showWindow();
}

void PlaylistActions::savePlaylistFile()
{
    QString path = m_dialogs.chooseFileToSave(PlaylistFileFilter, QStringLiteral("tvp"), QString(),
                                              QStringLiteral("保存点歌单"));
    if (path.isEmpty())
        return;
    // An extension is a "." inside the file name itself, not in its folders.
    if (!QFileInfo(path).fileName().contains(QLatin1Char('.')))
        path += QStringLiteral(".tvp");
    try {
        saveAnyFormat(path);
    } catch (const GridFileError &error) {
        m_dialogs.showError(error.message());
    }
}

void PlaylistActions::loadPlaylistFile(const QString &path)
{
    m_playlist.setPlayingRow(-1);
    loadAnyFormat(path);
}

void PlaylistActions::loadAnyFormat(const QString &path)
{
    // Read on a worker while the window goes on drawing, then put in the list
    // in one step: the list is never seen half read. A failed read leaves it
    // empty.
    TextGridModel::Snapshot contents;
    try {
        contents = PlaylistFileLoad::read(m_playlist, path);
    } catch (...) {
        m_playlist.clearCells();
        throw;
    }
    m_playlist.adopt(std::move(contents));
}

void PlaylistActions::saveAnyFormat(const QString &path) const
{
    // A long list takes far longer to write than a turn of the window may.
    PlaylistFileSave::save(m_playlist, path);
}

bool PlaylistActions::restoreKeptPlaylist(const QString &path)
{
    const bool restored = RestoreKeptGridFile(m_playlist, path, m_afterLine);
    m_playlist.clearMarker();
    return restored;
}

void PlaylistActions::saveKeptPlaylist(const QString &path) const
{
    SaveGridFile(m_playlist, path);
}
