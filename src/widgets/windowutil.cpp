/*
 * Places top-level windows on the screens and supplies shared tooltips and fonts. Placement works
 * on rectangles that include the window frame: expectedFrame() estimates the size, placeInside()
 * bounds the position, and placeOnScreen() applies both on the screen that the frame overlaps
 * most. The centring functions and placeBeside() work out a corner and hand it to placeOnScreen().
 * showAtFramePlace() instead moves the window to the exact place and corrects it by timer once
 * shown.
 */
#include "widgets/windowutil.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace WindowUtil {

// CustomizeWindowHint switches off the default decorations, so only the hints listed appear; a
// maximise button is left out by not being named.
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
    // Clears the minimised bit alone, so a maximised window comes back maximised.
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
    // bottom() is top + height - 1, hence the + 1. In an area 1080 high from 0, a frame 300 high
    // asked for at 900 lands at 780.
    const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    return {x, y};
}

// Null margins mean "not known yet" as well as "no frame": before the window is shown there is
// nothing to ask.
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
    // A window not yet framed borrows the margins of another visible framed window, on the
    // assumption that the window manager frames both alike.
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
    // A client area of 400x300 with margins of 4 left, right and below and 30 above gives 408x334.
    const QSize size = window->size().grownBy(margins);
    return {window->frameGeometry().topLeft(), size};
}

static QRect availableAreaFor(const QRect &frame)
{
    const QScreen *best = QGuiApplication::primaryScreen();
    // Starting at -1 lets the first screen win even with no overlap, so a frame lying off all
    // screens still gets an area.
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

// A framed window is put back by its client area, which every window
// manager takes as it is; a position that includes the frame is read
// differently by some once the window was hidden and shown again.
static void moveFrameTo(QWidget *window, const QPoint &frameTopLeft)
{
    const QMargins own = ownMargins(window);
    if (own.isNull()) {
        window->move(frameTopLeft);
        return;
    }
    // setGeometry() takes the client area: a frame wanted at (100, 100) with margins 4 left and 30
    // above puts the client at (104, 130).
    window->setGeometry(QRect(frameTopLeft + QPoint(own.left(), own.top()), window->size()));
}

QPoint placeOnScreen(QWidget *window, const QPoint &topLeft)
{
    if (!window)
        return topLeft;
    QRect frame = expectedFrame(window);
    // Moved before the screen is looked up, so that the destination decides the screen and not
    // where the window is now.
    frame.moveTopLeft(topLeft);
    const QPoint placed = placeInside(frame, availableAreaFor(frame));
    window->move(placed);
    return placed;
}

// Tries four sides, each pushed into area, and weighs how much of anchor it would cover. With area
// 1920x1080 at 0,0, a 400x300 frame and a 500x300 anchor at (1200, 100), the right side is pushed
// from 1700 back to 1520 and covers 180x300 = 54000; the slack is 7500 and the left side covers 0,
// so left wins even with rightFirst.
QPoint besidePlace(const QSize &frame, const QRect &anchor, const QRect &area, bool rightFirst)
{
    const QPoint right(anchor.right() + 1, anchor.top());
    const QPoint left(anchor.left() - frame.width(), anchor.top());
    const QPoint below(anchor.left(), anchor.bottom() + 1);
    const QPoint above(anchor.left(), anchor.top() - frame.height());
    const QPoint sides[] = {rightFirst ? right : left, rightFirst ? left : right, below, above};
    QPoint placed[4];
    qint64 covered[4];
    qint64 least = -1;
    for (int i = 0; i < 4; ++i) {
        placed[i] = placeInside(QRect(sides[i], frame), area);
        const QRect cover = QRect(placed[i], frame).intersected(anchor);
        covered[i] = cover.isValid() ? qint64(cover.width()) * cover.height() : 0;
        least = least < 0 ? covered[i] : std::min(least, covered[i]);
    }
    // The preferred side wins unless another covers clearly less of anchor
    // (a twentieth of it), so that two windows asked for on both sides open
    // on both sides even when neither fits whole.
    const qint64 slack = qint64(anchor.width()) * anchor.height() / 20;
    for (int i = 0; i < 4; ++i) {
        if (covered[i] <= least + slack)
            return placed[i];
    }
    return placed[0];
}

void placeBeside(QWidget *window, const QWidget *anchor, bool rightFirst)
{
    if (!window)
        return;
    if (!anchor || !anchor->isVisible()) {
        centreOnScreen(window);
        return;
    }
    const QRect around = anchor->frameGeometry();
    // The area comes from the anchor's screen, which keeps the window on the same screen as its
    // anchor.
    const QPoint placed = besidePlace(expectedFrame(window).size(), around,
                                      availableAreaFor(around), rightFirst);
    placeOnScreen(window, placed);
}

// Returns at once; the timer goes on correcting the place for about two seconds at most (66 ticks
// of 30 ms), since the frame may only become known some time after show().
void showAtFramePlace(QWidget *window, const QPoint &frameTopLeft)
{
    if (!window)
        return;
    window->move(frameTopLeft);
    window->show();
    constexpr int TickMs = 30;
    constexpr int MaxTicks = 2000 / TickMs;
    auto *watch = new QTimer(window);
    watch->setInterval(TickMs);
    struct Count
    {
        int ticks = 0;
        int inPlace = 0; // ticks running that found the frame in place
    };
    auto count = std::make_shared<Count>();
    // The window is both the timer's parent and the connection's context, so destroying it ends
    // the watch before the captured pointers can dangle.
    QObject::connect(watch, &QTimer::timeout, window, [window, watch, frameTopLeft, count] {
        const bool framed = window->isVisible() && window->windowHandle()
            && !window->windowHandle()->frameMargins().isNull();
        const bool inPlace = framed && window->frameGeometry().topLeft() == frameTopLeft;
        if (framed && !inPlace)
            moveFrameTo(window, frameTopLeft);
        count->inPlace = inPlace ? count->inPlace + 1 : 0;
        // Two ticks in a row in place end the watch, so a later drag by the user is not undone.
        // Hiding the window ends it too.
        if (count->inPlace >= 2 || ++count->ticks >= MaxTicks || !window->isVisible()) {
            watch->stop();
            watch->deleteLater();
        }
    });
    watch->start();
}

static void centreIn(QWidget *window, const QRect &area)
{
    const QSize size = expectedFrame(window).size();
    // The centre is that of the full area; placeOnScreen() then keeps the frame clear of panels.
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

// Escaping makes text such as "<b>" appear literally instead of being read as markup.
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
    // The label owns the filter. The parent is watched too because a label transparent to the
    // mouse gets no tooltip events itself; it is looked up once, so the label needs its final
    // parent by now.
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
        // QLabel's margin lies inside contentsRect() on both sides: 100 pixels with a margin of 2
        // leave 96 for text.
        const int room = m_label->contentsRect().width() - 2 * m_label->margin();
        if (text.isEmpty() || m_label->fontMetrics().horizontalAdvance(text) <= room) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), plainToolTip(text), m_label,
                               m_label->rect());
        }
        // Consumes the event, so a tooltip set on the label itself does not appear.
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
    // Order is preference: later families stand in when earlier ones are not installed.
    return {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("Droid Sans Fallback"), QStringLiteral("AR PL UMing CN"),
            QStringLiteral("sans-serif")};
}

QFont uiFont(int pixelSize)
{
    QFont font;
    font.setFamilies(uiFontFamilies());
    // Qt refuses a size of 0 or less and keeps the default size.
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace WindowUtil
