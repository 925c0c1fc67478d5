/*
 * Paints the two lyric lines in a translucent window and handles its dragging, hover buttons and
 * lock. The text is read from DesktopLyric at each paint; its changed() signal only schedules a
 * repaint. Font size, preset and lock state are kept here, but the lock, unlock and close buttons
 * only emit signals, so nothing changes until the receiver acts, for example with setLocked().
 * While locked the window lets input through, and a timer compares the pointer with its geometry
 * to show or hide the separate unlock handle. That timer depends on both lock and visibility, so
 * setLocked(), showEvent() and hideEvent() all switch it.
 */
#include "lyrics/desktoplyricwindow.h"

#include "lyrics/desktoplyric.h"
#include "widgets/windowutil.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSizeGrip>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

namespace {

struct Colours
{
    QColor ground; // transparent for none
    QColor sung;
    QColor unsung;
    QColor outline;
};

// Any preset other than Outlined gets the Lime colours.
Colours coloursOf(int preset)
{
    if (preset == DesktopLyricLook::Outlined)
        return {Qt::transparent, QColor(0xff, 0xd8, 0x40), QColor(0xff, 0xff, 0xff),
                QColor(0x10, 0x10, 0x10)};
    return {QColor(0, 0, 0, 170), QColor(0x00, 0xff, 0x00), QColor(0x8c, 0xb4, 0x8c),
            QColor(0, 0, 0, 200)};
}

// Unmanaged by the window manager, so it is in no task bar or switcher and
// never focused; it keeps itself above the others (raiseAbove()).
const Qt::WindowFlags BaseFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                  | Qt::WindowDoesNotAcceptFocus
                                  | Qt::X11BypassWindowManagerHint;
// Taken off each side when painting; top and bottom together are the 20 pixels that
// DesktopLyricLook::heightFor() adds, so the two must change together.
constexpr int Margin = 10;
constexpr int PointerWatchMs = 250;

// The bar must already have its layout, since the button is added to it; the bar owns the button.
QToolButton *barButton(QWidget *bar, const QString &text, const QString &name)
{
    auto *button = new QToolButton(bar);
    button->setText(text);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setFocusPolicy(Qt::NoFocus);
    bar->layout()->addWidget(button);
    return button;
}

// One line of text, centred in row, its first fill part in the sung colour.
void drawLine(QPainter &painter, const QString &text, const QRectF &row, const QFont &font,
              double fill, const Colours &colours)
{
    if (text.isEmpty())
        return;
    const QFontMetricsF metrics(font);
    // Shortened before it is measured, so that the centring and the fill go by the text really
    // drawn.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, row.width());
    const double width = metrics.horizontalAdvance(shown);
    const double left = row.left() + std::max(0.0, (row.width() - width) / 2);
    // Centres ascent plus descent in the row: with a height of 42, ascent 28 and descent 8 the
    // baseline lies 31 below the top, leaving 3 pixels free on either side.
    const double baseline = row.top() + (row.height() + metrics.ascent() - metrics.descent()) / 2;
    QPainterPath path;
    path.addText(QPointF(left, baseline), font, shown);

    // The pen straddles the letters' edges and the fill painted afterwards covers its inner half.
    // At 30 pixels the pen is 3.75 wide, so about 1.9 stay visible around the letters.
    painter.setPen(QPen(colours.outline, std::max(2.5, font.pixelSize() / 8.0), Qt::SolidLine,
                        Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.fillPath(path, colours.unsung);
    if (fill > 0) {
        painter.save();
        // The sung colour goes over the unsung text through a clip, so it can end in mid-letter: a
        // text 400 wide at fill 0.25 changes over its first 100 pixels. The save and restore
        // around it keep the clip from the next line drawn.
        painter.setClipRect(QRectF(left, row.top(), width * fill, row.height()));
        painter.fillPath(path, colours.sung);
        painter.restore();
    }
}

} // namespace

DesktopLyricWindow::DesktopLyricWindow(DesktopLyric &lyric, QWidget *parent)
    : QWidget(parent, BaseFlags), m_lyric(lyric)
{
    setObjectName(QStringLiteral("desktoplyric"));
    setWindowTitle(QStringLiteral("桌面歌词"));
    setAccessibleName(QStringLiteral("桌面歌词"));
    // Keeps this window from counting when Qt decides whether the last window was closed and the
    // program should end.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);

    m_buttons = new QWidget(this);
    m_buttons->setObjectName(QStringLiteral("desktoplyricbuttons"));
    m_buttons->setLayout(new QHBoxLayout);
    m_buttons->layout()->setContentsMargins(2, 2, 2, 2);
    m_buttons->layout()->setSpacing(2);
    m_buttons->setStyleSheet(QStringLiteral(
        "QToolButton { color: #00ff00; background: rgba(0, 0, 0, 200);"
        " border: 1px solid #00a000; padding: 1px 4px; }"
        " QToolButton:hover { background: #004000; }"));
    m_buttons->setFont(WindowUtil::uiFont(11));
    connect(barButton(m_buttons, QStringLiteral("A+"), QStringLiteral("字体放大")),
            &QToolButton::clicked, this, [this] { changeFontSize(1); });
    connect(barButton(m_buttons, QStringLiteral("A-"), QStringLiteral("字体缩小")),
            &QToolButton::clicked, this, [this] { changeFontSize(-1); });
    connect(barButton(m_buttons, QStringLiteral("颜色"), QStringLiteral("颜色")),
            &QToolButton::clicked, this, &DesktopLyricWindow::nextPreset);
    m_lockButton = barButton(m_buttons, QStringLiteral("锁定"), QStringLiteral("锁定"));
    connect(m_lockButton, &QToolButton::clicked, this, [this] { emit lockWanted(true); });
    m_closeButton = barButton(m_buttons, QStringLiteral("×"), QStringLiteral("关闭"));
    connect(m_closeButton, &QToolButton::clicked, this, &DesktopLyricWindow::closeWanted);
    // No layout holds the bar itself, so it takes its size here; resizeEvent() places it by that
    // width.
    m_buttons->adjustSize();
    m_buttons->hide();

    m_grip = new QSizeGrip(this);
    m_grip->resize(14, 14);
    m_grip->hide();

    m_handle = new QToolButton;
    m_handle->setObjectName(QStringLiteral("desktoplyricunlock"));
    auto *handle = static_cast<QToolButton *>(m_handle);
    handle->setText(QStringLiteral("解锁"));
    handle->setToolTip(QStringLiteral("解锁桌面歌词"));
    handle->setAccessibleName(QStringLiteral("解锁桌面歌词"));
    handle->setWindowFlags(BaseFlags);
    handle->setAttribute(Qt::WA_ShowWithoutActivating);
    handle->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    handle->setAttribute(Qt::WA_QuitOnClose, false);
    handle->setFocusPolicy(Qt::NoFocus);
    handle->setFont(WindowUtil::uiFont(11));
    handle->setStyleSheet(QStringLiteral("QToolButton { color: #00ff00; background: #000000;"
                                         " border: 1px solid #00ff00; padding: 2px 6px; }"));
    handle->adjustSize();
    connect(handle, &QToolButton::clicked, this, [this] { emit lockWanted(false); });

    m_pointerWatch.setInterval(PointerWatchMs);
    connect(&m_pointerWatch, &QTimer::timeout, this, &DesktopLyricWindow::watchPointer);
    connect(&m_lyric, &DesktopLyric::changed, this, qOverload<>(&QWidget::update));

    // Comes last because the geometry it sets can lead to move and resize events, whose handlers
    // use the buttons, the grip and the handle. The null place leaves m_placed false.
    setLook({});
}

DesktopLyricWindow::~DesktopLyricWindow()
{
    // The handle has no parent, so Qt does not delete it along with this window.
    delete m_handle;
}

void DesktopLyricWindow::setLook(const DesktopLyricLook &look)
{
    const DesktopLyricLook bounded = look.bounded();
    m_fontSize = bounded.fontSize;
    m_preset = bounded.preset;
    // The centre decides the screen: a place that straddles two goes to the one holding its
    // middle, and one whose centre is on no screen falls to the primary.
    const QScreen *screen = look.place.isNull() ? nullptr
                                                : QGuiApplication::screenAt(look.place.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect place = bounded.placeOn(available);
    // Read from the look as given, because placeOn() replaces a null place by the default, which
    // look() must not report as a kept one.
    m_placed = !look.place.isNull();
    // Both size limits go in before setGeometry(), which holds the size within them; the height
    // fixed for an earlier font size would otherwise win.
    setMinimumWidth(std::min(DesktopLyricLook::MinWidth, available.width()));
    setFixedHeight(place.height());
    setGeometry(place);
    update();
}

DesktopLyricLook DesktopLyricWindow::look() const
{
    return {m_placed ? geometry() : QRect(), m_fontSize, m_preset};
}

void DesktopLyricWindow::changeFontSize(int steps)
{
    // At 71 a step up gives 73, held at 72; the next step down then gives 70.
    m_fontSize = std::clamp(m_fontSize + steps * DesktopLyricLook::FontStep,
                            DesktopLyricLook::MinFontSize, DesktopLyricLook::MaxFontSize);
    applyFontSize();
}

void DesktopLyricWindow::applyFontSize()
{
    const int height = DesktopLyricLook::heightFor(m_fontSize);
    setFixedHeight(height);
    // The window grows downwards; one at the screen's bottom edge grows upwards.
    if (const QScreen *screen = this->screen()) {
        // QRect::bottom() is the last row inside the area, hence the + 1 below. With rows 0 to
        // 1079, a window at 1000 that becomes 105 high moves up to 975.
        const QRect available = screen->availableGeometry();
        if (y() + height > available.bottom() + 1)
            move(x(), std::max(available.y(), available.bottom() + 1 - height));
    }
    update();
}

void DesktopLyricWindow::nextPreset()
{
    // Relies on the presets being numbered from 0 without gaps.
    m_preset = (m_preset + 1) % DesktopLyricLook::PresetCount;
    update();
}

void DesktopLyricWindow::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    applyFlags();
    // Clears the hover state on either change: once input passes through, no leave event can be
    // counted on to hide the buttons, and after unlocking the next enter event shows them.
    showHover(false);
    if (locked && isVisible())
        m_pointerWatch.start();
    else
        m_pointerWatch.stop();
    // The stopped timer can no longer hide the handle, so it is done here.
    if (!locked)
        m_handle->hide();
}

void DesktopLyricWindow::applyFlags()
{
    const Qt::WindowFlags flags =
        m_locked ? BaseFlags | Qt::WindowTransparentForInput : BaseFlags;
    // The native window takes the new input region as it stands; recreating it
    // would hide the window and lose its place in the stacking.
    overrideWindowFlags(flags);
    // There is no native window before the first show; showEvent() applies the flags again once it
    // exists.
    if (QWindow *window = windowHandle())
        window->setFlags(flags);
}

void DesktopLyricWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Colours colours = coloursOf(m_preset);
    QColor ground = colours.ground;
    // A window without a ground is found again by the faint one under the pointer.
    if (m_hovered && ground.alpha() == 0)
        ground = QColor(0, 0, 0, 70);
    if (ground.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ground);
        painter.drawRoundedRect(rect(), 8, 8);
    }
    QFont font = WindowUtil::uiFont(12);
    // Must be a pixel size: heightFor() counts in pixels, and drawLine() reads pixelSize() back,
    // which is -1 for a font sized in points.
    font.setPixelSize(m_fontSize);
    font.setBold(true);
    const DesktopLyricLines::Shown &shown = m_lyric.shown();
    const QRectF inner = QRectF(rect()).adjusted(Margin, Margin, -Margin, -Margin);
    // At font size 30 the height of 105 leaves 85 inside the margins, 42.5 for each row.
    const double rowHeight = inner.height() / 2;
    drawLine(painter, shown.current, QRectF(inner.left(), inner.top(), inner.width(), rowHeight),
             font, shown.fill, colours);
    drawLine(painter, shown.next,
             QRectF(inner.left(), inner.top() + rowHeight, inner.width(), rowHeight), font, 0,
             colours);
}

