#include "widgets/slidebar.h"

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
