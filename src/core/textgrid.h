#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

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

    int rows() const
    {
        beforeUse();
        return rowsHeld();
    }
    int columns() const
    {
        beforeUse();
        return m_columns;
    }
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
    // The text of a cell without a copy, for a reader that walks the whole
    // grid (a save); valid until the grid next changes. Empty outside the grid.
    QStringView cellView(int row, int column) const;
    // The texts of the first texts.size() cells of row in one walk, as cellView().
    void cellViews(int row, std::span<QStringView> texts) const;
    void setCell(int row, int column, const QString &text);
    void setCell(int row, int column, QStringView text);
    // Latin-1 text, such as the ASCII a loader reads, stored without a
    // string in between.
    void setCell(int row, int column, QLatin1StringView text);
    // A hint before many cells are stored (a load): room for about `units`
    // UTF-16 units of text. Only a hint: when the memory is not there, nothing
    // happens.
    void reserveText(qsizetype units);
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

    class Snapshot;
    // The counts, widths and cells as they are now, in a copy that no later
    // change touches and that any thread may read: what a save writes while
    // the grid goes on changing. One copy of the grid's blocks, no string per
    // cell. Throws std::bad_alloc when the memory is not there.
    Snapshot snapshot() const;
    // The counts, widths and cells moved out, without a copy: for a grid that
    // was filled on a worker and is handed whole to another. The grid is left
    // with one row and no texts.
    Snapshot takeSnapshot();
    // Takes the counts, widths and cells of contents (one reset of the model);
    // the current row and the minimum of columns stay.
    void adopt(Snapshot &&contents);
    // hook runs once, before the grid is next read or changed through this
    // interface (its counts, cells, texts, snapshot; the model interface that
    // views read, currentRow() and the widths excepted), and is then dropped:
    // a grid whose contents are still being read elsewhere has them in place
    // before any logic reads or changes it, while its views show what it
    // holds meanwhile. Empty for none.
    void setBeforeUse(std::function<void()> hook);

signals:
    void currentRowChanged(int row);
    void columnWidthChanged(int column, int width);

private:
    // A row's texts lie back to back in m_texts from start on, one entry per
    // column up to count: the text's length in LengthUnits units, then its
    // units. A row holds no entries until a text is stored in it, and the
    // columns past its count are empty. Storing a text rewrites the row at the
    // end of m_texts unless it fits where it stands or the row already ends
    // there (a load, row by row); what was left behind is counted in
    // m_garbage and squeezed out once it outweighs the live texts. One block
    // for all texts instead of a string per cell: a long list loads, saves
    // and goes away in a few allocations.
    struct Row
    {
        qsizetype start = 0;
        qsizetype size = 0; // units, lengths included
        int count = 0;
    };
    static constexpr qsizetype LengthUnits = sizeof(qsizetype) / sizeof(char16_t);
    // Leaves the units resize() adds as they are: the grid writes them at once.
    template <typename T>
    struct UninitialisedAllocator : std::allocator<T>
    {
        template <typename U>
        struct rebind
        {
            using other = UninitialisedAllocator<U>;
        };
        UninitialisedAllocator() = default;
        template <typename U>
        UninitialisedAllocator(const UninitialisedAllocator<U> &) noexcept
        {
        }
        template <typename U>
        void construct(U *at) noexcept
        {
            ::new (static_cast<void *>(at)) U;
        }
        template <typename U, typename... Args>
        void construct(U *at, Args &&...args)
        {
            ::new (static_cast<void *>(at)) U(std::forward<Args>(args)...);
        }
    };
    using Texts = std::vector<char16_t, UninitialisedAllocator<char16_t>>;

    qsizetype entryLength(qsizetype at) const;
    bool endsTexts(const Row &row) const;
    template <typename Text>
    void appendEntries(Row &row, int column, Text text);
    void announceCell(int row, int column);
    QStringView textAt(const Row &row, int column) const;
    // The views of one stored row's texts, as cellViews() gives them; shared
    // by the grid and its snapshots.
    static void rowViews(const std::vector<Row> &rows, const Texts &texts, int columns, int row,
                         std::span<QStringView> views);
    void dropRows(qsizetype first, qsizetype last);
    void squeezeTexts();
    void noteBatchedRow(int row);
    void flushCellBatch();
    int rowsHeld() const { return int(m_rows.size()); }
    QStringView textHeld(int row, int column) const;
    void beforeUse() const
    {
        if (m_beforeUse)
            runBeforeUse();
    }
    void runBeforeUse() const;

    int m_columns;
    int m_minimumColumns = 1;
    std::vector<Row> m_rows;
    Texts m_texts;
    qsizetype m_garbage = 0;
    QList<int> m_widths;
    int m_currentRow = -1;
    bool m_batching = false;
    bool m_flushPosted = false;
    int m_batchFirst = -1; // the rows stored in the batch since the last announcement
    int m_batchLast = -1;
    mutable std::function<void()> m_beforeUse;

    friend class Snapshot;
};

// See TextGridModel::snapshot(); reads as the grid read when it was taken.
class TextGridModel::Snapshot
{
public:
    int rows() const { return int(m_rows.size()); }
    int columns() const { return m_columns; }
    int columnWidth(int column) const;
    // As TextGridModel::cellViews(); valid as long as the snapshot.
    void cellViews(int row, std::span<QStringView> texts) const;

private:
    friend class TextGridModel;
    int m_columns = 1;
    std::vector<Row> m_rows;
    Texts m_texts;
    QList<int> m_widths;
};
