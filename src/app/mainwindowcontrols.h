#pragma once

#include "app/commandmap.h"

#include <QWidget>

class MainPanel;
class Options;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QShortcut;

// The main window's client area, 387 × 111 pixels: the black info panel with
// its three labels, the request box with the media-type buttons and the three
// action buttons, the position bar and the row of transport buttons. Controls
// sit at fixed pixel places and carry the control names as object names.
// A status line too long for the song label shows whole when hovered.
// It follows MainPanel's and Options' change signals, writes the typed
// request text into MainPanel, and gives every other intent as a command.
class MainWindowControls : public QWidget
{
    Q_OBJECT
public:
    static constexpr int SeekStep = 5; // seconds, Left and Right
    static constexpr int VolumeStep = 5; // Up and Down

    // panel, options and commands must outlive the widget.
    MainWindowControls(MainPanel &panel, const Options &options, CommandMap &commands,
                       QWidget *parent = nullptr);
    ~MainWindowControls() override;

    // Shows value's media-type button as chosen without running its action:
    // "a", "mp3", "wma" or "rm"; any other value changes nothing.
    void showMediaType(const QString &value);
    // The value of the button shown as chosen.
    QString shownMediaType() const;

private:
    void buildInfoPanel();
    void buildRequestArea();
    void buildTransportRow();
    QAbstractButton *addPictureButton(const char *name, int x, int icon, const QString &hint,
                                      CommandMap::Command command);
    void connectPanel();
    // Ctrl+F and F3 give the request box the keys; Left/Right seek by
    // SeekStep seconds and Up/Down move the volume by VolumeStep, outside
    // text boxes and the media-type buttons (whose arrows stay their own).
    void addKeys();
    void followFocus(QWidget *now);
    void stepPosition(int seconds);
    void stepVolume(int step);
    void showVolumeTip();
    void showRequestHistory(const QStringList &history);
    void showRepeat(bool on);

    MainPanel &m_panel;
    const Options &m_options;
    CommandMap &m_commands;

    QLabel *m_timeLabel = nullptr;
    QLabel *m_playStateLabel = nullptr;
    QLabel *m_songLabel = nullptr;
    QComboBox *m_requestBox = nullptr;
    QButtonGroup *m_mediaTypes = nullptr;
    QPushButton *m_requestButton = nullptr;
    QScrollBar *m_positionBar = nullptr;
    QScrollBar *m_volumeBar = nullptr;
    QPushButton *m_repeatButton = nullptr;
    bool m_showingMediaType = false;
    QList<QShortcut *> m_arrowKeys;
    // Dropped first when the widget goes: destroying the children moves the
    // focus, which must not reach a half-destroyed widget.
    QMetaObject::Connection m_focusWatch;
};
