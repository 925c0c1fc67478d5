#include "app/mainwindow.h"

#include "core/mainpanel.h"
#include "app/mainwindowcontrols.h"
#include "app/mainwindowmenus.h"
#include "core/options.h"
#include "app/trayicon.h"
#include "widgets/windowutil.h"

#include <QCloseEvent>
#include <QLayout>
#include <QMenuBar>

MainWindow::MainWindow(MainPanel &panel, Options &options, QWidget *parent)
    : QMainWindow(parent), m_panel(panel), m_options(options)
{
    setWindowTitle(QStringLiteral("Tunvale Orlisk"));
    // Fixed border with system menu and minimise button, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setWindowIcon(TrayIcon::picture());
    setFont(WindowUtil::uiFont(12));

    m_controls = new MainWindowControls(m_panel, m_options, m_actions, this);
    setCentralWidget(m_controls);
    m_menus = new MainWindowMenus(m_actions, m_options, this);
    m_menus->fillMenuBar(menuBar());
    // The window is as large as the menu bar and the client area, never more.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    m_tray = new TrayIcon(m_menus->trayMenu(), this);
    connect(m_tray, &TrayIcon::doubleClicked, this, &MainWindow::showMainWindow);
    connect(m_menus, &MainWindowMenus::showMainWindowChosen, this, &MainWindow::showMainWindow);
    connect(m_menus, &MainWindowMenus::minimizeToTrayChosen, this,
            &MainWindow::toggleMinimizeToTray);
    connect(m_menus, &MainWindowMenus::exitChosen, this, &MainWindow::close);
    connect(&m_panel, &MainPanel::changed, this, &MainWindow::refresh);
    refresh();

    adjustSize();
    WindowUtil::centreOnScreen(this);
}

MainWindow::~MainWindow() = default;

void MainWindow::setSkinCaption(const QString &caption)
{
    m_menus->setSkinCaption(caption);
}

QString MainWindow::skinCaption() const
{
    return m_menus->skinCaption();
}

void MainWindow::showMediaType(const QString &value)
{
    m_controls->showMediaType(value);
}

QString MainWindow::shownMediaType() const
{
    return m_controls->shownMediaType();
}

QMenu *MainWindow::trayMenu() const
{
    return m_menus->trayMenu();
}

QString MainWindow::applicationTitle() const
{
    return windowIconText();
}

void MainWindow::refresh()
{
    // The caption stays "Tunvale Orlisk"; the task bar shows the icon text.
    if (windowIconText() != m_panel.applicationTitle())
        setWindowIconText(m_panel.applicationTitle());
    m_tray->setHint(m_panel.trayHint());
}

void MainWindow::showMainWindow()
{
    WindowUtil::showWindow(this);
}

void MainWindow::toggleMinimizeToTray()
{
    m_options.minimizeToTray = !m_options.minimizeToTray;
    m_options.notify();
    if (!m_options.minimizeToTray)
        return;
    if (m_options.statusWindow)
        runAction(m_actions.showStatusWindow);
    setWindowState(windowState() | Qt::WindowMinimized);
    hideToTray();
}

bool MainWindow::hideToTray()
{
    // Without a tray the window stays an ordinary minimised window, so that it
    // can always be reached again.
    if (!isMinimized() || !isVisible() || !m_options.minimizeToTray || !TrayIcon::isAvailable())
        return false;
    m_tray->putInTray();
    hide();
    return true;
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized())
        return;
    // Queued: whoever minimised may still be on the way to showing the window
    // minimised (showMinimized() does), which would undo an immediate hide.
    QMetaObject::invokeMethod(this, &MainWindow::hideToTray, Qt::QueuedConnection);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_closing)
        return;
    m_closing = true;
    emit closing();
}
