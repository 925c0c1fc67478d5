#pragma once

#include <QObject>
#include <QString>

class ErrorSink;
class MainPanel;
class MediaPlayer;
class PageLoader;

// The main window's direct control over the player: play, pause, stop, the
// volume and position bars, and the handling of the player's events (a media
// error presses the address switch; a sound output that cannot open shows its
// message in the status line and, the first time, in a message that says what
// to do about it).
//
// Everything runs on the user-interface thread; all references must outlive
// the object. A failing player or page-loader call ends the handler it
// happens in and goes to the error sink; nothing thrown inside an event
// handler travels back into the player's signal.
class Transport : public QObject
{
    Q_OBJECT
public:
    // searchLoader: the hidden loader of the search result pages, which stop halts.
    Transport(MediaPlayer &player, PageLoader &searchLoader, MainPanel &panel, ErrorSink &errors,
              QObject *parent = nullptr);

    void play();
    void pause();
    // Halts the search page still loading, stops the player, puts the position bar at 0.
    void stop();
    // Every scroll event of the volume bar (0 to 100), dragging included.
    void scrollVolume(int position);
    // Every scroll event of the position bar (whole seconds), dragging included: seeks.
    void scrollPosition(int position);
    // The next sound output that cannot open is said in a message again (a
    // new device was chosen).
    void rearmOutputMessage() { m_outputMessageGiven = false; }
    // The message given when no sound output opens: message and what to do.
    static QString outputMessage(const QString &message);

signals:
    // The medium could not be opened or played: the address switch is wanted.
    // reason is the candidate's status text, "播放失败：" and the player's reason.
    void addressSwitchWanted(const QString &reason);
    // A new medium opened: requestText is the request box's text, url the
    // player's address (for the play history).
    void mediumOpened(const QString &requestText, const QString &url);

private:
    void onBuffering();
    void onPositionChange(double newPosition);
    void onMediaChange();
    void onMediaError();

    MediaPlayer &m_player;
    PageLoader &m_searchLoader;
    MainPanel &m_panel;
    ErrorSink &m_errors;
    bool m_outputMessageGiven = false;
};
