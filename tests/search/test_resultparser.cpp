#include "search/resultparser.h"

#include "core/text.h"
#include "core/textgrid.h"

#include <gtest/gtest.h>

using ResultParser::Candidate;

namespace {

QByteArray gbk(const char *utf8)
{
    return Text::toGbk(QString::fromUtf8(utf8));
}

// A captured page around a stretch of the result table, in the form the page
// loader delivers it (tag names upper-cased). The table ends right after the
// stretch; the link after the end marker must never be found.
QByteArray resultPage(const QByteArray &table)
{
    return "<TABLE><TR><TD>" + gbk("歌曲名") + "</TD><TD>" + gbk("歌手名") + "</TD></TR>"
           + table + "<BR clear=all></TABLE><A href=http://h/after.mp3>After</A>";
}

// Filler bytes that hold nothing the parser looks for.
QByteArray filler(qsizetype size)
{
    return QByteArray(size, '-');
}

// Two links; the second address begins distance bytes after the first
// extension's ".".
QByteArray twoLinks(const QByteArray &first, const QByteArray &second, qsizetype distance)
{
    const QByteArray head = "<A href=http://h/" + first + ">One</A>";
    const QByteArray tail = "<A href=http://h/" + second + ">Two</A>";
    const qsizetype firstDot = head.indexOf('.');
    const qsizetype secondStart = tail.indexOf("http");
    return head + filler(distance - (head.size() - firstDot) - secondStart) + tail;
}

std::string show(const QList<Candidate> &candidates)
{
    std::string out;
    for (const Candidate &c : candidates)
        out += "[" + c.title.toStdString() + " | " + c.address.toStdString() + "] ";
    return out;
}

struct Case
{
    const char *name;
    QByteArray musicType;
    QByteArray page;
    QList<Candidate> expected;
};

} // namespace

