#include "app/homepages.h"
#include "widgets/windowutil.h"

#include <gtest/gtest.h>

namespace {

// A frame is moved the least that puts it inside the area; one larger than the
// area keeps its top-left corner (its title bar) inside.
TEST(Placement, FramesAreKeptInsideTheArea)
{
    const QRect area(0, 0, 1366, 738);
    const struct
    {
        QRect frame;
        QPoint expected;
    } cases[] = {
        {{100, 100, 400, 300}, {100, 100}},   // inside: unchanged
        {{100, -150, 417, 420}, {100, 0}},    // above the top
        {{-30, 200, 417, 420}, {0, 200}},     // left of the left edge
        {{1200, 600, 387, 200}, {979, 538}},  // past the bottom-right corner
        {{50, 50, 1500, 900}, {0, 0}},        // larger than the area
    };
    for (const auto &c : cases)
        EXPECT_EQ(WindowUtil::placeInside(c.frame, area), c.expected) << c.frame.x();
}

// Build-time addresses on the local site follow the site set in tvl.ini;
// others stay as they are.
TEST(HomePages, LocalSiteAddressesFollowTheSetSite)
{
    const QString local = QStringLiteral("127.0.0.1:8631");
    const struct
    {
        const char *address;
        const char *site;
        const char *expected;
    } cases[] = {
        {"http://127.0.0.1:8631/", "192.168.1.5:9000", "http://192.168.1.5:9000/"},
        {"http://127.0.0.1:8631/guestbook", "music.lan", "http://music.lan/guestbook"},
        {"http://127.0.0.1:8631", "music.lan:81", "http://music.lan:81"},
        {"http://127.0.0.1:8631/", "127.0.0.1:8631", "http://127.0.0.1:8631/"},
        {"http://127.0.0.1:86310/", "music.lan", "http://127.0.0.1:86310/"},
        {"http://example.org/home", "music.lan", "http://example.org/home"},
        {"http://127.0.0.1:8631/", "", "http://127.0.0.1:8631/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HomePages::followSite(QString::fromUtf8(c.address), local,
                                        QString::fromUtf8(c.site)),
                  QString::fromUtf8(c.expected))
            << c.address << " " << c.site;
}

} // namespace
