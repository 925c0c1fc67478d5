#include "playback/songdownload.h"

#include "core/mainpanel.h"
#include "core/safefilename.h"
#include "core/text.h"
#include "core/transferprogress.h"
#include "core/userdialogs.h"
#include "hosted/downloader.h"
#include "hosted/mediaplayer.h"

namespace {

const QString kIdleCaption = QStringLiteral("下载");
const QString kStartedCaption = QStringLiteral("停止");

// The extension of a chosen local file: only its name counts, since "/" is
// the folder separator of a local path ("my.music/abc" has none).
QString localExtension(const QString &path)
{
    return Text::fileExtension(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

} // namespace

const QString SongDownload::SaveFilter =
    QStringLiteral("支持的音乐文件 (*.mp3 *.wma *.rm);;所有文件 (*)");
const QString SongDownload::StopMessage =
    QStringLiteral("下载进程被终止.但你可以用Tunvale播放已下载的部分");
const QString SongDownload::NothingLoadedMessage =
    QStringLiteral("下载无法执行。请确任歌名、播放的文件有效");

SongDownload::SongDownload(MainPanel &panel, MediaPlayer &player, Downloader &downloader,
                           UserDialogs &dialogs, QObject *parent)
    : QObject(parent), m_panel(panel), m_player(player), m_downloader(downloader),
      m_dialogs(dialogs)
{
    connect(&downloader, &Downloader::progress, this, [this](qint64 total, qint64 received) {
        m_panel.setDownloadButtonCaption(total > 0
                                             ? TransferProgress::percentText(received, total)
                                             : TransferProgress::kilobytesText(received));
    });
    // A finished download says so, by the name of the file it wrote.
    connect(&downloader, &Downloader::doneFile, this, [this](const QString &fileName) {
        m_panel.setDownloadButtonCaption(kIdleCaption);
        const QString name = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
        m_panel.setStatusLine(QStringLiteral("已下载：") + name);
    });
    connect(&downloader, &Downloader::error, this, [this](const QString &message) {
        if (!m_stopping)
            m_panel.setStatusLine(QStringLiteral("下载失败：") + message);
    });
}

void SongDownload::press()
{
    const QString url = m_player.url();
    const QString proposedName =
        SafeFileName::make(m_panel.requestText() + Text::fileExtension(url));
    if (m_panel.downloadButtonCaption() != kIdleCaption)
        stop();
    else
        start(url, proposedName);
}

void SongDownload::stop()
{
    // Shown before the abort: the transfer goes on, and may end, meanwhile.
    m_dialogs.showMessage(StopMessage);
    m_stopping = true;
    m_downloader.abort();
    m_stopping = false;
    m_panel.setDownloadButtonCaption(kIdleCaption);
}

void SongDownload::start(const QString &url, const QString &proposedName)
{
    if (url.isEmpty()) {
        m_dialogs.showMessage(NothingLoadedMessage);
        return;
    }
    const QString extension = Text::fileExtension(url);
    // The dialog adds the address's extension itself to a name chosen without
    // one, so that its question about replacing a file names the right file.
    const QString chosen = m_dialogs.chooseFileToSave(SaveFilter, extension.mid(1), proposedName,
                                                      QStringLiteral("下载歌曲"));
    if (chosen.isEmpty())
        return;
    const QString fileName = localExtension(chosen).isEmpty() ? chosen + extension : chosen;
    m_downloader.start(url, fileName);
    m_panel.setDownloadButtonCaption(kStartedCaption);
}
