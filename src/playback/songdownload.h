#pragma once

#include <QObject>
#include <QString>

class Downloader;
class MainPanel;
class MediaPlayer;
class UserDialogs;

// The main window's download button: saves the medium the player has loaded
// to a file the user chooses. The button's caption (MainPanel's
// downloadButtonCaption) is the only record of a transfer: "下载" when none
// runs, "停止" once one was started, then its progress, "N%" of the announced
// length or "NK" received when the server announced none; "下载" again when
// the file is complete. A failed transfer leaves the caption as it stands (the
// next press resets it) and writes "下载失败：" and the reason into the status
// line.
//
// Everything runs on the user-interface thread; all references must outlive
// the object. press() lets a failing player call travel to its caller.
class SongDownload : public QObject
{
    Q_OBJECT
public:
    // The save dialog's filter: supported music files and all files.
    static const QString SaveFilter;
    static const QString StopMessage;
    static const QString NothingLoadedMessage;

    SongDownload(MainPanel &panel, MediaPlayer &player, Downloader &downloader,
                 UserDialogs &dialogs, QObject *parent = nullptr);

    // "下载": starts a transfer when the caption is "下载", stops it otherwise.
    void press();

private:
    void stop();
    void start(const QString &url, const QString &proposedName);

    MainPanel &m_panel;
    MediaPlayer &m_player;
    Downloader &m_downloader;
    UserDialogs &m_dialogs;
    // True while press() aborts: the end that abort() reports is no failure.
    bool m_stopping = false;
};
