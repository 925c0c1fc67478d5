#include "widgets/windowutil.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QToolTip>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace WindowUtil {

Qt::WindowFlags fixedWindowFlags()
{
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
           | Qt::MSWindowsFixedSizeDialogHint;
}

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

QPoint placeInside(const QRect &frame, const QRect &area)
{
    if (!area.isValid())
        return frame.topLeft();
    // The right and bottom edges first, so that the top-left corner wins when
    // the frame is larger than the area.
    const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    return {x, y};
}

static QMargins ownMargins(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle && window->isVisible() ? handle->frameMargins() : QMargins();
}

QMargins frameMarginsOf(const QWidget *window)
{
    if (!window || window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return {};
    const QMargins own = ownMargins(window);
    if (!own.isNull())
        return own;
    for (const QWidget *other : QApplication::topLevelWidgets()) {
        if (other == window || other->windowFlags().testFlag(Qt::FramelessWindowHint)
            || other->windowType() == Qt::Popup || other->windowType() == Qt::ToolTip)
            continue;
        const QMargins margins = ownMargins(other);
        if (!margins.isNull())
            return margins;
    }
    return {};
}

QRect expectedFrame(const QWidget *window)
{
    const QMargins margins = frameMarginsOf(window);
    const QSize size = window->size().grownBy(margins);
    return {window->frameGeometry().topLeft(), size};
}

static QRect availableAreaFor(const QRect &frame)
{
    const QScreen *best = QGuiApplication::primaryScreen();
    int bestOverlap = -1;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect overlap = screen->geometry().intersected(frame);
        const int area = overlap.isValid() ? overlap.width() * overlap.height() : 0;
        if (area > bestOverlap) {
            best = screen;
            bestOverlap = area;
        }
    }
    return best ? best->availableGeometry() : QRect();
}

QPoint placeOnScreen(QWidget *window, const QPoint &topLeft)
{
    if (!window)
        return topLeft;
    QRect frame = expectedFrame(window);
    frame.moveTopLeft(topLeft);
    const QPoint placed = placeInside(frame, availableAreaFor(frame));
    window->move(placed);
    return placed;
}

static void centreIn(QWidget *window, const QRect &area)
{
    const QSize size = expectedFrame(window).size();
    placeOnScreen(window, area.center() - QPoint(size.width() / 2, size.height() / 2));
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

QString plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    // pre-wrap keeps runs of blanks and line breaks and still wraps a long text.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped()
           + QStringLiteral("</p>");
}

namespace {

// Watches a label and its parent for tooltip events over the label.
class CutTextToolTip final : public QObject
{
public:
    explicit CutTextToolTip(QLabel *label) : QObject(label), m_label(label)
    {
        label->installEventFilter(this);
        if (QWidget *beneath = label->parentWidget())
            beneath->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip || !m_label || !m_label->isVisible())
            return false;
        auto *help = static_cast<QHelpEvent *>(event);
        if (watched != m_label) {
            // The parent answers only for the label's own place on it.
            if (!m_label->geometry().contains(help->pos()))
                return false;
        }
        const QString text = m_label->text();
        const int room = m_label->contentsRect().width() - 2 * m_label->margin();
        if (text.isEmpty() || m_label->fontMetrics().horizontalAdvance(text) <= room) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), plainToolTip(text), m_label,
                               m_label->rect());
        }
        return true;
    }

private:
    QPointer<QLabel> m_label;
};

} // namespace

void showCutTextOnHover(QLabel *label)
{
    if (label)
        new CutTextToolTip(label);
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
