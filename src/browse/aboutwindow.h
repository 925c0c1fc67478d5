#pragma once

#include <QWidget>

// "关于Tunvale(Orlisk)": the about window, a fixed 368 × 309 dialog without
// minimise or maximise box, centred on the screen each time it opens. Hidden
// at start; closing it only hides it. Its pages come with the about work.
class AboutWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AboutWindow(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
};
