/*
 * Drives a TextGridModel and a plain Reference model through the same seeded sequence of random
 * edits and compares the two after every step. Each branch of the loop changes the grid first,
 * then works out the expected result on the Reference by simple list operations, including the
 * grid's limits on rows and columns. Snapshots taken along the way are stored with a copy of the
 * Reference from that moment and read back only after the last edit.
 */
#include "core/textgrid.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <array>
#include <type_traits>
#include <vector>

namespace {

// The grid as a plain list of rows, each of `columns` texts.
struct Reference
{
    int columns;
    int minimum = 1;
    QList<QStringList> rows;

    // The width never falls below the minimum: with minimum 3, asking for 1 column gives 3. Cells
    // cut off by narrowing are lost, and widening adds empty ones.
    void setColumns(int count)
    {
        columns = std::max({1, minimum, count});
        for (QStringList &row : rows)
            row.resize(columns);
    }
};

// A failed ASSERT here returns from this helper only, so the caller has to test HasFatalFailure()
// itself.
void expectSame(const TextGridModel &grid, const Reference &reference, int step)
{
    ASSERT_EQ(grid.rows(), reference.rows.size()) << step;
    ASSERT_EQ(grid.columns(), reference.columns) << step;
    // Always three views, though the grid may have one to five columns: with one column, slots 1
    // and 2 must still match what cellView() gives past the last column.
    std::array<QAnyStringView, 3> views;
    for (int r = 0; r < grid.rows(); ++r) {
        ASSERT_EQ(grid.rowTexts(r), reference.rows[r]) << step << " row " << r;
        grid.cellViews(r, views);
        for (int c = 0; c < int(views.size()); ++c)
            ASSERT_EQ(views[size_t(c)], grid.cellView(r, c)) << step << " row " << r;
    }
}

} // namespace

// Texts are kept in one block that rows are rewritten into and that is
// squeezed now and then: random edits of every kind, with texts long enough
// to force squeezes, leave the same cells as a plain list of rows.
TEST(TextGrid, RandomEditsKeepEveryText)
{
    // The fixed seed repeats the same edits on every run, so a reported step can be reproduced.
    QRandomGenerator random(1221);
    TextGridModel grid(2, 3);
    Reference reference{3, 1, QList<QStringList>(2, QStringList(3))};
    const QStringList samples = {QString(),
                                 QStringLiteral("a"),
                                 QStringLiteral("月亮"),
                                 QString(20000, QLatin1Char('x')),
                                 QStringLiteral("Song B"),
                                 QStringLiteral("café \u00ff"),
                                 QString(200, QChar(0x6708)),
                                 QString(70, QLatin1Char('y'))};
    // Snapshots share the grid's texts: each must read at the end as the grid
    // read when it was taken, whatever changed since.
    std::vector<std::pair<TextGridModel::Snapshot, Reference>> snapshots;
    for (int step = 0; step < 4000; ++step) {
        const int rows = grid.rows();
        const int what = random.bounded(100);
        if (what < 55) {
            // Row and column run from -1 to one past the last index, so some edits miss the grid
            // and must change nothing.
            const int row = random.bounded(-1, rows + 1);
            const int column = random.bounded(-1, grid.columns() + 1);
            QString text = samples[random.bounded(samples.size())];
            if (random.bounded(2))
                text += QString::number(step);
            if (random.bounded(4) == 0) {
                // A text of the grid itself, which moves when the block grows.
                const int from = random.bounded(rows);
                // The expected text is copied out before the edit, since the view passed below
                // points into the storage being rewritten.
                text = grid.cell(from, 0);
                grid.cellView(from, 0).visit([&](auto view) {
                    if constexpr (std::is_same_v<decltype(view), QLatin1StringView>
                                  || std::is_same_v<decltype(view), QStringView>)
                        grid.setCell(row, column, view);
                    else
                        grid.setCell(row, column, QAnyStringView(view).toString());
                });
            } else if (random.bounded(3) == 0 && text.size() < 100
                       && std::all_of(text.cbegin(), text.cend(),
                                      [](QChar c) { return c.unicode() < 0x80; })) {
                // Short ASCII texts also go in as Latin-1 views, to cover that form of setCell()
                // beside the QString one.
                const QByteArray bytes = text.toLatin1();
                grid.setCell(row, column, QLatin1StringView(bytes));
            } else {
                grid.setCell(row, column, text);
            }
            if (row >= 0 && row < rows && column >= 0 && column < grid.columns())
                reference.rows[row][column] = text;
        } else if (what < 65) {
            const int row = random.bounded(rows + 1);
            grid.insertRowAt(row);
            reference.rows.insert(row, QStringList(reference.columns));
        } else if (what < 75) {
            const int row = random.bounded(rows);
            grid.removeRowAt(row);
            // The only row left is not removed and keeps its texts, so random.bounded(rows) always
            // has a row to pick.
            if (rows > 1)
                reference.rows.removeAt(row);
        } else if (what < 80) {
            const int first = random.bounded(rows);
            const int count = random.bounded(1, 4);
            grid.removeRowRange(first, count);
            // The range is clipped to the grid, and one covering every row spares the last: with 3
            // rows, first 0 and count 3, last drops from 2 to 1 and row 2 stays.
            int last = std::min(rows, first + count) - 1;
            if (first == 0 && last == rows - 1)
                --last;
            if (last >= first)
                reference.rows.remove(first, last - first + 1);
        } else if (what < 88) {
            const int count = random.bounded(1, 12);
            grid.setRows(count);
            reference.rows.resize(count, QStringList(reference.columns));
        } else if (what < 96) {
            const int count = random.bounded(1, 6);
            grid.setColumns(count);
            reference.setColumns(count);
        } else if (what < 98) {
            const int minimum = random.bounded(1, 4);
            grid.setMinimumColumns(minimum);
            reference.minimum = minimum;
            // Raising the minimum widens a narrower grid at once; lowering it leaves the width
            // alone.
            if (reference.columns < minimum)
                reference.setColumns(minimum);
        } else {
            grid.clearCells();
            for (QStringList &row : reference.rows)
                row = QStringList(reference.columns);
        }
        expectSame(grid, reference, step);
        if (HasFatalFailure())
            return;
        if (step % 97 == 0)
            snapshots.emplace_back(grid.snapshot(), reference);
    }
    for (const auto &[snapshot, then] : snapshots) {
        ASSERT_EQ(snapshot.rows(), then.rows.size());
        std::vector<QAnyStringView> views(size_t(then.columns));
        for (int r = 0; r < snapshot.rows(); ++r) {
            snapshot.cellViews(r, views);
            for (int c = 0; c < then.columns; ++c)
                ASSERT_EQ(views[size_t(c)].toString(), then.rows[r][c]) << r << "," << c;
        }
    }
}
