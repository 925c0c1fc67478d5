#include "search/candidatelist.h"
#include "search/candidatewindow.h"
#include "widgets/textgridview.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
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
    EXPECT_EQ(window.size(), QSize(417, 395));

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
