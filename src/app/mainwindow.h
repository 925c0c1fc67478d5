#pragma once

#include "app/mainwindowactions.h"

#include <QMainWindow>
#include <QStringList>

class MainPanel;
class MainWindowControls;
class MainWindowMenus;
class Options;
class QMenu;
class TrayIcon;

// Tunvale's main window "Tunvale Orlisk": a fixed 387 × 111 control panel with
// the menu bar above it, and the tray icon with its menu. It draws MainPanel
// and Options and forwards every command through MainWindowActions; the only
// things it does itself are showing, minimising (to the tray when that option
// is on and the desktop has a tray) and closing.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // panel and options must outlive the window.
    MainWindow(MainPanel &panel, Options &options, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The callbacks; fill them in at any time before they are needed.
    MainWindowActions &actions() { return m_actions; }

    // The caption of the disabled item "当前皮肤".
    void setSkinCaption(const QString &caption);
    QString skinCaption() const;

    // Shows value's media-type button as chosen ("a", "mp3", "wma", "rm")
    // without running its action; any other value leaves the choice as it is.
    void showMediaType(const QString &value);
    QString shownMediaType() const;

    // The tray menu: the tray icon's context menu and the status window's
    // panel menu.
    QMenu *trayMenu() const;
    TrayIcon *trayIcon() const { return m_tray; }

    // "显示主界面" and the tray double click: restored from minimised or from
    // the tray to normal, visible, raised and active.
    void showMainWindow();
    // "设置为最小化至托盘": inverts the option; when it is now on, shows the
    // status window if "状态悬浮窗" is checked, then minimises.
    void toggleMinimizeToTray();

    // The text the task bar shows for Tunvale (MainPanel::applicationTitle).
    QString applicationTitle() const;

signals:
    // Emitted once, from the first close event, whoever closes the window. The
    // receiver runs the closing sequence and ends the program.
    void closing();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void refresh();
    // Minimised with the option on and a tray there: the window and its task-bar
    // button go, the icon comes. Returns whether it did.
    bool hideToTray();

    MainPanel &m_panel;
    Options &m_options;
    MainWindowActions m_actions;
    MainWindowControls *m_controls = nullptr;
    MainWindowMenus *m_menus = nullptr;
    TrayIcon *m_tray = nullptr;
    bool m_closing = false;
};
