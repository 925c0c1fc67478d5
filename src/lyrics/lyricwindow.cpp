#include "lyrics/lyricwindow.h"

#include "widgets/windowutil.h"

LyricWindow::LyricWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Tfrmlyric"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("同步歌词"));
    setFont(WindowUtil::uiFont(12));
    resize(354, 364);
    setMinimumSize(354, 364);
}
