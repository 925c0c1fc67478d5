#include "browse/aboutwindow.h"

#include "widgets/windowutil.h"

#include <QShowEvent>

AboutWindow::AboutWindow(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Tfrmabout"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("关于Tunvale(Orlisk)"));
    setFont(WindowUtil::uiFont(12));
    setFixedSize(368, 309);
}

void AboutWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        WindowUtil::centreOnScreen(this);
}
