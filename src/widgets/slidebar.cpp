#include "widgets/slidebar.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>

namespace {
constexpr int NotchEighths = 120; // one wheel notch, in eighths of a degree
constexpr int PageFraction = 10;
} // namespace

SlideBar::SlideBar(QWidget *parent) : QScrollBar(Qt::Horizontal, parent)
{
    setPageStep(1);
}

void SlideBar::setWheelStep(int step)
{
    m_wheelStep = std::max(1, step);
}

void SlideBar::sliderChange(SliderChange change)
{
    if (change == SliderRangeChange)
        setPageStep(std::max(1, (maximum() - minimum()) / PageFraction));
    QScrollBar::sliderChange(change);
}

void SlideBar::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    m_wheelRemainder += std::abs(delta.y()) >= std::abs(delta.x()) ? delta.y() : delta.x();
    const int notches = m_wheelRemainder / NotchEighths;
    m_wheelRemainder -= notches * NotchEighths;
    // With tracking on, a new slider position arrives as actionTriggered.
    if (notches != 0)
        setSliderPosition(sliderPosition() + notches * m_wheelStep);
    event->accept();
}

int SlideBar::valueAt(int x) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    const int span = std::max(0, groove.width() - handle.width());
    const int offset = std::clamp(x - groove.x() - handle.width() / 2, 0, span);
    return QStyle::sliderValueFromPosition(minimum(), maximum(), offset, span,
                                           option.upsideDown);
}

void SlideBar::mousePressEvent(QMouseEvent *event)
{
    if (m_jumpOnClick && event->button() == Qt::LeftButton) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QPoint at = event->position().toPoint();
        const QStyle::SubControl part =
            style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, at, this);
        // The arrows still step, and the handle is dragged from where it was
        // grabbed; the rest of the groove jumps.
        if (part == QStyle::SC_ScrollBarAddPage || part == QStyle::SC_ScrollBarSubPage
            || part == QStyle::SC_ScrollBarGroove) {
            // With tracking on, the jump arrives as actionTriggered.
            setSliderPosition(valueAt(at.x()));
        }
    }
    // On the handle now: the press goes on as a drag.
    QScrollBar::mousePressEvent(event);
}
