#pragma once

#include "app/mainwindowactions.h"

#include <QStringList>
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

// The main window's client area, 387 × 111 pixels: the black info panel with
// its three labels, the request box with the media-type buttons and the three
// action buttons, the position bar and the row of transport buttons. Controls
// sit at fixed pixel places and carry the control names as object names.
// It draws MainPanel and Options and forwards every user intent to the actions.
class MainWindowControls : public QWidget
{
    Q_OBJECT
public:
    // panel, options and actions must outlive the widget.
    MainWindowControls(MainPanel &panel, Options &options, MainWindowActions &actions,
                       QWidget *parent = nullptr);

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
                                      MainWindowActions::Command MainWindowActions::*command);
    void refresh();
    void refreshRequestBox();
    void refreshOptions();
    void onEditTextChanged(const QString &text);

    MainPanel &m_panel;
    Options &m_options;
    MainWindowActions &m_actions;

    QLabel *m_timeLabel = nullptr;
    QLabel *m_playStateLabel = nullptr;
    QLabel *m_songLabel = nullptr;
    QComboBox *m_requestBox = nullptr;
    QButtonGroup *m_mediaTypes = nullptr;
    QPushButton *m_requestButton = nullptr;
    QScrollBar *m_positionBar = nullptr;
    QScrollBar *m_volumeBar = nullptr;
    QPushButton *m_repeatButton = nullptr;

    // What was last taken over from the panel: the request box changes only
    // when the panel's value changes, so typing is never overwritten by an
    // unrelated change.
    QString m_seenRequestText;
    QStringList m_seenHistory;
    bool m_applyingPanel = false;
};
