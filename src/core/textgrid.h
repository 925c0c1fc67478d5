#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

// A grid of text cells: the model behind the candidate list, the playlist, the
// history and the chart list. Rows and columns are numbered from 0 and the
// grid has no header cells of its own. Reading a cell outside the grid gives
// empty text; writing one does nothing. Counts never drop below 1.
// The grid also keeps its current row (the row a view highlights and reports),
// so that logic can move it and tests can read it without a view.
class TextGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    TextGridModel(int rows, int columns, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int rows() const { return int(m_cells.size()); }
    int columns() const { return m_columns; }
    // New cells are empty; cells inside the new counts keep their text. The
    // column count never drops below minimumColumns(). When memory runs out
    // these throw std::bad_alloc and leave the grid as it was.
    void setRows(int rows);
    void setColumns(int columns);

    // The fewest columns the grid keeps, whatever it is told: a grid whose rows
    // are a fixed record (the playlist's five columns) stays usable after a
    // file that names fewer. 1 unless set; setting it widens the grid to it.
    int minimumColumns() const { return m_minimumColumns; }
    void setMinimumColumns(int columns);

    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString &text);
    QStringList rowTexts(int row) const;

    // For a loader that stores many cells: between beginCellBatch() and
    // endCellBatch(), setCell() emits no signal per cell; the cells stored are
    // announced by one dataChanged over the rows they lie in, once per turn of
    // the event loop (so a view that lets events run in between stays current)
    // and at the end of the batch. Batches do not nest.
    void beginCellBatch();
    void endCellBatch();

    // Pixels; 64 for a column whose width was never set.
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);

    // Inserts an empty row before row (rows() appends).
    void insertRowAt(int row);
    // Removes a row; the last remaining row is never removed.
    void removeRowAt(int row);
    // Removes count rows from first on (clamped to the grid); rows below move
    // up. A range that holds every row leaves its last row.
    void removeRowRange(int first, int count);
    // Empties every cell; the counts stay.
    void clearCells();

    // The current row; -1 before any. Any integer is kept, so a row past the
    // end can be "current" with nothing highlighted.
    int currentRow() const { return m_currentRow; }
    void setCurrentRow(int row);

signals:
    void currentRowChanged(int row);
    void columnWidthChanged(int column, int width);

private:
    void noteBatchedRow(int row);
    void flushCellBatch();

    int m_columns;
    int m_minimumColumns = 1;
    // One list per row of at most m_columns texts; the texts past the end of
    // a row's list are empty, so a new row holds no list at all.
    QList<QStringList> m_cells;
    QList<int> m_widths;
    int m_currentRow = -1;
    bool m_batching = false;
    bool m_flushPosted = false;
    int m_batchFirst = -1; // the rows stored in the batch since the last announcement
    int m_batchLast = -1;
};
