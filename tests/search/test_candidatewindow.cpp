#include "search/candidatelist.h"
#include "search/candidatewindow.h"
#include "widgets/textgridview.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QAbstractItemModelTester>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QPoint cellCentre(QTableView *grid, int row, int column)
{
    return grid->visualRect(grid->model()->index(row, column)).center();
}

} // namespace

TEST(CandidateWindow, ClickShowsTheAddressAndDoubleClickPlaysTheRow)
{
    CandidateList list;
    list.setRows(3);
    list.setCell(1, CandidateList::Title, "one");
    list.setCell(1, CandidateList::Address, "http://h/1.mp3");
    list.setCell(2, CandidateList::Title, "two");
    list.setCell(2, CandidateList::Address, "http://h/2.mp3");
    CandidateWindow window(list);
    int played = -1;
    int imports = 0;
    QObject::connect(&window, &CandidateWindow::playWanted, [&](int row) { played = row; });
    QObject::connect(&window, &CandidateWindow::importWanted, [&] { ++imports; });
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("歌曲地址(双击播放)"));
    EXPECT_EQ(window.size(), QSize(CandidateWindow::Width, 395));

    QWidget *viewport = window.grid()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(window.grid(), 2, 0));
    EXPECT_EQ(window.addressEdit()->text(), "http://h/2.mp3");
    // A real double-click: press and release, then the double-click event.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(window.grid(), 1, 1));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, cellCentre(window.grid(), 1, 1));
    EXPECT_EQ(played, 1);

    window.importButton()->click();
    EXPECT_EQ(imports, 1);
}

// The address switch moves the highlight; past the end nothing is highlighted.
TEST(CandidateWindow, HighlightFollowsTheCurrentCandidate)
{
    CandidateList list;
    list.setRows(3);
    CandidateWindow window(list);
    window.show();
    list.setCurrentRow(2);
    EXPECT_TRUE(window.grid()->selectionModel()->isRowSelected(2, {}));
    list.setCurrentRow(3);
    EXPECT_FALSE(window.grid()->selectionModel()->hasSelection());
    EXPECT_FALSE(list.flags(list.index(0, 0)) & Qt::ItemIsSelectable);
    // The header row is never highlighted, not even as the current row.
    list.setCurrentRow(0);
    EXPECT_FALSE(window.grid()->selectionModel()->hasSelection());
}

// The status column: "状态" above it in the header row, whatever empties the
// cells; the title and address columns stay where every reader expects them.
TEST(CandidateList, StatusColumnBesideTitleAndAddress)
{
    CandidateList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(list.columns(), 4);
    EXPECT_EQ(CandidateList::Title, 0);
    EXPECT_EQ(CandidateList::Address, 1);
    const auto header = [&] { return list.data(list.index(0, CandidateList::Status), Qt::DisplayRole).toString(); };
    EXPECT_EQ(header(), QStringLiteral("状态"));
    EXPECT_EQ(list.data(list.index(0, CandidateList::Source), Qt::DisplayRole).toString(),
              QStringLiteral("来源"));
    list.setRows(4);
    list.setCell(1, CandidateList::Title, "one");
    list.setCell(1, CandidateList::Address, "http://h/1.mp3");
    list.setStatus(0, "x"); // the header row is not a candidate
    list.setStatus(9, "x");
    EXPECT_EQ(list.cell(0, CandidateList::Status), QString());
    EXPECT_EQ(list.rows(), 4);
    list.setStatus(1, CandidateList::hostNotFoundText());
    EXPECT_EQ(list.data(list.index(1, CandidateList::Status), Qt::DisplayRole).toString(), "主机不存在");
    EXPECT_EQ(list.rowTexts(1).mid(0, 2), QStringList({"one", "http://h/1.mp3"}));

    list.markPlaying(2);
    list.markPlaying(3);
    EXPECT_EQ(list.status(2), QStringLiteral("已播放"));
    EXPECT_EQ(list.status(3), CandidateList::playingText());
    // A failure written on the row that plays ends its mark: nothing is left
    // for the next end of playing to mark as played.
    list.setStatus(3, CandidateList::bufferTimeoutText());
    list.endPlaying();
    EXPECT_EQ(list.status(3), CandidateList::bufferTimeoutText());
    EXPECT_EQ(list.status(2), QStringLiteral("已播放"));

    list.clearCells();
    EXPECT_EQ(header(), QStringLiteral("状态"));
    EXPECT_EQ(list.status(1), QString());
    list.reset();
    EXPECT_EQ(list.rows(), 2);
    EXPECT_EQ(header(), QStringLiteral("状态"));
}

// All four columns fit beside the vertical scroll bar, at their set widths.
TEST(CandidateWindow, FourColumnsFitTheWindow)
{
    CandidateList list;
    list.setRows(60); // enough rows for the scroll bar
    list.setStatus(1, CandidateList::playFailedText(QStringLiteral("HTTP 404 文件不存在")));
    CandidateWindow window(list);
    window.show();
    TextGridView *grid = window.grid();
    EXPECT_EQ(grid->columnWidth(CandidateList::Title), 131);
    EXPECT_EQ(grid->columnWidth(CandidateList::Address), 259);
    const int used = grid->columnViewportPosition(CandidateList::Source)
        + grid->columnWidth(CandidateList::Source);
    EXPECT_LE(used, grid->viewport()->width());
    EXPECT_TRUE(grid->verticalScrollBar()->isVisible());
    EXPECT_EQ(window.importButton()->geometry().bottom(), 362 + 25 - 1);
}
