#include "browse/chartparser.h"

#include "core/text.h"

#include <gtest/gtest.h>

using ChartParser::Row;

namespace ChartParser {
void PrintTo(const Row &row, std::ostream *os)
{
    *os << '{' << row.title.toStdString() << ", " << row.singer.toStdString() << '}';
}
} // namespace ChartParser

namespace {

QByteArray gbk(const char *utf8)
{
    return Text::toGbk(QString::fromUtf8(utf8));
}

QByteArray link(const QByteArray &word)
{
    return "<A href=\"/zsmp3?word=" + word + "\">x</A>";
}

} // namespace

// The Part's cases, each a page (as the loader gives it), a pairing and the
// rows it must give.
TEST(ChartParser, PagesGiveTheirRows)
{
    const QByteArray abcd = link("A") + " - " + link("B") + "\r\n" + link("C") + link("D");
    // 瑿 is AD 43 and 琌 is AC 4F: second bytes that read alone are "C" and "O".
    const QByteArray capitals = gbk("瑿琌") + "ABC";
    const struct {
        const char *name;
        QByteArray page;
        bool paired;
        QList<Row> rows;
    } cases[] = {
        {"paired ABCD", abcd, true, {{"a", "b"}, {"c", "d"}}},
        {"unpaired ABCD", abcd, false, {{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}}},
        {"capitals lowered, GBK kept", link(capitals), false,
         {{gbk("瑿琌") + "abc", ""}}},
        {"marker in capitals", "<A href=\"/ZSMP3?WORD=Hi\">", false, {{"hi", ""}}},
        // The first byte after the marker is taken even when it is the quote.
        {"empty value runs to the next quote", link("") + "tail\"", false,
         {{"\">x</a>" + QByteArray("tail"), ""}}},
        {"one link", link(gbk("乙丁")), false, {{gbk("乙丁"), ""}}},
        {"one link paired", link("solo"), true, {{"solo", ""}}},
        {"no link", "<P>没有</P>", false, {}},
        {"entities kept", link("a&amp;b%20c"), false, {{"a&amp;b%20c", ""}}},
        {"unclosed value dropped", link("a") + "zsmp3?word=bbb", false, {{"a", ""}}},
        {"unclosed singer", link("a") + "zsmp3?word=bbb", true, {{"a", ""}}},
        {"marker at the end", "zsmp3?word=", false, {}},
        {"odd title of a paired chart", link("a") + link("b") + link("c"), true,
         {{"a", "b"}, {"c", ""}}},
    };
    for (const auto &c : cases) {
        const QByteArray text = ChartParser::pageText(c.page);
        EXPECT_EQ(ChartParser::parse(text, c.paired), c.rows) << c.name;
    }
}

TEST(ChartParser, PageTextEndsEveryLineWithCrLf)
{
    EXPECT_EQ(ChartParser::pageText("A\rB\nC\r\nD\n\rE"), "a\r\nb\r\nc\r\nd\r\n\r\ne");
    EXPECT_EQ(ChartParser::pageText(gbk("瑿") + "Z"), gbk("瑿") + "z");
}
