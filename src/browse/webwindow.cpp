#include "browse/webwindow.h"

#include "widgets/windowutil.h"

#include <QShowEvent>

WebWindow::WebWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Tfrmweb"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("歌手与专辑"));
    setFont(WindowUtil::uiFont(12));
    setFixedSize(795, 492);
}

void WebWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        WindowUtil::centreOnScreen(this);
}
