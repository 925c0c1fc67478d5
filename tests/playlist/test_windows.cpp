/*
 * Drives the playlist and history windows with mouse, keyboard and menu actions, and checks the
 * effect on the rig's models, player log and dialogs. Data runs both ways: input in a window
 * changes the model, and a change in the model moves the highlight, a check mark or a column width
 * in the window. The windows work on objects owned by the rig, so the rig is declared first and
 * destroyed last. Widgets are found by object name, which makes names such as "edtadd" and
 * "BitBtn7" part of what the tests rely on.
 */
#include "playlistrig.h"

#include "playlist/historywindow.h"
#include "playlist/playlistwindow.h"
#include "widgets/textgridview.h"

#include <QBuffer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Captions of a menu's items, "-" for a separator, "[x]" after a checked item.
QStringList captions(const QMenu *menu)
{
    QStringList items;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator())
            items << QStringLiteral("-");
        else
            items << action->text() + (action->isChecked() ? QStringLiteral("[x]") : QString());
    }
    return items;
}

// The window's buttons from left to right.
QList<QPushButton *> buttonsInOrder(const QWidget *window)
{
    // findChildren follows the object tree, not the screen, hence the sort. The window must have
    // been shown before, or the layout has not yet placed the buttons.
    QList<QPushButton *> buttons = window->findChildren<QPushButton *>();
    std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) {
        // A widget's own x counts from its parent, so both buttons are mapped to the window to
        // compare them on one scale.
        return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x();
    });
    return buttons;
}

// With accessible set, the names given to screen readers are returned instead, so one expected
// list can check both.
QStringList texts(const QList<QPushButton *> &buttons, bool accessible = false)
{
    QStringList out;
    for (const QPushButton *b : buttons)
        out << (accessible ? b->accessibleName() : b->text());
    return out;
}

// The point is in viewport coordinates, so clicks must be sent to view->viewport() and not to the
// view itself.
QPoint rowCentre(TextGridView *view, int row)
{
    return view->visualRect(view->model()->index(row, 1)).center();
}

// A real double-click: press and release, then the double-click event (which
// is all QTest's mouseDClick sends to a widget).
void doubleClick(TextGridView *view, int row)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(view, row));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rowCentre(view, row));
}

// Looks an action up by object name, not caption. findChild gives null for an unknown name, so the
// name must match the window's own.
QAction *item(QWidget *window, const char *name)
{
    return window->findChild<QAction *>(QLatin1String(name));
}

} // namespace