void DesktopLyricWindow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (!m_locked)
        showHover(true);
}

void DesktopLyricWindow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // The buttons and the grip are children of the window, so moving onto them sends it no leave
    // event and they stay visible.
    showHover(false);
}

void DesktopLyricWindow::showHover(bool hovered)
{
    m_hovered = hovered;
    m_buttons->setVisible(hovered);
    m_grip->setVisible(hovered);
    if (hovered) {
        m_buttons->raise();
        m_grip->raise();
    }
    update();
}

void DesktopLyricWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_locked)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    // Where in the window it was grabbed: a press at (500, 400) on a window at (450, 380) keeps
    // (50, 20), and each move subtracts it, so the same point stays under the pointer.
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void DesktopLyricWindow::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking delivers moves with no button held as well; only an accepted press starts a
    // drag.
    if (!m_dragging)
        return QWidget::mouseMoveEvent(event);
    move(event->globalPosition().toPoint() - m_dragOffset);
    event->accept();
}

void DesktopLyricWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void DesktopLyricWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // From the first show on the geometry counts as a place to keep, even if it is still the
    // default one.
    m_placed = true;
    applyFlags();
    if (m_locked)
        m_pointerWatch.start();
}

void DesktopLyricWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_pointerWatch.stop();
    // Being a top-level window, the handle would otherwise stay on the desktop after the lyric is
    // gone.
    m_handle->hide();
}

void DesktopLyricWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeHandle();
}

void DesktopLyricWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // In a window narrower than the bar the left end stays visible and the right end is cut off.
    m_buttons->move(std::max(0, width() - m_buttons->width() - 4), 2);
    m_grip->move(width() - m_grip->width(), height() - m_grip->height());
    placeHandle();
}

void DesktopLyricWindow::placeHandle()
{
    // Just above the lyric's top-left corner, or inside it at a screen's top.
    const QRect frame = geometry();
    // With the lyric's top at 300 and a handle 24 high this gives 276. With the top at 10 it gives
    // -14, above a screen that starts at 0, so the handle goes to 10.
    int y = frame.top() - m_handle->height();
    if (const QScreen *screen = this->screen(); screen && y < screen->geometry().top())
        y = frame.top();
    m_handle->move(frame.left(), y);
}

void DesktopLyricWindow::watchPointer()
{
    const QPoint pointer = QCursor::pos();
    // The visible handle counts too, since it usually stands outside the lyric: without it, moving
    // from the lyric to the handle would hide it before it could be clicked.
    const bool over = geometry().contains(pointer)
                      || (m_handle->isVisible() && m_handle->geometry().contains(pointer));
    // Acts only when the pointer has come or gone, so the handle is not raised anew at every tick.
    if (over == m_handle->isVisible())
        return;
    if (over) {
        placeHandle();
        m_handle->show();
        m_handle->raise();
    } else {
        m_handle->hide();
    }
}
