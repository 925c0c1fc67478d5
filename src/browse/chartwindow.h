#pragma once

#include <QPointer>
#include <QWidget>

// "排行榜": the chart window, a fixed 315 × 321 window with a system menu and
// a minimise box that opens centred on the main window. Hidden at start;
// closing it only hides it. The grid and its button come with the chart work.
class ChartWindow : public QWidget
{
    Q_OBJECT
public:
    // mainWindow is the window it opens centred on; the screen when null.
    explicit ChartWindow(const QWidget *mainWindow = nullptr, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPointer<const QWidget> m_mainWindow;
};
