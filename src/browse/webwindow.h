#pragma once

#include <QWidget>

// "歌手与专辑": the singer and album browser, a fixed 795 × 492 window with a
// system menu and a minimise box, centred on the screen each time it opens.
// Hidden at start; closing it only hides it, so its page stays. The browser
// and its buttons come with the singer and album work.
class WebWindow : public QWidget
{
    Q_OBJECT
public:
    explicit WebWindow(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
};
