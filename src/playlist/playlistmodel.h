#pragma once

#include "common/textgrid.h"

// The playlist: five text columns, at least one row. It is empty when the
// title of row 0 is empty. playingRow() is the row being played, -1 when the
// song does not come from the playlist; every change of it moves the
// "Playing" marker (when the new row has a title).
class PlaylistModel : public TextGridModel
{
    Q_OBJECT
public:
    enum Column { Blank = 0, Title = 1, Marker = 2, DownloadStatus = 3, Address = 4 };
    static constexpr int ColumnCount = 5;

    explicit PlaylistModel(QObject *parent = nullptr);

    QString title(int row) const { return cell(row, Title); }
    QString address(int row) const { return cell(row, Address); }
    bool isEmpty() const { return title(0).isEmpty(); }

    int playingRow() const { return m_playingRow; }
    // Any integer is accepted; assigning the value it holds does nothing.
    void setPlayingRow(int row);

signals:
    void playingRowChanged(int row);

private:
    void markPlayingRow();

    int m_playingRow = -1;
};
