// The site's pure parts: request reading, the library index and the page
// builders, called directly.

#include "browsepages.h"
#include "byterange.h"
#include "chartsfile.h"
#include "library.h"
#include "requesttarget.h"
#include "resultshape.h"
#include "searchpages.h"
#include "siterouter.h"
#include "sitetext.h"

#include "core/text.h"
#include "search/resultparser.h"

#include <gtest/gtest.h>

namespace {

Song makeSong(const QString &title, const QString &singer, const QString &album = QString(),
              const QString &extension = QStringLiteral("mp3"))
{
    Song s;
    s.title = title;
    s.singer = singer;
    s.album = album;
    s.extension = extension;
    return s;
}

QString page(const Page &p)
{
    return Text::fromGbk(p.body);
}

} // namespace

TEST(SiteRequest, TargetsAreReadStrictly)
{
    using S = RequestTarget::Status;
    const struct { const char *raw; S status; const char *path; const char *word; } cases[] = {
        {"/m?f=ms&word=a+b%20c&lm=-1", S::Ok, "/m", "a b c"},
        {"/m?word=%26%3D%25", S::Ok, "/m", "&=%"},
        {"/m?word=%D4%C2", S::Ok, "/m", "\xd4\xc2"},
        {"/media/1.mp3", S::Ok, "/media/1.mp3", ""},
        {"/m?word=%zz", S::BadRequest, "", ""},
        {"/m?word=%4", S::BadRequest, "", ""},
        {"/m?word=a%00b", S::BadRequest, "", ""},
        {"/a%0d%0ab", S::BadRequest, "", ""},
        {"m?word=a", S::BadRequest, "", ""},
        {"/media%2F1.mp3", S::NotFound, "", ""},
        {"/media%5c1.mp3", S::NotFound, "", ""},
        {"/media/../etc/passwd", S::NotFound, "", ""},
        {"/%2e%2e/etc/passwd", S::NotFound, "", ""},
    };
    for (const auto &c : cases) {
        RequestTarget t;
        EXPECT_EQ(RequestTarget::parse(c.raw, &t), c.status) << c.raw;
        if (c.status == S::Ok) {
            EXPECT_EQ(t.path, QByteArray(c.path)) << c.raw;
            EXPECT_EQ(t.value("word"), QByteArray(c.word)) << c.raw;
        }
    }
    RequestTarget raw;
    ASSERT_EQ(RequestTarget::parse(QByteArray("/m?word=a\0b", 11), &raw), S::BadRequest);
}

TEST(SiteRequest, WordIsUtf8WhenValidElseGbk)
{
    QString word;
    ASSERT_TRUE(SiteText::decodeWord(QByteArray("\xe6\x99\xa8\xe5\x85\x89"), &word));
    EXPECT_EQ(word, QStringLiteral("晨光"));
    ASSERT_TRUE(SiteText::decodeWord(Text::toGbk(QStringLiteral("晨光小调")), &word));
    EXPECT_EQ(word, QStringLiteral("晨光小调"));
    ASSERT_TRUE(SiteText::decodeWord("Rock & Roll", &word));
    EXPECT_EQ(word, QStringLiteral("Rock & Roll"));
    EXPECT_FALSE(SiteText::decodeWord(QByteArray("\xff"), &word));
    EXPECT_FALSE(SiteText::decodeWord(QByteArray("\xd4"), &word));
}

TEST(SiteRequest, ByteRanges)
{
    using K = ByteRange::Kind;
    const struct { const char *header; qint64 size; K kind; qint64 start, length; } cases[] = {
        {"", 1000, K::Whole, 0, 1000},
        {"bytes=100-", 1000, K::Partial, 100, 900},
        {"bytes=0-499", 1000, K::Partial, 0, 500},
        {"bytes=990-5000", 1000, K::Partial, 990, 10},
        {"bytes=-300", 1000, K::Partial, 700, 300},
        {"bytes=-5000", 1000, K::Partial, 0, 1000},
        {"bytes=999-", 1000, K::Partial, 999, 1},
        {"bytes=1000-", 1000, K::Unsatisfiable, 0, 0},
        {"bytes=-0", 1000, K::Unsatisfiable, 0, 0},
        {"bytes=0-", 0, K::Unsatisfiable, 0, 0},
        {"bytes=5-2", 1000, K::Whole, 0, 1000},
        {"bytes=0-1,5-9", 1000, K::Whole, 0, 1000},
        {"items=0-1", 1000, K::Whole, 0, 1000},
        {"bytes=x-", 1000, K::Whole, 0, 1000},
    };
    for (const auto &c : cases) {
        const ByteRange r = ByteRange::fromHeader(c.header, c.size);
        EXPECT_EQ(r.kind, c.kind) << c.header;
        if (r.kind != K::Unsatisfiable) {
            EXPECT_EQ(r.start, c.start) << c.header;
            EXPECT_EQ(r.length, c.length) << c.header;
        }
    }
}

