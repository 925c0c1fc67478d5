#include "playlist/playlistmodel.h"
#include "support/showntext.h"
#include "widgets/textgridview.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

// A cell too narrow for its text (the 27-pixel address column) shows the whole
// text on hover, markup and all as plain characters; a cell that shows its
// text in full shows no tooltip.
TEST(GridTooltips, CutCellsShowTheirWholeText)
{
    PlaylistModel playlist;
    const QString address =
        QStringLiteral("http://127.0.0.1:8631/media/<b>晨光</b>&amp;<img src=x>小调.mp3");
    playlist.setTitle(0, QStringLiteral("晨"));
    playlist.setAddress(0, address);
    TextGridView view(&playlist);
    view.resize(400, 200);
    view.show();
    QApplication::processEvents();
    const auto hover = [&](int column) {
        const QPoint at = view.visualRect(playlist.index(0, column)).center();
        QHelpEvent event(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &event);
        return QToolTip::isVisible() ? shownToolTip(QToolTip::text()) : QString();
    };
    EXPECT_EQ(hover(PlaylistModel::Title), QString());
    EXPECT_EQ(hover(PlaylistModel::Address), address);
}

} // namespace