TEST(PlaylistWindow, ControlsAndMenusInOrder)
{
    PlaylistRig rig;
    PlaylistWindow window(rig.playlist, rig.actions, rig.sequencer, rig.errors);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("点歌列表"));

    const QMenuBar *bar = window.findChild<QMenuBar *>();
    ASSERT_NE(bar, nullptr);
    QStringList menus;
    for (const QAction *action : bar->actions())
        menus << action->text();
    EXPECT_EQ(menus, (QStringList{"文件", "清单", "控制"}));
    const QList<QAction *> tops = bar->actions();
    EXPECT_EQ(captions(tops[0]->menu()),
              (QStringList{"打开点歌单", "保存点歌单", "-", "打开音乐文件"}));
    EXPECT_EQ(captions(tops[1]->menu()),
              (QStringList{"删除当前点歌单", "恢复上一个点歌列表", "清除歌曲的记忆地址", "-",
                           "只显示点播到的歌曲", "批量下载点到的歌曲"}));
    EXPECT_EQ(captions(tops[2]->menu()), (QStringList{"顺序播放", "-", "列表循环播放[x]"}));
    EXPECT_EQ(captions(window.findChild<QMenu *>("PopupMenu")),
              QStringList{"新搜索选中歌曲"});

    const QList<QPushButton *> buttons = buttonsInOrder(&window);
    const QStringList expected = {"添加", "修改", "删除", "删除地址", "顺序播放"};
    EXPECT_EQ(texts(buttons), expected);
    EXPECT_EQ(texts(buttons, true), expected);
    auto *edit = window.findChild<QLineEdit *>("edtadd");
    // ASSERT ends the test here, since the lines below use the pointer.
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("请输入歌名"));
    EXPECT_LT(edit->x(), buttons.first()->x());
    EXPECT_GT(edit->y(), window.gridView()->y());
    EXPECT_EQ(window.gridView()->accessibleName(), QStringLiteral("点歌列表"));
    EXPECT_EQ(window.gridView()->verticalHeader()->defaultSectionSize(), 17);
    EXPECT_EQ(window.gridView()->columnWidth(1), 157);
    // A double-click plays the row, so it must not open a cell editor as well.
    EXPECT_EQ(window.gridView()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// Enter adds and empties the box; a click shows the row's title; a
// double-click plays the row; "删除" moves the highlight off a vanished row.
TEST(PlaylistWindow, EditingAndPlayingFromTheWindow)
{
    PlaylistRig rig;
    PlaylistWindow window(rig.playlist, rig.actions, rig.sequencer, rig.errors);
    window.show();
    auto *edit = window.findChild<QLineEdit *>("edtadd");
    TextGridView *grid = window.gridView();

    // The third title is empty: it adds no row and brings the single message checked below.
    for (const QString &title : {QStringLiteral("A"), QStringLiteral("B"), QString()}) {
        edit->setText(title);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(edit->text(), QString());
    }
    EXPECT_EQ(rig.list(), (QStringList{"A", "B"}));
    EXPECT_EQ(rig.dialogs.messages, QStringList{"歌名栏不能为空"});

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowCentre(grid, 1));
    EXPECT_EQ(rig.playlist.selectedRow(), 1);
    EXPECT_EQ(edit->text(), QStringLiteral("B"));

    doubleClick(grid, 1);
    EXPECT_EQ(rig.playlist.playingRow(), 1);
    EXPECT_EQ(rig.searches, QStringList{"B"});

    // This button deletes the selected row 1. Row 0 takes over the highlight and its title goes
    // into the edit box.
    window.findChild<QPushButton *>("BitBtn7")->click();
    EXPECT_EQ(rig.list(), QStringList{"A"});
    EXPECT_EQ(rig.playlist.selectedRow(), 0);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(edit->text(), QStringLiteral("A"));

    // The model moving its current row moves the highlight.
    rig.setList({"A", "B", "C"});
    rig.playlist.setCurrentRow(2);
    EXPECT_EQ(grid->currentIndex().row(), 2);
    // With row 0 gone, C moves from row 2 to row 1 and the highlight goes with it.
    rig.playlist.removeRowAt(0);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(rig.playlist.selectedRow(), 1);

    // A file that changes the column count resets the view, which keeps the
    // highlight and takes the file's widths.
    QBuffer file;
    // The data is set before open(), because QBuffer ignores setData while it is open. From this
    // text the checks below find 7 columns, width 99 for column 1 and "D" in row 3.
    file.setData("7,4\r\ncw 1,99\r\n1,3,D\r\n");
    file.open(QIODevice::ReadOnly);
    GridFile::read(rig.playlist, &file);
    EXPECT_EQ(grid->model()->columnCount(), 7);
    EXPECT_EQ(grid->columnWidth(1), 99);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowCentre(grid, 3));
    EXPECT_EQ(edit->text(), QStringLiteral("D"));
}

TEST(PlaylistWindow, MenuItemsRunTheirOperations)
{
    PlaylistRig rig;
    PlaylistWindow window(rig.playlist, rig.actions, rig.sequencer, rig.errors);
    rig.setList({"A|a", "B"});

    item(&window, "milistloop")->trigger();
    EXPECT_FALSE(rig.playlist.listLoop());
    // The other direction: the trigger above changed the model, and now the model has to set the
    // item's check mark.
    rig.playlist.setListLoop(true);
    EXPECT_TRUE(item(&window, "milistloop")->isChecked());

    window.batchDownloadAction()->trigger(); // nothing yet
    // Keeps the rows that have an address, so "B" goes and the next item has only "a" to play.
    item(&window, "N15")->trigger();
    EXPECT_EQ(rig.list(), QStringList{"A|a"});
    item(&window, "N9")->trigger();
    EXPECT_EQ(rig.player.calls, (QStringList{"close", "url=a"}));

    // A failure goes to the error sink.
    rig.player.available = false;
    // The list is emptied down to one blank row even though the player fails, and the failure is
    // reported once.
    item(&window, "midel")->trigger();
    EXPECT_EQ(rig.reported, QStringList{"播放器不可用"});
    EXPECT_EQ(rig.list(), QStringList{""});
}