TEST(SiteLibrary, ChartsFileSections)
{
    QStringList warnings;
    const ChartsFile f = ChartsFileFormat::parse(
        QStringLiteral("# comment\nstray\n[怀旧经典]\n海边的风 | 陈远航\nA|B|C\n\n"
                       "[topsongs]\n晨光小调\n[nonsense]\nignored\n[华人女歌手]\n林晓雨\n"
                       "[yaogun]\n"),
        &warnings);
    ASSERT_EQ(f.charts.value("huaijiu").size(), 2);
    EXPECT_EQ(f.charts.value("huaijiu")[0].title, QStringLiteral("海边的风"));
    EXPECT_EQ(f.charts.value("huaijiu")[0].singer, QStringLiteral("陈远航"));
    EXPECT_EQ(f.charts.value("huaijiu")[1].title, QStringLiteral("A|B"));
    EXPECT_EQ(f.charts.value("topsongs")[0].singer, QString());
    EXPECT_TRUE(f.charts.contains("yaogun")); // given, though empty
    EXPECT_FALSE(f.charts.contains("minge"));
    EXPECT_EQ(f.singerCategories.value("cfemale"), QStringList{QStringLiteral("林晓雨")});
    EXPECT_EQ(warnings.size(), 2); // the stray line and the unknown section
}

TEST(SiteLibrary, LyricLines)
{
    const QStringList lines = SiteText::lyricLines(
        QStringLiteral("[ti:Song]\r\n[ar:Singer]\r\n\r\n[00:01.00]first\r\n"
                       "[00:02.00][00:30.50]second  line\r\n[00:03]\r\n\r\n[00:04.00]third\n\n"));
    EXPECT_EQ(lines, (QStringList{"first", "second line", "", "third"}));
    EXPECT_EQ(SiteText::decodeTextFile(Text::toGbk(QStringLiteral("夜航船"))),
              QStringLiteral("夜航船"));
    EXPECT_EQ(SiteText::decodeTextFile(QByteArray("\xef\xbb\xbf") + "abc"), QStringLiteral("abc"));
}

TEST(SiteLibrary, SearchRanksTitleThenSingerAndIgnoresCase)
{
    const Library lib({makeSong("Harbor Lights", "Mira Stone"), makeSong("Quiet Harbor", "Iron"),
                       makeSong("Stone Age", "Harbor Band"), makeSong("harbor", "X"),
                       makeSong("晨光小调", "林晓雨")},
                      ChartsFile());
    auto titles = [&lib](const QString &word) {
        QStringList out;
        for (const Song *s : lib.search(word))
            out << s->title;
        return out;
    };
    EXPECT_EQ(titles("HARBOR"),
              (QStringList{"harbor", "Harbor Lights", "Quiet Harbor", "Stone Age"}));
    EXPECT_EQ(titles("stone"), (QStringList{"Stone Age", "Harbor Lights"}));
    EXPECT_EQ(titles("林晓雨"), QStringList{QStringLiteral("晨光小调")});
    EXPECT_EQ(titles("lights mira"), QStringList{"Harbor Lights"}); // every part matches
    EXPECT_TRUE(titles("  ").isEmpty());
    EXPECT_TRUE(titles("nothing").isEmpty());
}

