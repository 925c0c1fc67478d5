#include "app/mainwindow.h"

#include "app/commandmenus.h"
#include "app/mainwindowcontrols.h"
#include "app/trayicon.h"
#include "core/mainpanel.h"
#include "widgets/windowutil.h"

#include <QCloseEvent>
#include <QLayout>
#include <QMenuBar>

MainWindow::MainWindow(MainPanel &panel, const Options &options, CommandMap &commands,
                       QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Tunvale Orlisk"));
    // Fixed border with system menu and minimise button, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setWindowIcon(TrayIcon::picture());
    setFont(WindowUtil::uiFont(12));

    m_controls = new MainWindowControls(panel, options, commands, this);
    setCentralWidget(m_controls);
    m_menus = new CommandMenus(commands, options, this);
    m_menus->fillMenuBar(menuBar());
    // The window is as large as the menu bar and the client area, never more.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // The caption stays "Tunvale Orlisk"; the task bar shows the icon text.
    setWindowIconText(panel.applicationTitle());
    connect(&panel, &MainPanel::applicationTitleChanged, this, &QWidget::setWindowIconText);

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

QString MainWindow::applicationTitle() const
{
    return windowIconText();
}

void MainWindow::showMainWindow()
{
    WindowUtil::showWindow(this);
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized())
        return;
    // Queued: whoever minimised may still be on the way to showing the window
    // minimised (showMinimized() does), which would undo an immediate hide.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isMinimized() && isVisible())
                emit minimized();
        },
        Qt::QueuedConnection);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_closing)
        return;
    m_closing = true;
    emit closing();
}
