#pragma once

#include <QScrollBar>

// A horizontal scroll bar used as a slider (the volume and position bars): its
// handle can be grabbed anywhere in the range, a click in the groove pages by
// a tenth of the range (at least 1) or, with jumpOnClick, goes to the point
// clicked and goes on as a drag of the handle, each notch of the mouse wheel moves it by
// wheelStep() (up or right: more) and an arrow key by 1. Every
// move the user makes arrives as QAbstractSlider::actionTriggered, as for any
// scroll bar; the look comes from the skin.
class SlideBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit SlideBar(QWidget *parent = nullptr);

    // The distance of one wheel notch; at least 1.
    void setWheelStep(int step);
    int wheelStep() const { return m_wheelStep; }
    void setJumpOnClick(bool jump) { m_jumpOnClick = jump; }

    // The position a left click at x (in the bar's pixels) goes to with
    // jumpOnClick: the handle's centre lands on x, bounded to the range.
    int valueAt(int x) const;

protected:
    void sliderChange(SliderChange change) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int m_wheelStep = 1;
    bool m_jumpOnClick = false;
    int m_wheelRemainder = 0; // eighths of a degree not yet turned into steps
};
