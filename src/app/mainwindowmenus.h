#pragma once

#include "app/mainwindowactions.h"

#include <QObject>
#include <QStringList>

#include <utility>
#include <vector>

class Options;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The main window's menu bar and its tray menu. Items forward to
// MainWindowActions; the few that belong to the window itself are signals.
// Checkable items never keep a state of their own: after every trigger and on
// every Options::changed their check marks are copied from Options.
class MainWindowMenus : public QObject
{
    Q_OBJECT
public:
    // actions and options must outlive the menus; owner parents the tray menu.
    MainWindowMenus(MainWindowActions &actions, Options &options, QWidget *owner);

    void fillMenuBar(QMenuBar *bar);
    QMenu *trayMenu() const { return m_trayMenu; }

    // The disabled item "当前皮肤" under "换肤设置".
    void setSkinCaption(const QString &caption);
    QString skinCaption() const;

    // The chart categories of the "排行榜" menu and the singer categories of its
    // "歌手与专辑" submenu, in menu order; these captions are what
    // MainWindowActions::chart and ::singerAlbum receive.
    static QStringList chartCategories();
    static QStringList singerCategories();

signals:
    void exitChosen();                  // both "退出" items
    void minimizeToTrayChosen();        // "设置为最小化至托盘"
    void showMainWindowChosen();        // tray "显示主界面"

private:
    using Command = MainWindowActions::Command;

    QAction *addCommand(QMenu *menu, const QString &caption, Command MainWindowActions::*command);
    QAction *addCheck(QMenu *menu, const QString &caption, Command MainWindowActions::*command,
                      bool Options::*option);
    QAction *addSignal(QMenu *menu, const QString &caption, void (MainWindowMenus::*signal)());
    void syncChecks();

    void fillFileMenu(QMenu *menu);
    void fillPlayMenu(QMenu *menu);
    void fillOptionsMenu(QMenu *menu);
    void fillChartMenu(QMenu *menu);
    void fillWindowsMenu(QMenu *menu);
    void fillUpdateMenu(QMenu *menu);
    void fillTrayMenu();

    MainWindowActions &m_actions;
    Options &m_options;
    QMenu *m_trayMenu = nullptr;
    QAction *m_skinCaption = nullptr;
    std::vector<std::pair<QAction *, bool Options::*>> m_checks;
};
