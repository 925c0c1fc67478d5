#pragma once

#include "core/mainpanel.h"
#include "app/mainwindow.h"
#include "core/options.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>

#include <memory>

// A main window over its own panel and options, whose every callback records
// its name (and argument) in calls.
struct MainWindowFixture
{
    MainPanel panel;
    Options options;
    std::unique_ptr<MainWindow> window;
    QStringList calls;
    int closings = 0;

    MainWindowFixture();
    // Binds every callback of the window to a recorder.
    void recordAll();
};

// The item reached by a path of captions joined by "|", e.g.
// "选项|换址设置|5秒连接超时换址"; null when there is none.
QAction *findAction(const QList<QAction *> &top, const QString &path);
QAction *menuBarAction(MainWindow &window, const QString &path);
QAction *trayAction(MainWindow &window, const QString &path);

// A menu as lines: "-" for a separator, "[x] " or "[ ] " before checkable
// items, " >" after a submenu whose items follow indented by two blanks, and
// " (disabled)" after a disabled item.
QStringList describeMenu(const QMenu *menu, const QString &indent = QString());

// Sends the key presses a user typing text and pressing keys would send.
void typeText(QWidget *target, const QString &text);
void pressReturn(QWidget *target);
