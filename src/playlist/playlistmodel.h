#pragma once

#include "core/textgrid.h"

// The playlist: five text columns (never fewer, whatever a file says), at
// least one row. It is empty when the title of row 0 is empty. playingRow() is
// the row being played, -1 when the song does not come from the playlist;
// every assignment that changes it moves the "Playing" marker (when the new
// row has a title).
// playingRow() keeps naming the same song when rows go, whichever operation
// removes them: rows removed above it move it up with its song, and removing
// the playing row itself sets it to -1, so that the address of the song that
// plays is never written into another row. Such a move is no assignment: the
// marker has moved with its row and the download statuses stay.
// The selected row is the row the grid last reported as its current row; the
// current row starts at 0 and moves to the last row when rows are removed from
// under it. Operations act on the selected row only, whatever rows a view marks.
class PlaylistModel : public TextGridModel
{
    Q_OBJECT
public:
    enum Column { Blank = 0, Title = 1, Marker = 2, DownloadStatus = 3, Address = 4 };
    static constexpr int ColumnCount = 5;

    explicit PlaylistModel(QObject *parent = nullptr);

    QString title(int row) const { return cell(row, Title); }
    QString address(int row) const { return cell(row, Address); }
    // Writing outside the grid does nothing.
    void setTitle(int row, const QString &text) { setCell(row, Title, text); }
    void setAddress(int row, const QString &text) { setCell(row, Address, text); }
    void appendRow() { insertRowAt(rows()); }
    bool isEmpty() const { return title(0).isEmpty(); }

    int playingRow() const { return m_playingRow; }
    // Any integer is accepted; assigning the value it holds does nothing.
    void setPlayingRow(int row);

    // Empties the marker column: a list read from a file shows no "Playing"
    // while nothing of it plays (the file may hold the marker of a past run).
    void clearMarker();

    int selectedRow() const { return m_selectedRow; }

    // "列表循环播放": past the last row, play starts again at row 0. On at start.
    bool listLoop() const { return m_listLoop; }
    void setListLoop(bool on);

signals:
    // The value changed, by an assignment or because rows were removed.
    void playingRowChanged(int row);
    // The grid's current row changed; a window shows that row's title for editing.
    void selectedRowChanged(int row);
    void listLoopChanged(bool on);

private:
    void markPlayingRow();
    void followRemovedRows(int first, int last);

    int m_playingRow = -1;
    int m_selectedRow = 0;
    bool m_listLoop = true;
};
