/*
 * Checks how Lrc turns the lines of one lyric block into a sheet, and how that sheet is shown,
 * looked up by time and saved. Each table row is parsed once, and the sheet's timed flag, shown
 * text and line times are compared with the row. The tests after the table parse blocks of their
 * own: one asks which row is sung at a given time, the other writes sheets back out as lines to
 * save.
 */
#include "lyrics/lrctags.h"

#include <gtest/gtest.h>

namespace {

struct TagCase
{
    // Becomes part of the test's name in gtest, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    QStringList block;
    // One valid time tag is enough for true: in BadTagsStayText only the last of five lines has
    // one.
    bool timed;
    QStringList shown;
    QList<qint64> times; // per shown line, -1 when untimed
};

class LrcTags : public testing::TestWithParam<TagCase>
{
};

TEST_P(LrcTags, ShowsLinesInTimeOrderWithoutTags)
{
    const TagCase &c = GetParam();
    const Lrc::Sheet sheet = Lrc::parse(c.block);
    EXPECT_EQ(sheet.timed, c.timed);
    EXPECT_EQ(Lrc::shownLines(sheet), c.shown);
    QList<qint64> times;
    for (const Lrc::Line &line : sheet.lines)
        times.append(line.timeMs);
    EXPECT_EQ(times, c.times);
}

// The fraction is read as a decimal: [00:04.5] is 4500 and [01:02.50] is 60000 + 2500 = 62500. A
// positive offset is subtracted, but not below 0: with +500, 200 becomes 0 and 2000 becomes 1500.
// An untimed line moves with the timed line before it, so "after c" stays behind c when a is
// sorted first.
INSTANTIATE_TEST_SUITE_P(
    Blocks, LrcTags,
    testing::Values(
        TagCase{"FractionWidths",
                {"[00:01]a", "[00:02.5x]bad", "[01:02.50]b", "[00:03.250]c", "[00:04.5]d"},
                true, {"a", "[00:02.5x]bad", "c", "d", "b"}, {1000, -1, 3250, 4500, 62500}},
        // A page that breaks its lines after each "<BR>" puts a CR LF before the tags.
        TagCase{"LineBreaksAroundTheTags",
                {"Song - Singer", "\r\n[00:00.5]one", "\r\n [00:02.00]two\r\n", "\r\n[ti:x]",
                 "\r\nnote\r\n"},
                true, {"Song - Singer", "one", "two", "note"}, {-1, 500, 2000, -1}},
        TagCase{"SeveralTagsRepeatTheLine", {"[00:10.00][00:01.00]chorus", "[00:05.00]verse"},
                true, {"chorus", "verse", "chorus"}, {1000, 5000, 10000}},
        TagCase{"BadTagsStayText",
                {"[0:61]x", "[1234:00]y", "[00:01.5555]z", "[chorus]w", "[00:02]ok"}, true,
                {"[0:61]x", "[1234:00]y", "[00:01.5555]z", "[chorus]w", "ok"},
                {-1, -1, -1, -1, 2000}},
        TagCase{"HeadersHiddenAndTitleLineKept",
                {"Song - Singer", "[ti:Song]", "[ar:Singer]", "[00:00.50]one", "[00:02.00]two"},
                true, {"Song - Singer", "one", "two"}, {-1, 500, 2000}},
        TagCase{"OffsetMakesLinesComeSooner", {"[offset:+500]", "[00:00.20]a", "[00:02.00]b"},
                true, {"a", "b"}, {0, 1500}},
        TagCase{"NegativeOffsetLater", {"[offset:-250]", "[00:01.00]a"}, true, {"a"}, {1250}},
        TagCase{"UntimedLineKeepsItsPlace", {"[00:03]c", "after c", "[00:01]a"}, true,
                {"a", "c", "after c"}, {1000, 3000, -1}},
        // Without any time tag the block is shown exactly as it came, headers too.
        TagCase{"UntimedBlockAsItCame", {"Title", "[ar:Singer]", "line"}, false,
                {"Title", "[ar:Singer]", "line"}, {-1, -1, -1}}),
    [](const testing::TestParamInfo<TagCase> &info) { return std::string(info.param.name); });

TEST(LrcTags, LineAtFollowsTimeAndPassesOverUntimedLines)
{
    const Lrc::Sheet sheet =
        Lrc::parse({"Title", "[00:01]a", "note", "[00:02]b", "[00:04]c"});
    // Rows: Title, a, note, b, c.
    const QList<std::pair<qint64, int>> table = {{0, -1},   {999, -1}, {1000, 1}, {1999, 1},
                                                 {2000, 3}, {3999, 3}, {4000, 4}, {99999, 4}};
    // A line is sung from its exact start until the next timed one. Untimed rows count in the
    // numbering, so b at 2000 is row 3, and "note" at row 2 is passed over.
    for (const auto &[time, row] : table)
        EXPECT_EQ(Lrc::lineAt(sheet, time), row) << time;
    EXPECT_EQ(Lrc::lineAt(Lrc::parse({"a", "b"}), 5000), -1);
    EXPECT_EQ(Lrc::lineAt(Lrc::Sheet(), 5000), -1);
}

// Saved, a timed block stays an LRC file: headers first, one tag per line, in
// the order shown, each tag as it was written.
TEST(LrcTags, SavedLinesKeepTheirTags)
{
    const Lrc::Sheet sheet =
        Lrc::parse({"Song - Singer", "[offset:100]", "[00:05.250][00:01]x", "[00:03.00]y"});
    // The tags are written without the offset applied, so its header has to be saved with them.
    // The line x, tagged twice, becomes two lines.
    EXPECT_EQ(Lrc::savedLines(sheet),
              (QStringList{"[offset:100]", "Song - Singer", "[00:01]x", "[00:03.00]y",
                           "[00:05.250]x"}));
    EXPECT_EQ(Lrc::savedLines(Lrc::parse({"a", "[b]"})), (QStringList{"a", "[b]"}));
}

} // namespace