TEST(SiteLibrary, ChartsAndCategoriesFallBackToFolders)
{
    QList<Song> songs{makeSong("A", "Sa"), makeSong("B", "Sb"), makeSong("C", "")};
    songs[0].folders = QStringList{QStringLiteral("怀旧经典")};
    songs[1].folders = QStringList{"yaogun", "west"};
    songs[0].modified = 10;
    songs[1].modified = 30;
    songs[2].modified = 20;
    ChartsFile charts;
    charts.charts["minge"] = {ChartEntry{"B", ""}, ChartEntry{"Z", ""}};
    charts.singerCategories["cmale"] = {"sa"};
    const Library lib(songs, charts);

    auto titles = [&lib](const char *key) {
        QStringList out;
        for (const ChartEntry &e : lib.chart(key))
            out << e.title + "/" + e.singer;
        return out;
    };
    EXPECT_EQ(titles("huaijiu"), QStringList{"A/Sa"});
    EXPECT_EQ(titles("yaogun"), QStringList{"B/Sb"});
    EXPECT_EQ(titles("minge"), (QStringList{"B/Sb", "Z/"})); // singer filled from the library
    EXPECT_EQ(titles("topsongs"), (QStringList{"B/Sb", "C/", "A/Sa"})); // newest first
    ASSERT_EQ(lib.singersIn("cmale").size(), 1);
    EXPECT_EQ(lib.singersIn("cmale")[0]->name, QStringLiteral("Sa"));
    ASSERT_EQ(lib.singersIn("west").size(), 1);
    EXPECT_EQ(lib.singersIn("west")[0]->name, QStringLiteral("Sb"));
}

// Long, odd and non-GBK titles still give one well-spaced link per song, each
// addressed by id with the real extension.
TEST(SitePages, SongResultsKeepTheScannerShape)
{
    QList<Song> songs;
    songs << makeSong(QString(300, QChar(0x6708)), "Stone" + QString(200, QLatin1Char('<')),
                      "x.mp3")
          << makeSong("Tiny", "S", "", "wma")
          << makeSong("a.MP3 b.wma </a> & <br clear=all>", "Stone", QString(90, '&'))
          << makeSong(QStringLiteral("emoji \U0001F3B5 song"), "Stone");
    for (int i = 0; i < 6; ++i)
        songs << makeSong(QStringLiteral("Filler %1").arg(i), "Stone", "", i % 2 ? "wma" : "mp3");
    Library lib(songs, ChartsFile());

    const Page all = SearchPages::songResults(lib, "s", "127.0.0.1:8631");
    const ResultShape shape = resultShape(all.body);
    ASSERT_TRUE(shape.hasMarkers);
    const QList<const Song *> found = lib.search("s");
    ASSERT_EQ(shape.addresses.size(), found.size());
    EXPECT_GE(shape.smallestGap, 800);
    for (qsizetype i = 0; i < found.size(); ++i) {
        EXPECT_EQ(shape.addresses[i], QStringLiteral("http://127.0.0.1:8631/media/%1.%2")
                                          .arg(found[i]->id)
                                          .arg(found[i]->extension)
                                          .toLatin1());
    }
    EXPECT_EQ(all.contentType, QByteArray("text/html; charset=GB18030")); // the emoji
    const QList<ResultParser::Candidate> parsed = ResultParser::parse(all.body, "a");
    ASSERT_EQ(parsed.size(), found.size());
    for (qsizetype i = 0; i < found.size(); ++i) {
        EXPECT_EQ(parsed[i].address, shape.addresses[i]);
        if (found[i]->id == 3) { // markup in a title is written as text
            EXPECT_EQ(parsed[i].title,
                      QByteArray("a.mp3 b.wma &lt;/a&gt; & &lt;br clear=all&gt;"));
        }
    }

    const Page longOne = SearchPages::songResults(lib, QString(300, QChar(0x6708)), "h:1");
    EXPECT_EQ(resultShape(longOne.body).addresses.size(), 1);
    EXPECT_EQ(longOne.contentType, QByteArray("text/html; charset=GBK"));

    const Page none = SearchPages::songResults(lib, "x.mp3 歌曲名", "h:1");
    EXPECT_TRUE(resultShape(none.body).hasMarkers);
    EXPECT_TRUE(resultShape(none.body).addresses.isEmpty());
}

