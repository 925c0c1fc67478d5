/*
 * Starts the history as one row of two columns, with preset widths and selection.
 */
#include "playlist/historymodel.h"

#include "playlist/currentrow.h"

HistoryModel::HistoryModel(QObject *parent) : TextGridModel(1, ColumnCount, parent)
{
    setColumnWidth(RequestText, 178);
    setColumnWidth(Address, 292);
    setCurrentRow(0);
    keepCurrentRowInside(*this);
    setMinimumColumns(ColumnCount);
}