TEST(PlaylistWindow, DocksBelowTheMainWindowOnEveryShow)
{
    QWidget main;
    main.setGeometry(100, 50, 420, 300);
    main.show();
    PlaylistRig rig;
    PlaylistWindow window(rig.playlist, rig.actions, rig.sequencer, rig.errors, &main);
    // Reads the main window's frame at each call, so the same check holds after the main window
    // has moved.
    const auto expectDocked = [&] {
        const QRect frame = main.frameGeometry();
        // top + height is used because QRect::bottom() is one less: a frame 300 high from 50 has
        // bottom() 349, but the window starts at 350.
        EXPECT_EQ(window.frameGeometry().topLeft(),
                  QPoint(frame.left(), frame.top() + frame.height()));
        EXPECT_EQ(window.width(), main.width());
    };
    window.show();
    expectDocked();
    const int menuHeight = window.findChild<QMenuBar *>()->sizeHint().height();
    // The menu bar's height depends on style and font, so it is measured: a hint of 22 would give
    // 199.
    EXPECT_EQ(window.height(), menuHeight + 177);

    window.hide();
    // Moved and resized while the playlist window is hidden, so a position worked out only once
    // would now be wrong.
    main.setGeometry(30, 20, 380, 260);
    rig.actions.showWindow(); // as the importers ask for it
    EXPECT_TRUE(window.isVisible());
    expectDocked();
}

TEST(HistoryWindow, LayoutAndCommands)
{
    PlaylistRig rig;
    HistoryWindow window(rig.history, rig.historyActions, rig.errors);
    // New entries go on top: "two" ends in row 0 and "one" in row 1, which the double-click and
    // the import below depend on.
    rig.historyActions.addHistoryEntry("one", "http://h/one.mp3");
    rig.historyActions.addHistoryEntry("two", "http://h/two.mp3");
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("历史记录（双击歌曲可播放）"));
    EXPECT_EQ(window.size(), QSize(363, 340));

    const QList<QPushButton *> buttons = buttonsInOrder(&window);
    const QStringList expected = {"导入点歌列表循环播放", "清空历史记录"};
    EXPECT_EQ(texts(buttons), expected);
    EXPECT_EQ(texts(buttons, true), expected);
    EXPECT_EQ(buttons[0]->width(), 265);
    EXPECT_EQ(buttons[1]->width(), 89);
    EXPECT_TRUE(buttons[0]->isEnabled() && buttons[1]->isEnabled());
    TextGridView *grid = window.gridView();
    EXPECT_GT(grid->y(), buttons[0]->y());
    EXPECT_EQ(grid->accessibleName(), QStringLiteral("历史记录"));
    EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), 21);
    EXPECT_EQ(grid->columnWidth(0), 178);

    // The user may resize the columns; the width goes into the model.
    EXPECT_EQ(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    // Resizing the section in code raises the same header signal as dragging its edge, so this
    // stands for the user's hand.
    grid->horizontalHeader()->resizeSection(0, 200);
    EXPECT_EQ(rig.history.columnWidth(0), 200);

    doubleClick(grid, 1);
    // Playing from the history sends the address alone, with no close before it.
    EXPECT_EQ(rig.player.calls, QStringList{"url=http://h/one.mp3"});

    buttons[0]->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(rig.list(), (QStringList{"two|http://h/two.mp3", "one|http://h/one.mp3"}));
    // The log still holds the double-click's entry, so only the last call is compared: the import
    // starts its first row, "two".
    EXPECT_EQ(rig.player.calls.last(), QStringLiteral("url=http://h/two.mp3"));

    buttons[1]->click();
    // Clearing leaves one blank row, not zero rows.
    EXPECT_EQ(rig.history.rows(), 1);
    EXPECT_EQ(rig.history.requestText(0), QString());
}
