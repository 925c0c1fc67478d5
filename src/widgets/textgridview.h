#pragma once

#include <QColor>
#include <QTableView>

class TextGridModel;

// A table view over a TextGridModel, drawn the way Tunvale's lists are drawn:
// black background, lime text, silver grid lines, whole rows selected, no
// editing, no header cells, a vertical scroll bar only. The fixed rows and
// the strip that resizes columns take the header colours, black on silver
// unless a skin sets them (qproperty-fixedRowBackground and
// qproperty-fixedRowColour in a "TextGridView" rule).
//
// The model's current row is the authority: a click or a key moves it, and a
// change of it in the model (also when rows are removed) moves the view's
// highlight; a current row outside the grid, or on a fixed row, highlights
// nothing. Column widths follow the model, and with resizable columns a drag
// writes them back. Hovering over a cell whose text is wider than the cell
// shows the whole text as a tooltip.
class TextGridView : public QTableView
{
    Q_OBJECT
    Q_PROPERTY(QColor fixedRowBackground READ fixedRowBackground WRITE setFixedRowBackground)
    Q_PROPERTY(QColor fixedRowColour READ fixedRowColour WRITE setFixedRowColour)
public:
    explicit TextGridView(TextGridModel *grid, QWidget *parent = nullptr);

    // Fixed height of every row, in pixels.
    void setRowHeight(int pixels);
    // Shows a thin header strip above the columns whose edges the user can drag.
    void setColumnsResizable(bool on);
    // The first rows are a fixed header: drawn in the header colours and never
    // highlighted.
    void setFixedRows(int rows);

    QColor fixedRowBackground() const { return m_fixedRowBackground; }
    void setFixedRowBackground(const QColor &colour);
    QColor fixedRowColour() const { return m_fixedRowColour; }
    void setFixedRowColour(const QColor &colour);

    TextGridModel *grid() const { return m_grid; }

protected:
    bool viewportEvent(QEvent *event) override;

private:
    void beginModelChange() { ++m_modelChanging; }
    void endModelChange();
    void showCurrentRow();
    void applyWidths();

    TextGridModel *m_grid;
    int m_fixedRows = 0;
    QColor m_fixedRowBackground{0xc0, 0xc0, 0xc0};
    QColor m_fixedRowColour{0x00, 0x00, 0x00};
    int m_modelChanging = 0;
    bool m_following = false;
    bool m_applyingWidths = false;
};
