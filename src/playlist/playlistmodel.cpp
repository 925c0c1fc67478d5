/*
 * Keeps the row numbers of the playing and the selected song in step with the grid as it changes.
 * The base grid's signals drive this: a change of the current row updates the selected row, and
 * removed rows shift the playing row. Assigning a playing row rewrites the marker column, while a
 * shift leaves the cells alone.
 */
#include "playlist/playlistmodel.h"

#include "playlist/currentrow.h"

PlaylistModel::PlaylistModel(QObject *parent) : TextGridModel(1, ColumnCount, parent)
{
    const int widths[ColumnCount] = {21, 157, 42, 100, 27};
    for (int c = 0; c < ColumnCount; ++c)
        setColumnWidth(c, widths[c]);
    setCurrentRow(0);
    connect(this, &TextGridModel::currentRowChanged, this, [this](int row) {
        m_selectedRow = row;
        emit selectedRowChanged(row);
    });
    keepCurrentRowInside(*this);
    setMinimumColumns(ColumnCount);
    connect(this, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { followRemovedRows(first, last); });
}

void PlaylistModel::setPlayingRow(int row)
{
    if (row == m_playingRow)
        return;
    m_playingRow = row;
    markPlayingRow();
    emit playingRowChanged(row);
}

void PlaylistModel::clearMarker()
{
    for (int r = 0; r < rows(); ++r) {
        if (!cell(r, Marker).isEmpty())
            setCell(r, Marker, QString());
    }
}

void PlaylistModel::setListLoop(bool on)
{
    if (on == m_listLoop)
        return;
    m_listLoop = on;
    emit listLoopChanged(on);
}

void PlaylistModel::markPlayingRow()
{
    // -1 and rows without a title leave the marker where it was.
    if (m_playingRow == -1 || title(m_playingRow).isEmpty())
        return;
    for (int r = 0; r < rows(); ++r) {
        setCell(r, Marker, QString());
        setCell(r, DownloadStatus, QString());
    }
    setCell(m_playingRow, Marker, QStringLiteral("Playing"));
}

void PlaylistModel::followRemovedRows(int first, int last)
{
    if (m_playingRow < first)
        return;
    // With row 7 playing and rows 2 to 4 removed, 7 - 3 gives 4; with row 3 playing the result is
    // -1. A playing row of -1 has already returned above.
    m_playingRow = m_playingRow > last ? m_playingRow - (last - first + 1) : -1;
    emit playingRowChanged(m_playingRow);
}
