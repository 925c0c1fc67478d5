#include "playlist/currentrow.h"

#include "core/textgrid.h"

void keepCurrentRowInside(TextGridModel &grid)
{
    const auto keepInside = [&grid] {
        if (grid.currentRow() >= grid.rows())
            grid.setCurrentRow(grid.rows() - 1);
    };
    QObject::connect(&grid, &QAbstractItemModel::rowsRemoved, &grid, keepInside);
    // A reset (contents put in place whole) may hold fewer rows too.
    QObject::connect(&grid, &QAbstractItemModel::modelReset, &grid, keepInside);
}
