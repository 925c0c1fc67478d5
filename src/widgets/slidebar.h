#pragma once

#include <QScrollBar>

// A horizontal scroll bar used as a slider (the volume and position bars): its
// handle can be grabbed anywhere in the range, a click in the groove pages by
// a tenth of the range (at least 1), each notch of the mouse wheel moves it by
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

protected:
    void sliderChange(SliderChange change) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    int m_wheelStep = 1;
    int m_wheelRemainder = 0; // eighths of a degree not yet turned into steps
};
