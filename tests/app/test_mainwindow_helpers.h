#pragma once

#include "app/commandmap.h"
#include "app/mainwindow.h"
#include "app/trayicon.h"
#include "core/errorsink.h"
#include "core/mainpanel.h"
#include "core/options.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>

#include <memory>

// A main window and a tray icon over their own panel, options and command
// map. recordAll() gives every command a handler that records its name (and
// argument) in calls; failures reaching the error sink go to reports.
struct MainWindowFixture
{
    MainPanel panel;
    Options options;
    ErrorSink errors;
    CommandMap commands{errors};
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<TrayIcon> tray;
    QStringList calls;
    QStringList reports;
    int closings = 0;

    MainWindowFixture();
    // Every command records "Name", or "Name=argument" when it has one
    // ("ToggleOption=RepeatSong", "SetVolume=51", "Chart=最新流行").
    void recordAll();
};

// The name a recorded command call gets.
QString commandCall(CommandMap::Command command, const QVariant &argument);

// The item reached by a path of captions joined by "|", e.g.
// "选项|换址设置|5秒连接超时换址" (a menu bar caption without its mnemonic);
// null when there is none.
QAction *findAction(const QList<QAction *> &top, const QString &path);
QAction *menuBarAction(MainWindow &window, const QString &path);
QAction *trayAction(TrayIcon &tray, const QString &path);

// A menu as lines: "-" for a separator, "[x] " or "[ ] " before checkable
// items, " >" after a submenu whose items follow indented by two blanks, and
// " (disabled)" after a disabled item.
QStringList describeMenu(const QMenu *menu, const QString &indent = QString());

// Sends the key presses a user typing text and pressing keys would send.
void typeText(QWidget *target, const QString &text);
void pressReturn(QWidget *target);
