#include "widgets/windowutil.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace WindowUtil {

void showWindow(QWidget *window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

static void centreIn(QWidget *window, const QRect &area)
{
    // The frame is not known before the first show; the client size stands in.
    const QSize size = window->frameGeometry().size().expandedTo(window->size());
    window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

void centreOnScreen(QWidget *window)
{
    if (!window)
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen)
        centreIn(window, screen->geometry());
}

void centreOver(QWidget *window, const QWidget *anchor)
{
    if (!window)
        return;
    if (!anchor || !anchor->isVisible()) {
        centreOnScreen(window);
        return;
    }
    centreIn(window, anchor->frameGeometry());
}

QStringList uiFontFamilies()
{
    return {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("Droid Sans Fallback"), QStringLiteral("AR PL UMing CN"),
            QStringLiteral("sans-serif")};
}

QFont uiFont(int pixelSize)
{
    QFont font;
    font.setFamilies(uiFontFamilies());
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace WindowUtil
