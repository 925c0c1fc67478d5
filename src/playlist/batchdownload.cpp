/*
 * Downloads the playlist as a chain: start() settles the folder, startNext() hands row
 * m_downloadRow to one of two downloaders, and onDoneFile() marks the row, steps on and calls
 * startNext() again. Both downloaders report to the same slots, which book everything on
 * m_downloadRow, whichever of them sent it.
 */
#include "playlist/batchdownload.h"

#include "core/safefilename.h"
#include "core/text.h"
#include "core/transferprogress.h"
#include "core/userdialogs.h"
#include "hosted/downloader.h"
#include "playlist/playlistactions.h"
#include "playlist/playlistmodel.h"

const QString BatchDownload::FolderTitle = QStringLiteral("请选择路径：");
const QString BatchDownload::DoneStatus = QStringLiteral("已下载");

BatchDownload::BatchDownload(PlaylistModel &playlist, PlaylistActions &actions,
                             Downloader &first, Downloader &second, UserDialogs &dialogs,
                             QObject *parent)
    : QObject(parent), m_playlist(playlist), m_actions(actions), m_first(first),
      m_second(second), m_dialogs(dialogs)
{
    // Failures end the batch silently: no handler for error().
    for (Downloader *downloader : {&first, &second}) {
        connect(downloader, &Downloader::progress, this, &BatchDownload::onProgress);
        connect(downloader, &Downloader::doneFile, this, &BatchDownload::onDoneFile);
    }
}

void BatchDownload::start()
{
    QString folder = m_dialogs.chooseFolder(FolderTitle);
    if (folder.isEmpty())
        return;
    // After the folder is chosen, so that a cancelled dialog leaves the list untouched.
    m_actions.removeUnfoundSongs();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    m_downloadFolder = folder;
    startNext();
}

void BatchDownload::startNext()
{
    // With three rows, rows 0 and 2 use m_first and row 1 uses m_second; the count then reaches 3
    // and returns to 0 here. An empty list ends here as well.
    if (m_downloadRow >= m_playlist.rows()) {
        m_downloadRow = 0;
        return;
    }
    Downloader &downloader = m_downloadRow % 2 == 0 ? m_first : m_second;
    downloader.abort();
    const QString url = m_playlist.address(m_downloadRow);
    const QString name = m_playlist.title(m_downloadRow) + Text::fileExtension(url);
    downloader.start(url, SafeFileName::inFolder(m_downloadFolder, name));
}

void BatchDownload::onProgress(qint64 total, qint64 received)
{
    // Without an announced length there is no percentage, and the cell keeps what it shows.
    if (total > 0)
        m_playlist.setCell(m_downloadRow, PlaylistModel::DownloadStatus,
                           TransferProgress::percentText(received, total));
}

void BatchDownload::onDoneFile()
{
    m_playlist.setCell(m_downloadRow, PlaylistModel::DownloadStatus, DoneStatus);
    // Stepped after the status is written and before startNext(), as both go by this number.
    ++m_downloadRow;
    startNext();
}
