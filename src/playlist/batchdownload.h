#pragma once

#include <QObject>
#include <QString>

class Downloader;
class PlaylistActions;
class PlaylistModel;
class UserDialogs;

// "批量下载点到的歌曲": downloads, one after the other, every playlist song
// that has a remembered address into a folder the user chooses, each file
// named after its title followed by its address's extension (made a safe name
// inside the folder). Row downloadRow() goes through the first downloader when
// it is even and the second when it is odd, so that the next row's start is
// never refused by a downloader still busy reporting its finished file. Its
// status column shows "N%" of the announced length, then "已下载".
//
// The chain is driven by completion: each finished file starts the next row.
// The batch ends at the end of the list (downloadRow() returns to 0), or
// silently at the first transfer that fails (downloadRow() keeps that row, and
// the next batch goes on from it).
//
// Everything runs on the user-interface thread; all references must outlive
// the object.
class BatchDownload : public QObject
{
    Q_OBJECT
public:
    static const QString FolderTitle; // "请选择路径："
    static const QString DoneStatus;  // "已下载"

    BatchDownload(PlaylistModel &playlist, PlaylistActions &actions, Downloader &first,
                  Downloader &second, UserDialogs &dialogs, QObject *parent = nullptr);

    // Asks for the folder (cancelled: nothing happens), removes the songs
    // without an address and goes on from downloadRow(). A batch still
    // running starts its row again: the downloaders abort at once, so the
    // row's downloader takes the new start.
    void start();

    int downloadRow() const { return m_downloadRow; }
    // The chosen folder with its trailing "/"; empty before the first batch.
    QString downloadFolder() const { return m_downloadFolder; }

private:
    void startNext();
    void onProgress(qint64 total, qint64 received);
    void onDoneFile();

    PlaylistModel &m_playlist;
    PlaylistActions &m_actions;
    Downloader &m_first;
    Downloader &m_second;
    UserDialogs &m_dialogs;
    int m_downloadRow = 0;
    QString m_downloadFolder;
};
