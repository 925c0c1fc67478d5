/*
 * Sends one tagged lyric text through the site's line filter, its search page and the scanner and
 * parser that read that page, then checks the texts and times that come out. Two songs match the
 * query, one timed and one not, and their lyric blocks are taken in turn from the same response
 * body.
 */
#include "library.h"
#include "searchpages.h"
#include "sitetext.h"

#include "lyrics/lrctags.h"
#include "lyrics/lyricscanner.h"
#include "core/text.h"

#include <gtest/gtest.h>

// A timed .lrc reaches Tunvale's lyric scanner with its tags: the block's
// lines come out timed, in order, with the file's offset honoured.
TEST(SiteTimedLyrics, LyricPageKeepsTheTimeTagsOfATimedFile)
{
    const QString file = QStringLiteral("[ti:晨光小调]\n[offset:100]\n\n[00:00.50]晨光照在山谷里\n"
                                        "[00:02.00][00:04.00]小河唱着歌\n");
    // The empty line is dropped, while a line with two time tags is still one line at this stage.
    EXPECT_EQ(SiteText::timedLyricLines(file),
              (QStringList{QStringLiteral("[ti:晨光小调]"), "[offset:100]",
                           QStringLiteral("[00:00.50]晨光照在山谷里"),
                           QStringLiteral("[00:02.00][00:04.00]小河唱着歌")}));
    EXPECT_TRUE(SiteText::timedLyricLines(QStringLiteral("plain\n[ar:x]\n")).isEmpty());

    Song timed;
    timed.relativePath = QStringLiteral("a-timed.mp3");
    timed.title = QStringLiteral("晨光小调");
    timed.singer = QStringLiteral("林晓雨");
    timed.extension = QStringLiteral("mp3");
    timed.lyricLines = SiteText::lyricLines(file);
    timed.timedLyricLines = SiteText::timedLyricLines(file);
    Song plain = timed;
    plain.relativePath = QStringLiteral("b-plain.mp3");
    plain.title = QStringLiteral("晨光 plain");
    plain.lyricLines = QStringList{"words"};
    plain.timedLyricLines.clear();
    const Library library({timed, plain}, ChartsFile());

    // Both titles contain 晨光, so one body carries both songs; it is not const because the second
    // extractNext() call has to go on from where the first ended.
    QByteArray text = SearchPages::lyricResults(library, QStringLiteral("晨光")).body;
    const auto first = LyricScanner::extractNext(text);
    ASSERT_TRUE(first.found);
    QStringList lines;
    for (const QByteArray &line : first.lines)
        lines << Text::fromGbk(line);
    const Lrc::Sheet sheet = Lrc::parse(lines);
    ASSERT_TRUE(sheet.timed);
    // The line with two time tags is now shown twice, once for each tag.
    EXPECT_EQ(Lrc::shownLines(sheet),
              (QStringList{QStringLiteral("晨光小调 - 林晓雨"), QStringLiteral("晨光照在山谷里"),
                           QStringLiteral("小河唱着歌"), QStringLiteral("小河唱着歌")}));
    // The offset is subtracted: 500 - 100 = 400 here and 4000 - 100 = 3900 for the last line.
    EXPECT_EQ(sheet.lines[1].timeMs, 400);
    EXPECT_EQ(sheet.lines[3].timeMs, 3900);

    // A file without time tags is served as before.
    const auto second = LyricScanner::extractNext(text);
    ASSERT_TRUE(second.found);
    EXPECT_EQ(second.lines.last(), QByteArray("words"));
}
