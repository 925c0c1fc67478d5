#include "playlist/gridfile.h"
#include "playlist/historymodel.h"
#include "playlist/playlistmodel.h"
#include "qtprint.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Collects the tester's complaints, which it reports as warnings.
QStringList g_complaints;
void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_complaints << message;
}

QString markers(const PlaylistModel &playlist)
{
    QStringList cells;
    for (int r = 0; r < playlist.rows(); ++r) {
        const QString marker = playlist.cell(r, PlaylistModel::Marker);
        const QString status = playlist.cell(r, PlaylistModel::DownloadStatus);
        cells << (marker.isEmpty() ? QStringLiteral("-") : marker)
                     + (status.isEmpty() ? QString() : QLatin1Char('/') + status);
    }
    return cells.join(QLatin1Char(' '));
}

} // namespace

// The models stay consistent through every kind of change they make.
TEST(PlaylistModel, PassesTheItemModelTester)
{
    g_complaints.clear();
    const auto previous = qInstallMessageHandler(collect);
    {
        PlaylistModel playlist;
        HistoryModel history;
        QAbstractItemModelTester playlistTester(
            &playlist, QAbstractItemModelTester::FailureReportingMode::Warning);
        QAbstractItemModelTester historyTester(
            &history, QAbstractItemModelTester::FailureReportingMode::Warning);
        playlist.setRows(4);
        playlist.setTitle(2, QStringLiteral("A"));
        playlist.setPlayingRow(2);
        playlist.removeRowAt(0);
        playlist.appendRow();
        playlist.appendRow();
        playlist.removeRowRange(1, 2);
        playlist.clearCells();
        QBuffer buffer;
        buffer.setData("3,2\r\n1,1,x\r\n");
        buffer.open(QIODevice::ReadOnly);
        GridFile::read(playlist, &buffer);
        playlist.setRows(1);
        history.insertRowAt(0);
        history.setCell(0, 1, QStringLiteral("u"));
        history.setRows(1);
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_complaints, QStringList());
}

TEST(PlaylistModel, StartsAsDesigned)
{
    PlaylistModel playlist;
    EXPECT_EQ(playlist.rows(), 1);
    EXPECT_EQ(playlist.columns(), 5);
    EXPECT_TRUE(playlist.isEmpty());
    EXPECT_EQ(playlist.playingRow(), -1);
    EXPECT_EQ(playlist.selectedRow(), 0);
    EXPECT_TRUE(playlist.listLoop());
    HistoryModel history;
    EXPECT_EQ(history.columns(), 2);
    EXPECT_EQ(history.columnWidth(0), 178);
    EXPECT_EQ(history.columnWidth(1), 292);
}

// The marker moves only to a row with a title; -1 leaves it; moving it wipes
// every download status.
TEST(PlaylistModel, MarkerRules)
{
    PlaylistModel playlist;
    playlist.setRows(3);
    playlist.setTitle(0, QStringLiteral("A"));
    playlist.setTitle(1, QStringLiteral("B"));
    playlist.setCell(1, PlaylistModel::DownloadStatus, QStringLiteral("已下载"));
    QSignalSpy changes(&playlist, &PlaylistModel::playingRowChanged);

    const struct {
        int row;
        const char *markers; // rows 0 (A), 1 (B), 2 (no title)
    } steps[] = {
        {1, "- Playing -"}, // B is marked and its download status erased
        {-1, "- Playing -"}, // -1 leaves the marker where it was
        {2, "- Playing -"}, // row 2 has no title
        {0, "Playing - -"},
        {7, "Playing - -"}, // past the end: no title there
    };
    for (const auto &step : steps) {
        playlist.setPlayingRow(step.row);
        EXPECT_EQ(markers(playlist), QString::fromLatin1(step.markers)) << step.row;
        EXPECT_EQ(playlist.playingRow(), step.row);
    }
    EXPECT_EQ(changes.count(), 5);
    playlist.setPlayingRow(7); // the value it holds: nothing happens
    EXPECT_EQ(changes.count(), 5);
}

