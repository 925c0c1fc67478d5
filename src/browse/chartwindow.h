#pragma once

#include <QPointer>
#include <QWidget>

class ChartActions;
class QPushButton;
class TextGridView;

// "排行榜": the chart window, a fixed 315 × 321 window with a system menu and
// a minimise box that opens centred on the main window. The chart grid on
// top, the button below it, whose caption the chart actions give. Hidden at
// start; closing it only hides it and the grid keeps its rows.
class ChartWindow : public QWidget
{
    Q_OBJECT
public:
    // mainWindow is the window it opens centred on; the screen when null.
    explicit ChartWindow(ChartActions &actions, const QWidget *mainWindow = nullptr,
                         QWidget *parent = nullptr);

    TextGridView *grid() const { return m_grid; }
    QPushButton *button() const { return m_button; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPointer<const QWidget> m_mainWindow;
    TextGridView *m_grid;
    QPushButton *m_button;
};