TEST(SitePages, LyricBlocks)
{
    QList<Song> songs{makeSong("Night <Song>", "Mira"), makeSong("Night Two", ""),
                      makeSong("Night Three", "No lyrics")};
    songs[0].lyricLines = QStringList{"first & last", "", "second"};
    songs[1].lyricLines = QStringList{"only"};
    const Library lib(songs, ChartsFile());
    const QString text = page(SearchPages::lyricResults(lib, "night"));
    EXPECT_TRUE(text.contains(QStringLiteral(
        "<P><FONT size=+1>Night &lt;Song&gt;</FONT> - Mira<BR>"
        "first & last<BR><BR>second<BR></P>")));
    EXPECT_TRUE(text.contains(QStringLiteral(
        "<P><FONT size=+1>Night Two</FONT> - 未知歌手<BR>only<BR></P>")));
    EXPECT_EQ(text.count(QStringLiteral("<FONT size=+1>")), 2);
    EXPECT_EQ(page(SearchPages::lyricResults(lib, "none")).count(QStringLiteral("<FONT")), 0);
}

TEST(SitePages, ChartLinks)
{
    ChartsFile charts;
    charts.charts["huaijiu"] = {ChartEntry{"Say \"Hi\"", "Mira"}, ChartEntry{"Lone", ""}};
    charts.charts["minge"] = charts.charts["huaijiu"];
    const Library lib({}, charts);
    const QString paired = page(BrowsePages::chart(lib, "huaijiu"));
    EXPECT_EQ(paired.count(QStringLiteral("zsmp3?word=")), 4);
    EXPECT_TRUE(paired.contains(QStringLiteral("\"/zsmp3?word=Say  Hi \"")));
    EXPECT_TRUE(paired.contains(QStringLiteral("\"/zsmp3?word=Mira\"")));
    EXPECT_TRUE(paired.contains(QStringLiteral("\"/zsmp3?word=未知歌手\"")));
    const QString single = page(BrowsePages::chart(lib, "minge"));
    EXPECT_EQ(single.count(QStringLiteral("zsmp3?word=")), 2);
    EXPECT_EQ(BrowsePages::chart(lib, "nope").status, 404);
}

TEST(SitePages, RouterFindsMediaByIdOnly)
{
    const Library lib({makeSong("A", "S"), makeSong("B", "S", "", "wma")}, ChartsFile());
    const SiteRouter router(lib, "127.0.0.1:8631");
    const struct { const char *target; int status; int mediaId; } cases[] = {
        {"/media/2.wma", 200, 2},      {"/media/1.mp3", 200, 1},  {"/media/2.mp3", 404, 0},
        {"/media/02.wma", 404, 0},     {"/media/3.mp3", 404, 0},  {"/media/1.mp3/x", 404, 0},
        {"/fenlei.php?fenlei=yaogun", 200, 0}, {"/fenlei.php?fenlei=topsongs", 404, 0},
        {"/pigmp3/pigjkband.php", 200, 0},     {"/pigmp3/singer.php?id=9", 404, 0},
        {"/m?word=%FF", 400, 0},        {"/guestbook", 200, 0},    {"/etc/passwd", 404, 0},
    };
    for (const auto &c : cases) {
        const SiteReply r = router.route(c.target, "127.0.0.1:8631");
        EXPECT_EQ(r.media ? r.media->id : 0, c.mediaId) << c.target;
        if (!r.media) {
            EXPECT_EQ(r.page.status, c.status) << c.target;
        }
    }
    EXPECT_EQ(router.route("/media/2.wma", "").page.contentType, QByteArray("audio/x-ms-wma"));
}

TEST(SitePages, LinkHostComesFromAFitHostHeader)
{
    const QString fallback = QStringLiteral("127.0.0.1:8631");
    const struct { const char *header; const char *host; } cases[] = {
        {"127.0.0.1:9000", "127.0.0.1:9000"}, {"LocalHost:80", "localhost:80"},
        {"[::1]:8631", "[::1]:8631"},         {"", "127.0.0.1:8631"},
        {"a b", "127.0.0.1:8631"},            {"myhttp.example", "127.0.0.1:8631"},
        {"tunes.mp3.example", "127.0.0.1:8631"}, {"x/y", "127.0.0.1:8631"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SiteRouter::linkHost(c.header, fallback), QString::fromLatin1(c.host))
            << c.header;
}