// playingRow names the same song after rows go, whichever way they go: rows
// above move it up, removing the playing row sets -1, rows below leave it. A
// move is no assignment: markers and download statuses stay where they are.
TEST(PlaylistModel, PlayingRowFollowsRemovedRows)
{
    using Op = std::function<void(PlaylistModel &)>;
    const struct {
        const char *name;
        int playing;
        Op remove;
        int playingAfter;
    } cases[] = {
        {"one row above", 3, [](PlaylistModel &p) { p.removeRowAt(1); }, 2},
        {"a range above", 3, [](PlaylistModel &p) { p.removeRowRange(0, 3); }, 0},
        {"the playing row", 3, [](PlaylistModel &p) { p.removeRowAt(3); }, -1},
        {"a range over it", 3, [](PlaylistModel &p) { p.removeRowRange(2, 2); }, -1},
        {"rows below", 1, [](PlaylistModel &p) { p.removeRowRange(2, 3); }, 1},
        {"cut from the end under it", 3, [](PlaylistModel &p) { p.setRows(2); }, -1},
        {"past the end, rows above", 9, [](PlaylistModel &p) { p.removeRowAt(0); }, 8},
        {"not playing", -1, [](PlaylistModel &p) { p.removeRowAt(0); }, -1},
    };
    for (const auto &c : cases) {
        PlaylistModel playlist;
        playlist.setRows(5);
        for (int r = 0; r < 5; ++r)
            playlist.setTitle(r, QString(QLatin1Char('A' + r)));
        playlist.setPlayingRow(c.playing);
        playlist.setCell(4, PlaylistModel::DownloadStatus, QStringLiteral("已下载"));
        const QString song = playlist.title(c.playing);
        // Every row as "title:marker", which must survive the removal as it is.
        const auto rowsWithMarkers = [&playlist] {
            QStringList rows;
            const QStringList cells = markers(playlist).split(QLatin1Char(' '));
            for (int r = 0; r < playlist.rows(); ++r)
                rows << playlist.title(r) + QLatin1Char(':') + cells[r];
            return rows;
        };
        const QStringList before = rowsWithMarkers();
        QSignalSpy changes(&playlist, &PlaylistModel::playingRowChanged);

        c.remove(playlist);
        EXPECT_EQ(playlist.playingRow(), c.playingAfter) << c.name;
        EXPECT_EQ(changes.count(), c.playing == c.playingAfter ? 0 : 1) << c.name;
        if (c.playingAfter >= 0) {
            EXPECT_EQ(playlist.title(c.playingAfter), song) << c.name;
        }
        for (const QString &row : rowsWithMarkers())
            EXPECT_TRUE(before.contains(row)) << c.name << ": " << row.toStdString();
    }
}

// The selected row follows the current row, which moves to the last row when
// rows are removed from under it and keeps its number otherwise.
TEST(PlaylistModel, SelectedRowFollowsCurrentRow)
{
    PlaylistModel playlist;
    playlist.setRows(4);
    QSignalSpy selected(&playlist, &PlaylistModel::selectedRowChanged);
    playlist.setCurrentRow(3);
    EXPECT_EQ(playlist.selectedRow(), 3);
    playlist.removeRowAt(0);
    EXPECT_EQ(playlist.selectedRow(), 2);
    playlist.setCurrentRow(1);
    playlist.removeRowAt(0);
    EXPECT_EQ(playlist.selectedRow(), 1);
    playlist.setRows(1);
    EXPECT_EQ(playlist.selectedRow(), 0);
    EXPECT_EQ(selected.count(), 4);
    EXPECT_EQ(selected.last().at(0).toInt(), 0);
}

TEST(PlaylistModel, ListLoopSwitches)
{
    PlaylistModel playlist;
    QSignalSpy spy(&playlist, &PlaylistModel::listLoopChanged);
    playlist.setListLoop(false);
    playlist.setListLoop(false);
    EXPECT_FALSE(playlist.listLoop());
    EXPECT_EQ(spy.count(), 1);
}
