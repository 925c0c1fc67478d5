/*
 * Checks the about window's banner, captions and texts on a window that is never shown, then the
 * two SongLink decisions about a clicked address. classify() gives the link's kind with its text
 * and address, while browses() tells whether an address may open as a page. Both link tests walk a
 * table and print the URL of a failing case.
 */
#include "browse/aboutwindow.h"
#include "browse/songlink.h"

#include <QLabel>
#include <QRegularExpression>

#include <gtest/gtest.h>

// The banner is the project's own 350 × 200 picture with the version in white
// bold over its lower right.
TEST(AboutWindow, BannerWithTheVersionOverItsLowerRight)
{
    AboutWindow about(QStringLiteral("http://home.test/"));
    ASSERT_FALSE(about.banner()->pixmap().isNull());
    EXPECT_EQ(about.banner()->pixmap().size(), QSize(350, 200));
    QLabel *version = about.versionLabel();
    EXPECT_EQ(version->text(), QStringLiteral("V3.94"));
    EXPECT_TRUE(version->font().bold());
    // geometry() is relative to the parent, so this check is what lets the next four measure the
    // label against the banner's 350 by 200 pixels.
    EXPECT_EQ(version->parentWidget(), about.banner());
    EXPECT_GT(version->geometry().left(), 350 / 2);
    EXPECT_GT(version->geometry().top(), 200 / 2);
    EXPECT_LE(version->geometry().right(), 350);
    EXPECT_LE(version->geometry().bottom(), 200);
    const QStringList captions = {"版权", "致谢", "按键帮助", "版本历史"};
    // The index is the page number, so the order of the pages is checked along with their
    // captions.
    for (int i = 0; i < captions.size(); ++i)
        EXPECT_EQ(about.pageCaption(i), captions.at(i));
}

// The help covers every point users need, Tunvale's Linux ones included; the
// history runs from the newest release down to 1.3 between "=" lines.
TEST(AboutWindow, HelpAndHistoryCoverTheirPoints)
{
    AboutWindow about{QString()};
    const QString help = about.pageText(AboutWindow::Help);
    for (const char *point : {"点歌", "MP3", "WMA", "RM", "缓冲", "换址", "点歌列表", "顺序播放",
                              "双击", "托盘", ".tvp", "分享", "删除地址", "最右", "本地站点",
                              "tvl.ini", "[站点]", "排行站点", "搜索站点"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(point))) << point;

    const QString history = about.pageText(AboutWindow::History);
    // In multiline mode $ matches before the line feed, so the optional \r lets lines ending in CR
    // LF match too.
    static const QRegularExpression release("^Tunvale (\\d+)\\.(\\d+)\\r?$",
                                            QRegularExpression::MultilineOption);
    QList<double> versions;
    // "Tunvale " is eight characters long: from "Tunvale 3.94\r", mid(8) leaves "3.94\r" and
    // trimmed() drops the carriage return before the conversion.
    for (auto it = release.globalMatch(history); it.hasNext();)
        versions << it.next().captured(0).mid(8).trimmed().toDouble();
    ASSERT_GE(versions.size(), 3);
    EXPECT_EQ(versions.first(), 3.94);
    EXPECT_EQ(versions.last(), 1.3);
    // Versions are compared as decimal numbers, so a release 3.10 would read as 3.1 and rank below
    // 3.9.
    for (int i = 1; i < versions.size(); ++i)
        EXPECT_LT(versions.at(i), versions.at(i - 1));
    // Separators stand only between releases, so three releases need exactly two "=" lines.
    EXPECT_EQ(history.count(QRegularExpression("^=+\\r?$", QRegularExpression::MultilineOption)),
              versions.size() - 1);
    EXPECT_FALSE(about.pageText(AboutWindow::Thanks).isEmpty());
}

// What a link clicked in the browser means: search links by their GBK word,
// media links by their extension on a playable scheme, everything else browses.
TEST(SongLink, ClassifiesBrowserLinks)
{
    using SongLink::Kind;
    // The text is the decoded word of a search, the file name without folder and extension for
    // media, and empty for browsing. The near misses mark the limits: tn=baidump3lyric is not
    // baidump3, /other/m is not /m, and .mp3x is not .mp3, though .WMA counts in capitals.
    const struct {
        const char *url;
        Kind kind;
        const char *text;
    } cases[] = {
        // 晨光 in GBK is B3 BF B9 E2.
        {"http://h:8631/zsmp3?word=%B3%BF%B9%E2", Kind::Search, "晨光"},
        {"http://h/zsmp3?x=1&word=Blue%20Lanterns", Kind::Search, "Blue Lanterns"},
        {"http://h/zsmp3?word=Blue+Lanterns", Kind::Search, "Blue Lanterns"},
        {"http://h/zsmp3?word=", Kind::Browse, ""},
        {"http://h/zsmp3", Kind::Browse, ""},
        {"http://h/m?f=ms&tn=baidump3&ct=134217728&word=%B3%BF%B9%E2&lm=-1", Kind::Search,
         "晨光"},
        {"http://h/m?rn=10&tn=baidump3lyric&word=%B3%BF%B9%E2", Kind::Browse, ""},
        {"http://h/other/m?tn=baidump3&word=x", Kind::Browse, ""},
        {"http://h/pigmp3/singer.php?id=3", Kind::Browse, ""},
        {"http://h/media/7.mp3", Kind::Media, "7"},
        {"http://h/media/Song%20Two.WMA", Kind::Media, "Song Two"},
        {"mms://h/live.wma", Kind::Media, "live"},
        {"file:///etc/x.mp3", Kind::Browse, ""},
        {"javascript:alert(1).mp3", Kind::Browse, ""},
        {"http://h/a.mp3x", Kind::Browse, ""},
    };
    for (const auto &c : cases) {
        // %B3%BF%B9%E2 is not valid UTF-8, so QUrl keeps it percent-encoded and classify() can
        // still read the bytes as GBK.
        const SongLink::Meaning m = SongLink::classify(QUrl::fromEncoded(c.url));
        EXPECT_EQ(m.kind, c.kind) << c.url;
        EXPECT_EQ(m.text, QString::fromUtf8(c.text)) << c.url;
    }
    // The address stays the whole URL, although the text of the same link is only "7".
    EXPECT_EQ(SongLink::classify(QUrl::fromEncoded("http://h/media/7.mp3")).address,
              QStringLiteral("http://h/media/7.mp3"));
}

// Only web pages browse; any address another program would take is refused.
TEST(SongLink, OnlyWebPagesBrowse)
{
    const struct { const char *url; bool browses; } cases[] = {
        {"http://h/pigmp3/singer.php?id=3", true}, {"HTTPS://h/", true},
        {"about:blank", true},  {"about:srcdoc", true},
        {"http:///nohost", false}, {"mailto:someone@example.com", false},
        {"smb://127.0.0.1/share", false}, {"tunvaletest:hello", false},
        {"file:///etc/passwd", false}, {"ftp://h/a.txt", false},
        {"data:text/html,x", false}, {"javascript:alert(1)", false},
        {"blob:http://h/1", false}, {"about:config", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SongLink::browses(QUrl::fromEncoded(c.url)), c.browses) << c.url;
}