TEST(ResultParser, PageTable)
{
    const Case cases[] = {
        {"link text with tags", "mp3",
         resultPage("<A href=http://h/x/a.mp3 target=_blank>Song <B>One</B></A>"),
         {{"song one", "http://h/x/a.mp3"}}},
        {"single-byte letters lower-cased", "mp3", resultPage("<A href=http://h/A.MP3>X</A>"),
         {{"x", "http://h/a.mp3"}}},
        {"wma over mms", "wma", resultPage("<A href=mms://h/s.wma>S</A>"),
         {{"s", "mms://h/s.wma"}}},
        {"ftp address", "mp3", resultPage("<A href=ftp://h/f.mp3>F</A>"),
         {{"f", "ftp://h/f.mp3"}}},
        {"https starts at http", "mp3", resultPage("<A href=https://h/c.mp3>C</A>"),
         {{"c", "https://h/c.mp3"}}},
        // The byte after the ">" is processed before "</a>" is tested for.
        {"empty link text", "mp3", resultPage("<A href=http://h/b.mp3></A> more</A>"),
         {{" more", "http://h/b.mp3"}}},
        {"tag right after the opening tag", "mp3",
         resultPage("<A href=http://h/b.mp3><B>bold</B></A>"), {{"bold", "http://h/b.mp3"}}},
        // The address runs back to the nearest scheme, tags included, and the
        // title starts after the first ">" past the extension.
        {"extension in plain text", "mp3",
         resultPage("<A href=http://h/p.htm>page</A> song.mp3 here</A> rest</A>"),
         {{" rest", "http://h/p.htm>page</a> song.mp3"}}},
        {"nearest scheme wins", "mp3", resultPage("<A href=http://h/r?u=ftp://g/s.mp3>T</A>"),
         {{"t", "ftp://g/s.mp3"}}},
        {"500 bytes apart", "mp3", resultPage(twoLinks("a.mp3", "b.mp3", 500)),
         {{"one", "http://h/a.mp3"}}},
        {"900 bytes apart", "mp3", resultPage(twoLinks("a.mp3", "b.mp3", 900)),
         {{"one", "http://h/a.mp3"}, {"two", "http://h/b.mp3"}}},
        // The 800 bytes after the "." are gone, so is an address starting there.
        {"address 800 bytes after", "mp3", resultPage(twoLinks("a.mp3", "b.mp3", 800)),
         {{"one", "http://h/a.mp3"}}},
        {"address 801 bytes after", "mp3", resultPage(twoLinks("a.mp3", "b.mp3", 801)),
         {{"one", "http://h/a.mp3"}, {"two", "http://h/b.mp3"}}},
        {"all types, only mp3", "a", resultPage(twoLinks("a.mp3", "b.mp3", 900)),
         {{"one", "http://h/a.mp3"}, {"two", "http://h/b.mp3"}}},
        {"all types, wma first", "a", resultPage(twoLinks("a.wma", "b.mp3", 900)),
         {{"one", "http://h/a.wma"}, {"two", "http://h/b.mp3"}}},
        {"all types, mp3 first", "a", resultPage(twoLinks("a.mp3", "b.wma", 900)),
         {{"one", "http://h/a.mp3"}, {"two", "http://h/b.wma"}}},
        {"all types, the nearer of the two", "a", resultPage(twoLinks("a.wma", "b.mp3", 500)),
         {{"one", "http://h/a.wma"}}},
        {"other type", "wma", resultPage(twoLinks("a.mp3", "b.mp3", 900)), {}},
        {"nothing at all", "mp3", resultPage("<TR><TD>no songs</TD></TR>"), {}},
        // The address ends at the extension's last byte whatever its length.
        {"two-letter type", "rm", resultPage("<A href=http://h/a.rm>Song</A>"),
         {{"song", "http://h/a.rm"}}},
        {"four-letter type", "flac", resultPage("<A href=http://h/a.flac>Song</A>"),
         {{"song", "http://h/a.flac"}}},
        {"type from settings", "ogg", resultPage("<A href=http://h/a.ogg>Song</A>"),
         {{"song", "http://h/a.ogg"}}},
        // No type searches for a bare "." taken as a three-letter extension.
        {"empty type", "", resultPage("<A href=http://h/a.mp3>X</A>"),
         {{"x", "http://h/a.mp3"}}},
        {"empty type, extension cut short", "", resultPage("<A href=http://h/a.m"), {}},
        // A GBK character whose second byte is "A" keeps it; "B" after it is lowered.
        {"GBK second byte is a capital", "mp3",
         resultPage("<A href=http://h/\x81\x41.mp3>\x81\x41" "B" "\xb8\xe8</A>"),
         {{"\x81\x41" "b" "\xb8\xe8", "http://h/\x81\x41.mp3"}}},
        {"Chinese title", "mp3", resultPage("<A href=http://h/m.mp3>" + gbk("月亮代表我的心") + "</A>"),
         {{gbk("月亮代表我的心"), "http://h/m.mp3"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(show(ResultParser::parse(c.page, c.musicType)), show(c.expected)) << c.name;
}

// The table runs from the byte after the first byte of "歌曲名" to the first
// "<br clear=all>"; without a marker it runs from the start or to the end.
TEST(ResultParser, TableCuts)
{
    const QByteArray link = "<A href=http://h/a.mp3>A</A>";
    const QByteArray later = filler(900) + "<A href=http://h/b.mp3>B</A>";
    const QList<Candidate> a = {{"a", "http://h/a.mp3"}};
    const QList<Candidate> ab = {{"a", "http://h/a.mp3"}, {"b", "http://h/b.mp3"}};
    const Case cases[] = {
        {"link before the start marker", "mp3", link + gbk("歌曲名") + later,
         {{"b", "http://h/b.mp3"}}},
        {"link after the end marker", "mp3", gbk("歌曲名") + link + "<BR clear=all>" + later, a},
        {"no start marker", "mp3", link + "<BR clear=all>" + later, a},
        {"no end marker", "mp3", gbk("歌曲名") + link + later, ab},
        {"no markers", "mp3", link + later, ab},
        {"end marker before the start marker counts not", "mp3",
         "<BR clear=all>" + gbk("歌曲名") + link, a},
        // The backward scan stops at the cut: the "http" before it is gone.
        {"scheme before the start marker", "mp3",
         "http://h/" + gbk("歌曲名") + "x.mp3>T</A>" + later, {{"b", "http://h/b.mp3"}}},
        // The title scan stops at the cut: the "</a>" after it is gone.
        {"link text crosses the end marker", "mp3",
         gbk("歌曲名") + "<A href=http://h/a.mp3>A<BR clear=all></A>", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(show(ResultParser::parse(c.page, c.musicType)), show(c.expected)) << c.name;
}

// A match that has no scheme before it, no ">" after it or no "</a>" after
// that is dropped, and the search goes on 800 bytes past it as after a
// candidate.
TEST(ResultParser, OpenEndsDropTheMatch)
{
    const QByteArray good = "<A href=http://h/g.mp3>G</A>";
    const QList<Candidate> g = {{"g", "http://h/g.mp3"}};
    const Case cases[] = {
        {"no scheme, then a link far after", "mp3",
         resultPage("<A href=//h/a.mp3>A</A>" + filler(900) + good), g},
        {"no scheme, then a link near it", "mp3",
         resultPage("<A href=//h/a.mp3>A</A>" + filler(500) + good), {}},
        {"no scheme at all", "mp3", resultPage("a.mp3 b.mp3"), {}},
        // The backward scan stops where the remaining text begins.
        {"scheme only in the skipped bytes", "mp3",
         resultPage(good + "http://" + filler(900) + "//h/b.mp3>B</A>"), g},
        {"no > after the extension", "mp3", resultPage("<A href=http://h/a.mp3"), {}},
        {"no </a> after the link", "mp3", resultPage("<A href=http://h/a.mp3>A"), {}},
        {"tag in the link text never closed", "mp3", resultPage("<A href=http://h/a.mp3>A<B"),
         {}},
        {"scheme shorter than four bytes at the start", "mp3", "ftp.mp3>x</a>", {}},
        {"nothing but the extension", "mp3", ".mp3", {}},
        {"empty page", "mp3", "", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(show(ResultParser::parse(c.page, c.musicType)), show(c.expected)) << c.name;
}

// An extension followed by a letter or digit is part of a longer one (".rmvb"
// for "rm") and no match: it is dropped as an open end is, 800 bytes skipped.
TEST(ResultParser, LongerExtensionsAreNoMatch)
{
    const QList<Candidate> rm = {{"two", "http://h/b.rm"}};
    const Case cases[] = {
        {"rmvb for rm", "rm", resultPage("<A href=http://h/x.rmvb>X</A>"), {}},
        {"rmvb, then rm far after", "rm", resultPage(twoLinks("a.rmvb", "b.rm", 900)), rm},
        {"rmvb, then rm near it", "rm", resultPage(twoLinks("a.rmvb", "b.rm", 500)), {}},
        {"a digit after the extension", "mp3", resultPage("<A href=http://h/a.mp34>A</A>"), {}},
        {"a capital after the extension", "mp3", resultPage("<A href=http://h/a.MP3X>A</A>"),
         {}},
        {"all types, mp3s before a wma", "a", resultPage(twoLinks("a.mp3s", "b.wma", 900)),
         {{"two", "http://h/b.wma"}}},
        {"empty type, four letters", "", resultPage("<A href=http://h/a.flac>A</A>"), {}},
        // Anything else may follow: the address still ends at the extension.
        {"query after the extension", "rm", resultPage("<A href=http://h/a.rm?x=1>A</A>"),
         {{"a", "http://h/a.rm"}}},
        {"quote after the extension", "mp3", resultPage("<A href=\"http://h/a.mp3\">A</A>"),
         {{"a", "http://h/a.mp3"}}},
        {"dot after the extension", "mp3", resultPage("<A href=http://h/a.mp3.htm>A</A>"),
         {{"a", "http://h/a.mp3"}}},
        {"GBK after the extension", "mp3",
         resultPage("<A href=http://h/a.mp3" + gbk("歌") + ">A</A>"), {{"a", "http://h/a.mp3"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(show(ResultParser::parse(c.page, c.musicType)), show(c.expected)) << c.name;
}

// Links whose texts run past the next link share their end: every title is
// the text up to the same "</a>".
TEST(ResultParser, LinkTextsRunningIntoLaterLinks)
{
    const QByteArray page = "<A href=http://h/a.mp3>A " + filler(900)
                            + "<A href=http://h/b.mp3><I>B</I> " + filler(900)
                            + "<A href=http://h/c.mp3>C</A>";
    const QList<Candidate> got = ResultParser::parse(page, "mp3");
    ASSERT_EQ(got.size(), 3);
    const QByteArray tail = "c";
    EXPECT_EQ(got[2].title, tail);
    EXPECT_EQ(got[1].title, "b " + filler(900) + tail);
    EXPECT_EQ(got[0].title, "a " + filler(900) + got[1].title);
    EXPECT_EQ(got[1].address, "http://h/b.mp3");
}

namespace {

// A candidate list holding the given rows after its header.
void fill(TextGridModel &list, const QStringList &titles)
{
    list.setRows(int(titles.size()) + 1);
    for (int i = 0; i < titles.size(); ++i) {
        if (titles[i].isEmpty())
            continue;
        list.setCell(i + 1, 0, titles[i]);
        list.setCell(i + 1, 1, "http://old/" + titles[i] + ".mp3");
    }
}

QStringList titlesOf(const TextGridModel &list)
{
    QStringList titles;
    for (int row = 1; row < list.rows(); ++row)
        titles.append(list.cell(row, 0));
    return titles;
}

QList<Candidate> candidates(const QStringList &titles)
{
    QList<Candidate> out;
    for (const QString &title : titles)
        out.append({Text::toGbk(title), Text::toGbk("http://h/" + title + ".mp3")});
    return out;
}

} // namespace

TEST(ResultParser, ApplyRowRules)
{
    const struct
    {
        const char *name;
        QStringList before; // candidate rows of the list before the run
        QStringList found;
        QStringList after;
    } cases[] = {
        {"fresh list", {""}, {"a", "b", "c"}, {"a", "b", "c"}},
        {"fresh list, one candidate", {""}, {"a"}, {"a"}},
        {"nothing found leaves the list", {"x", "y"}, {}, {"x", "y"}},
        // A second run over a list of n candidates: rows after row 2 go, and
        // each further candidate appends a row.
        {"second run, three over three", {"x", "y", "z"}, {"a", "b", "c"}, {"a", "b", "c", ""}},
        {"second run, two over two", {"x", "y"}, {"a", "b"}, {"a", "b", ""}},
        {"second run, four over two", {"x", "y"}, {"a", "b", "c", "d"}, {"a", "b", "c", "d", ""}},
        {"one over several keeps row 2", {"x", "y", "z"}, {"a"}, {"a", "y"}},
        {"one over one", {"x"}, {"a"}, {"a"}},
        {"header only", {}, {"a", "b"}, {"a", "b"}},
    };
    for (const auto &c : cases) {
        TextGridModel list(2, 2);
        fill(list, c.before);
        ResultParser::apply(candidates(c.found), list);
        EXPECT_EQ(titlesOf(list), c.after) << c.name;
        for (int i = 0; i < c.found.size(); ++i)
            EXPECT_EQ(list.cell(i + 1, 1), "http://h/" + c.found[i] + ".mp3") << c.name;
    }
}

// Thousands of candidates reach the list in one step: one insertion and one
// change, not one per row, so that the fill grows with the candidates alone.
TEST(ResultParser, ApplyFillsInOneStep)
{
    QStringList found;
    for (int i = 0; i < 5000; ++i)
        found << QString::number(i);
    TextGridModel list(2, 3);
    list.setCell(1, 2, QStringLiteral("已播放"));
    int inserts = 0;
    int changes = 0;
    QObject::connect(&list, &QAbstractItemModel::rowsInserted, [&inserts] { ++inserts; });
    QObject::connect(&list, &QAbstractItemModel::dataChanged, [&changes] { ++changes; });
    ResultParser::apply(candidates(found), list);
    EXPECT_EQ(inserts, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(titlesOf(list), found);
    EXPECT_EQ(list.cell(5000, 1), QStringLiteral("http://h/4999.mp3"));
    EXPECT_EQ(list.cell(1, 2), QStringLiteral("已播放")); // the status column is not the fill's
}

// The whole road: a page parsed into a fresh list, then parsed again into the
// list it filled (a late completion of the same page), decoded from GBK.
TEST(ResultParser, ParseIntoTheCandidateList)
{
    const QByteArray page = resultPage(
        "<A href=http://h/1.mp3>" + gbk("第一首") + "</A>" + filler(900)
        + "<A href=http://h/2.mp3>" + gbk("第二首") + "</A>");
    TextGridModel list(2, 2);
    ResultParser::apply(ResultParser::parse(page, "mp3"), list);
    EXPECT_EQ(titlesOf(list), QStringList({QStringLiteral("第一首"), QStringLiteral("第二首")}));
    EXPECT_EQ(list.cell(2, 1), "http://h/2.mp3");
    ResultParser::apply(ResultParser::parse(page, "mp3"), list);
    EXPECT_EQ(titlesOf(list),
              QStringList({QStringLiteral("第一首"), QStringLiteral("第二首"), QString()}));
}

// Many links whose texts all run on to one "</a>" at the end of a large page:
// each title is cut, so the candidates stay small.
TEST(ResultParserLimits, TitlesRunningToOneFarEndAreCut)
{
    QByteArray page = "\xb8\xe8\xc7\xfa\xc3\xfb"; // the start marker
    for (int i = 0; i < 2000; ++i)
        page += "<a href=http://h/" + QByteArray::number(i) + ".mp3>" + QByteArray(801, 'x');
    page += "</a><br clear=all>";
    const QList<ResultParser::Candidate> found = ResultParser::parse(page, "mp3");
    ASSERT_EQ(found.size(), 2000);
    qsizetype total = 0;
    for (const ResultParser::Candidate &c : found) {
        EXPECT_LE(c.title.size(), ResultParser::MaxTitleBytes);
        total += c.title.size();
    }
    EXPECT_LE(total, 2000 * ResultParser::MaxTitleBytes);
    EXPECT_EQ(found.last().address, "http://h/1999.mp3");
}
