// The charts against Tunvale's own site on the loopback, with the real page
// loader; the other back ends are fakes.

#include "browsesite.h"

#include "app/application.h"
#include "browse/chartactions.h"
#include "browse/chartwindow.h"
#include "core/text.h"
#include "fakes/fakehostlookup.h"
#include "fakes/fakepageloader.h"
#include "fakes/fakeplayer.h"
#include "fakes/fakeshellopener.h"
#include "fakes/fakeuserdialogs.h"
#include "hosted/httppageloader.h"
#include "playlist/playlistwindow.h"
#include "support/loopbackserver.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

// Every chart category loads from the site and fills the grid (paired charts
// with their singers); the button then puts the titles into the playlist and
// shows it.
TEST(ChartSite, EveryChartLoadsAndTheButtonImportsIt)
{
    // The chart window is hidden and the playlist window shown later in the test; with this off,
    // no window closing in between can end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    BrowseSite site;
    ASSERT_TRUE(site.start());
    QTemporaryDir folder;
    // The slash belongs to dir because file names are appended to it directly.
    const QString dir = folder.path() + QLatin1Char('/');
    QFile ini(dir + "tvl.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The file is GBK text and must be written and closed before the Application is built on the
    // same folder, so that the loopback site's address is on disk by then.
    ini.write(Text::toGbk(QStringLiteral("[站点]\r\n排行站点=%1\r\n").arg(site.host())));
    ini.close();

    Application::Backends backends;
    backends.player = std::make_unique<FakePlayer>();
    backends.searchLoader = std::make_unique<FakePageLoader>();
    backends.lyricLoader = std::make_unique<FakePageLoader>();
    backends.chartLoader = std::make_unique<HttpPageLoader>();
    backends.lookup = std::make_unique<FakeHostLookup>();
    backends.shell = std::make_unique<FakeShellOpener>();
    backends.dialogs = std::make_unique<FakeUserDialogs>();
    Application app(dir, dir + "tunvale", std::move(backends));
    ChartActions &chart = app.chartActions();

    const auto entries = BrowseSite::chartEntries();
    for (const char *caption : {"最新流行", "怀旧经典", "民歌时尚", "校园民谣", "摇滚前线",
                                "影视金曲"}) {
        app.commands().run(CommandMap::Chart, QString::fromUtf8(caption));
        // The ready caption is the sign that a load is complete. From the second category on it
        // was already showing before the command, so the wait relies on the command replacing it
        // before returning.
        ASSERT_TRUE(waitUntil([&] {
            return chart.buttonCaption() == ChartActions::readyCaption();
        })) << caption;
        const TextGridModel &grid = chart.grid();
        // Row 0 holds no entry: n entries give n + 1 rows, and entry i sits in row i + 1. This is
        // an ASSERT because the cells are read by index next.
        ASSERT_EQ(grid.rows(), entries.size() + 1) << caption;
        for (int i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(grid.cell(i + 1, 0), entries.at(i).first.toLower()) << caption;
            // An unpaired chart must leave the singer column empty; a null QString compares equal
            // to an empty one.
            EXPECT_EQ(grid.cell(i + 1, 1),
                      chart.linksPaired() ? entries.at(i).second.toLower() : QString())
                << caption;
        }
    }
    // The import takes what the last category of the loop left in the grid.
    app.chartWindow().button()->click();
    EXPECT_TRUE(app.playlistWindow().isVisible());
    EXPECT_FALSE(app.chartWindow().isVisible());
    // The playlist has no extra first row, so entry i is at row i here, not i + 1.
    ASSERT_EQ(app.playlist().rows(), entries.size());
    for (int i = 0; i < entries.size(); ++i)
        EXPECT_EQ(app.playlist().title(i), entries.at(i).first.toLower());
}
