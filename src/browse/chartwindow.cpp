#include "browse/chartwindow.h"

#include "widgets/windowutil.h"

#include <QShowEvent>

ChartWindow::ChartWindow(const QWidget *mainWindow, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint),
      m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("Tfrmphb"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("排行榜"));
    setFont(WindowUtil::uiFont(12));
    setFixedSize(315, 321);
}

void ChartWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        WindowUtil::centreOver(this, m_mainWindow);
}
