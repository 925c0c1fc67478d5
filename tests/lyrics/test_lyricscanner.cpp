/*
 * Checks extractNext, which takes the next lyric block out of a page's bytes and shortens that
 * same buffer, so that repeated calls walk through the page. Each table row makes one call on a
 * copy of its page and compares the found flag, the lines and the bytes left. A separate test
 * makes three calls on one buffer, to check that what one call leaves is good input for the next.
 */
#include "lyrics/lyricscanner.h"

#include <gtest/gtest.h>

#include <QList>

using LyricScanner::extractNext;

namespace {

struct Case
{
    const char *name;
    QByteArray page;
    // True once a complete start tag is met, even if no line follows it
    // (EndsRightAfterTheStartTag), so an empty list of lines does not mean that there was no
    // block.
    bool found;
    QList<QByteArray> lines;
    QByteArray left; // what the page text is afterwards
};

class Scanner : public testing::TestWithParam<Case>
{
};

TEST_P(Scanner, ExtractsOneBlock)
{
    const Case &c = GetParam();
    // extractNext cuts the block out of its argument, and the parameter is const, hence the copy.
    QByteArray text = c.page;
    const LyricScanner::Extraction got = extractNext(text);
    EXPECT_EQ(got.found, c.found);
    EXPECT_EQ(got.lines, c.lines);
    EXPECT_EQ(text, c.left);
}

const QByteArray Gbk = QByteArray("\xb3\xbf\xb9\xe2"); // 晨光

// At an end marker the text is cut just after the marker's '<', so ThreeItems leaves "/P>rest". A
// page without a block stays as it was, while one that ends inside a block is used up completely.
INSTANTIATE_TEST_SUITE_P(
    Pages, Scanner,
    testing::Values(
        Case{"ThreeItems",
             "<P><FONT size=+1>Title</FONT><BR>first<BR>second<BR></P>rest",
             true, {"Title", "first", "second"}, "/P>rest"},
        Case{"TwoBreaksInARowGiveNoEmptyItem",
             "<FONT size=+1>T<BR>one<BR><BR>two<BR></P>", true, {"T", "one", "two"}, "/P>"},
        // The line before "<BR><BR></P>" is the block's last one, whichever marker.
        Case{"BreakThenBreakEnd", "<FONT size=+1>T<BR>a<BR><BR></P>x", true, {"T", "a"},
             "BR></P>x"},
        Case{"BreakThenTwoBreaksEnd", "<FONT size=+1>T<BR>a<BR><BR><BR></P>x", true,
             {"T", "a"}, "BR><BR></P>x"},
        Case{"FontThenBreakGivesEmptyFirstItem", "<FONT size=+1><BR>a<BR></P>", true,
             {"", "a"}, "/P>"},
        Case{"LowerCaseBreakJoinsTheLine", "<FONT size=+1>T<BR>left<br>right<BR></P>", true,
             {"T", "leftright"}, "/P>"},
        Case{"EntitiesAndLineBreaksStay", "<FONT size=+1>R &amp; R\r\nx<BR></P>", true,
             {"R &amp; R\r\nx"}, "/P>"},
        Case{"DoubleByteTextCopied", "<FONT size=+1>" + Gbk + "<BR></P>", true, {Gbk}, "/P>"},
        Case{"NoBlock", "<P>nothing here<BR></P>", false, {}, "<P>nothing here<BR></P>"},
        Case{"LowerCaseMarkerIsNoBlock", "<font size=+1>T<BR></P>", false, {},
             "<font size=+1>T<BR></P>"},
        Case{"EmptyPage", "", false, {}, ""},
        // Where the text ends inside the block: the lines so far, the page used up.
        Case{"EndsInsideATag", "<FONT size=+1>T<BR>ab<I", true, {"T", "ab"}, ""},
        Case{"EndsInsideTheStartTag", "<FONT size=+1", false, {}, "<FONT size=+1"},
        Case{"EndsRightAfterTheStartTag", "<FONT size=+1>", true, {}, ""},
        Case{"EndsBeforeABreak", "<FONT size=+1>T<BR>half", true, {"T", "half"}, ""},
        Case{"EndsBeforeAnEndMarker", "<FONT size=+1>T<BR>a<BR>", true, {"T", "a"}, ""},
        Case{"EndsInsideAnEndMarker", "<FONT size=+1>T<BR>a<BR></P", true, {"T", "a"}, ""},
        Case{"EndsAfterATagBeforeItsBreak", "<FONT size=+1>T<BR>a<BR><B>", true, {"T", "a"},
             ""}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// A page with two blocks: the first, then the second, then no more, with what
// is left of the page kept as it was.
TEST(Scanner, TwoBlocksThenNone)
{
    QByteArray text = "<P><FONT size=+1>A</FONT><BR>a1<BR></P>\r\n"
                      "<P><FONT size=+1>B</FONT><BR>b1<BR>b2<BR></P>\r\n<P>end</P>";
    // Leaves the rest of the first end marker, "/P>", at the front; the next call passes over it
    // when it looks for a start tag.
    auto first = extractNext(text);
    EXPECT_EQ(first.lines, (QList<QByteArray>{"A", "a1"}));
    auto second = extractNext(text);
    EXPECT_EQ(second.lines, (QList<QByteArray>{"B", "b1", "b2"}));
    // Kept aside to show that the third call, which finds nothing, changes no byte of the text.
    const QByteArray left = text;
    EXPECT_EQ(left, "/P>\r\n<P>end</P>");
    auto third = extractNext(text);
    EXPECT_FALSE(third.found);
    EXPECT_EQ(text, left);
}

} // namespace
