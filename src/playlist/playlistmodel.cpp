#include "playlist/playlistmodel.h"

PlaylistModel::PlaylistModel(QObject *parent) : TextGridModel(1, ColumnCount, parent)
{
    const int widths[ColumnCount] = {21, 157, 42, 100, 27};
    for (int c = 0; c < ColumnCount; ++c)
        setColumnWidth(c, widths[c]);
}

void PlaylistModel::setPlayingRow(int row)
{
    if (row == m_playingRow)
        return;
    m_playingRow = row;
    markPlayingRow();
    emit playingRowChanged(row);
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
