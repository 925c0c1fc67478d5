#include "playlist/currentrow.h"

#include "core/textgrid.h"

void keepCurrentRowInside(TextGridModel &grid)
{
    QObject::connect(&grid, &QAbstractItemModel::rowsRemoved, &grid, [&grid] {
        if (grid.currentRow() >= grid.rows())
            grid.setCurrentRow(grid.rows() - 1);
    });
}
