#pragma once

#include <QAbstractTableModel>
#include <QAnyStringView>
#include <QLatin1StringView>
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
    // grid (a save): Latin-1 when every character of it is Latin-1, else
    // UTF-16. Valid until the grid next changes; empty outside the grid.
    QAnyStringView cellView(int row, int column) const;
    // The texts of the first texts.size() cells of row in one walk, as cellView().
    void cellViews(int row, std::span<QAnyStringView> texts) const;
    void setCell(int row, int column, const QString &text);
    void setCell(int row, int column, QStringView text);
    // Latin-1 text, such as the ASCII a loader reads, stored without a
    // string in between.
    void setCell(int row, int column, QLatin1StringView text);
    // A hint before many cells are stored (a load): room for about `bytes`
    // bytes of text (a Latin-1 character takes one, any other two). Only a
    // hint: when the memory is not there, nothing happens.
    void reserveText(qsizetype bytes);
    // A hint before rows are added a batch at a time (a load): room for rows
    // rows, so that they are never copied to grow. Only a hint, as reserveText().
    void reserveRows(int rows);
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
    // The counts, widths and cells as they are now, in a snapshot that no
    // later change touches and that any thread may read: what a save writes
    // while the grid goes on changing. The grid's blocks are shared, not
    // copied: the grid copies them at its next change while a snapshot still
    // holds them.
    Snapshot snapshot() const;
    // The counts, widths and cells moved out: for a grid that was filled on a
    // worker and is handed whole to another. The grid is left with one row
    // and no texts.
    Snapshot takeSnapshot();
    // Appends the first count rows of more (clamped to its rows), with their
    // texts in the columns the grid has: for a load whose pieces were read
    // apart. One insertion; throws std::bad_alloc as setRows().
    void appendRows(const Snapshot &more, int count);
    // Takes the counts, widths and cells of contents (one reset of the model),
    // without a copy; the current row and the minimum of columns stay.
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
    // A row's texts lie back to back in the block's bytes from start on (an
    // even offset), one entry per column up to count: a header, then the
    // text. The header is the text's length in characters shifted left by
    // one, its lowest bit set when the text is kept as UTF-16 units, written
    // seven bits a byte from the lowest up (a set top bit: another byte
    // follows). A text whose every character is Latin-1 is kept as one byte
    // a character, any other as its UTF-16 units from an even offset (a pad
    // byte after the header where needed). A row holds no entries until a
    // text is stored in it, and the columns past its count are empty.
    // Storing a text rewrites the row at the end of the bytes unless it fits
    // where it stands or the row already ends there (a load, row by row);
    // what was left behind is counted in garbage and squeezed out once it
    // outweighs the live texts. One block for all texts instead of a string
    // per cell, mostly a byte a character: a long list loads, saves and goes
    // away in a few allocations, in about the memory of its file.
    struct Row
    {
        qsizetype start = 0;
        qint32 size = 0; // bytes
        qint32 count = 0;
    };
    // Leaves the elements resize() adds as they are: the grid writes them at once.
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
    using Bytes = std::vector<char, UninitialisedAllocator<char>>;
    // The rows and their texts: shared by the grid and its snapshots until the
    // grid changes (see own()).
    struct Block
    {
        Block() = default;
        Block(const Block &other);
        std::vector<Row> rows;
        Bytes texts;
        qsizetype garbage = 0;
    };
    // A text on its way in: Latin-1 bytes, or UTF-16 units kept as Latin-1
    // (narrow) when every unit fits, else as they are.
    struct Incoming
    {
        QLatin1StringView latin1;
        QStringView utf16;
        bool fromUtf16 = false;
        bool wide = false;
        qsizetype length() const { return fromUtf16 ? utf16.size() : latin1.size(); }
        QAnyStringView view() const;
    };

    // The block, copied first when a snapshot shares it: call before any
    // change. Only this grid hands out references to its block, on this
    // thread: a count of one cannot rise behind its back.
    Block &own()
    {
        if (m_block.use_count() > 1)
            detach();
        return *m_block;
    }
    void detach();
    static std::shared_ptr<Block> emptyBlock(qsizetype rows);
    void setText(int row, int column, const Incoming &text);
    bool pointsIntoTexts(const void *at) const;
    void announceCell(int row, int column);
    // The views of one stored row's texts, as cellViews() gives them; shared
    // by the grid and its snapshots.
    static void rowViews(const Block &block, int columns, int row,
                         std::span<QAnyStringView> views);
    void dropRows(qsizetype first, qsizetype last);
    void squeezeTexts();
    void noteBatchedRow(int row);
    void flushCellBatch();
    int rowsHeld() const { return int(m_block->rows.size()); }
    QAnyStringView textHeld(int row, int column) const;
    QString stringHeld(int row, int column) const;
    void beforeUse() const
    {
        if (m_beforeUse)
            runBeforeUse();
    }
    void runBeforeUse() const;

    int m_columns;
    int m_minimumColumns = 1;
    std::shared_ptr<Block> m_block;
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
    int rows() const { return m_block ? int(m_block->rows.size()) : 0; }
    int columns() const { return m_columns; }
    int columnWidth(int column) const;
    // As TextGridModel::cellViews(); valid as long as the snapshot.
    void cellViews(int row, std::span<QAnyStringView> texts) const;

private:
    friend class TextGridModel;
    int m_columns = 1;
    std::shared_ptr<Block> m_block; // read only while shared
    QList<int> m_widths;
};
