#pragma once

#include <QPointer>
#include <QWidget>

class MainPanel;
class QFrame;
class QLabel;
class QMenu;

// The floating status strip: a borderless black 235 × 50 tool window kept above
// other windows near the bottom-right corner of the screen, without a task-bar
// button and not following the main window when that minimises. It shows the
// main window's three label texts, copied from MainPanel when it is made and
// then on each of the panel's change signals, at once: no timer runs. A status
// line too long for the strip shows whole when hovered. A double click on it
// asks for the main window, as the panel menu's "显示主界面" does. It is hidden
// at start; closing it only hides it.
class StatusWindow : public QWidget
{
    Q_OBJECT
public:
    // panel must outlive the window.
    explicit StatusWindow(const MainPanel &panel, QWidget *parent = nullptr);

    // The right-click menu of the panel: the main window's tray menu (not owned).
    void setPanelMenu(QMenu *menu);

    QString playStateText() const;
    QString timeText() const;
    QString songText() const;

signals:
    // A double click on the strip: show the main window.
    void mainWindowWanted();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void copyLabels();

    const MainPanel &m_panel;
    QFrame *m_backdrop = nullptr;
    QLabel *m_playStateLabel = nullptr;
    QLabel *m_timeLabel = nullptr;
    QLabel *m_songLabel = nullptr;
    QPointer<QMenu> m_panelMenu;
};
