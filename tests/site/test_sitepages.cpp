// The site's pure parts: request reading, the library index and the page
// builders, called directly.

#include "browsepages.h"
#include "htmlpage.h"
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

#include <iconv.h>

namespace {

// The relative path is built as title.extension, for example "A.mp3". The router test computes its
// ids from that same path, so changing this form breaks the ids it expects.
Song makeSong(const QString &title, const QString &singer, const QString &album = QString(),
              const QString &extension = QStringLiteral("mp3"))
{
    Song s;
    s.title = title;
    s.singer = singer;
    s.album = album;
    s.extension = extension;
    s.relativePath = title + "." + extension;
    return s;
}

// Gives a page's body as text, so that tests can look for Chinese strings without spelling out
// their bytes.
QString page(const Page &p)
{
    return Text::fromGbk(p.body);
}

} // namespace

TEST(SiteRequest, TargetsAreReadStrictly)
{
    using S = RequestTarget::Status;
    // word holds the expected raw bytes: %D4%C2 stays two bytes, because choosing a character set
    // is a later step. Broken escapes, encoded control characters and a missing leading slash are
    // bad requests, while encoded slashes or backslashes and dot segments are simply not found.
    // "a+b%20c" shows that plus and %20 both give a space.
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
        // Path and value are compared for accepted targets only. A target without word, such as
        // the media one, must give an empty value.
        if (c.status == S::Ok) {
            EXPECT_EQ(t.path, QByteArray(c.path)) << c.raw;
            EXPECT_EQ(t.value("word"), QByteArray(c.word)) << c.raw;
        }
    }
    RequestTarget raw;
    // The explicit length of 11 keeps the raw NUL and the b after it. Built from a plain C string,
    // the target would end at "a" and be acceptable, which is why this case cannot sit in the
    // table.
    ASSERT_EQ(RequestTarget::parse(QByteArray("/m?word=a\0b", 11), &raw), S::BadRequest);
}

TEST(SiteRequest, WordIsUtf8WhenValidElseGbk)
{
    QString word;
    // These six bytes are valid UTF-8, so they are read as that and GBK is not tried.
    ASSERT_TRUE(SiteText::decodeWord(QByteArray("\xe6\x99\xa8\xe5\x85\x89"), &word));
    EXPECT_EQ(word, QStringLiteral("晨光"));
    // The GBK bytes of this word are not valid UTF-8, which is what sends it to the second
    // reading.
    ASSERT_TRUE(SiteText::decodeWord(Text::toGbk(QStringLiteral("晨光小调")), &word));
    EXPECT_EQ(word, QStringLiteral("晨光小调"));
    ASSERT_TRUE(SiteText::decodeWord("Rock & Roll", &word));
    EXPECT_EQ(word, QStringLiteral("Rock & Roll"));
    // 0xff is no character in either coding, and 0xd4 is a lead byte in both with its second byte
    // missing, so decoding must fail instead of substituting something.
    EXPECT_FALSE(SiteText::decodeWord(QByteArray("\xff"), &word));
    EXPECT_FALSE(SiteText::decodeWord(QByteArray("\xd4"), &word));
}

TEST(SiteRequest, ByteRanges)
{
    using K = ByteRange::Kind;
    // Ends past the file are clamped: "bytes=990-5000" of 1000 gives 990 to 999, 10 bytes. A
    // suffix counts from the end, so "bytes=-300" starts at 700. A well-formed range with no byte
    // in the file is unsatisfiable, as is any range of an empty file. A header that is reversed,
    // lists several ranges or cannot be read is ignored, and the whole file is sent.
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
        // An unsatisfiable range has no meaningful start or length, so the zeros in those rows are
        // not compared.
        if (r.kind != K::Unsatisfiable) {
            EXPECT_EQ(r.start, c.start) << c.header;
            EXPECT_EQ(r.length, c.length) << c.header;
        }
    }
}

TEST(SiteLibrary, ChartsFileSections)
{
    QStringList warnings;
    // Sections may be named by their Chinese title or by key: 怀旧经典 fills huaijiu, and 华人女歌手 fills
    // the singer category cfemale. Comments and blank lines pass without a warning, and an entry
    // below an unknown section adds none beyond the one for its heading.
    const ChartsFile f = ChartsFileFormat::parse(
        QStringLiteral("# comment\nstray\n[怀旧经典]\n海边的风 | 陈远航\nA|B|C\n\n"
                       "[topsongs]\n晨光小调\n[nonsense]\nignored\n[华人女歌手]\n林晓雨\n"
                       "[yaogun]\n"),
        &warnings);
    ASSERT_EQ(f.charts.value("huaijiu").size(), 2);
    EXPECT_EQ(f.charts.value("huaijiu")[0].title, QStringLiteral("海边的风"));
    EXPECT_EQ(f.charts.value("huaijiu")[0].singer, QStringLiteral("陈远航"));
    // The line "A|B|C" is split at its last bar, so a title may itself contain bars.
    EXPECT_EQ(f.charts.value("huaijiu")[1].title, QStringLiteral("A|B"));
    // A line without a bar is all title and leaves the singer empty.
    EXPECT_EQ(f.charts.value("topsongs")[0].singer, QString());
    EXPECT_TRUE(f.charts.contains("yaogun")); // given, though empty
    EXPECT_FALSE(f.charts.contains("minge"));
    EXPECT_EQ(f.singerCategories.value("cfemale"), QStringList{QStringLiteral("林晓雨")});
    EXPECT_EQ(warnings.size(), 2); // the stray line and the unknown section
}

TEST(SiteLibrary, LyricLines)
{
    // Tags and time stamps are removed, and a line with two stamps appears once, not at each time.
    // Runs of spaces shrink to one. Blank lines at the start and end go, while the empty "[00:03]"
    // and the blank line after it become a single empty line.
    const QStringList lines = SiteText::lyricLines(
        QStringLiteral("[ti:Song]\r\n[ar:Singer]\r\n\r\n[00:01.00]first\r\n"
                       "[00:02.00][00:30.50]second  line\r\n[00:03]\r\n\r\n[00:04.00]third\n\n"));
    EXPECT_EQ(lines, (QStringList{"first", "second line", "", "third"}));
    // Text files get the same fallback to GBK as search words.
    EXPECT_EQ(SiteText::decodeTextFile(Text::toGbk(QStringLiteral("夜航船"))),
              QStringLiteral("夜航船"));
    // The byte order mark is dropped. "abc" is added separately because its letters are hex digits
    // and would be read as part of the last escape.
    EXPECT_EQ(SiteText::decodeTextFile(QByteArray("\xef\xbb\xbf") + "abc"), QStringLiteral("abc"));
}

TEST(SiteLibrary, SearchRanksTitleThenSingerThenAlbumAndIgnoresCase)
{
    const Library lib({makeSong("Harbor Lights", "Mira Stone"), makeSong("Quiet Harbor", "Iron"),
                       makeSong("Stone Age", "Harbor Band"), makeSong("harbor", "X"),
                       makeSong("晨光小调", "林晓雨"), makeSong("Deep", "Y", "Harbor Tapes")},
                      ChartsFile());
    auto titles = [&lib](const QString &word) {
        QStringList out;
        for (const Song *s : lib.search(word))
            out << s->title;
        return out;
    };
    // The title equal to the word comes first although it is fourth in the library. Titles that
    // contain the word follow, then a match on the singer (Harbor Band), then one on the album.
    EXPECT_EQ(titles("HARBOR"),
              (QStringList{"harbor", "Harbor Lights", "Quiet Harbor", "Stone Age", "Deep"}));
    EXPECT_EQ(titles("tapes"), QStringList{"Deep"});
    // The parts of a query may match in different fields: here "deep" is in the title and "tapes"
    // in the album.
    EXPECT_EQ(titles("deep tapes"), QStringList{"Deep"});
    // The title match beats the singer match although its song stands later in the library.
    EXPECT_EQ(titles("stone"), (QStringList{"Stone Age", "Harbor Lights"}));
    EXPECT_EQ(titles("林晓雨"), QStringList{QStringLiteral("晨光小调")});
    EXPECT_EQ(titles("lights mira"), QStringList{"Harbor Lights"}); // every part matches
    // A query of spaces has no parts to match; it must find nothing rather than every song.
    EXPECT_TRUE(titles("  ").isEmpty());
    EXPECT_TRUE(titles("nothing").isEmpty());
}

TEST(SiteLibrary, ChartsAndCategoriesFallBackToFolders)
{
    QList<Song> songs{makeSong("A", "Sa"), makeSong("B", "Sb"), makeSong("C", "")};
    // A folder counts under its Chinese title or its key, and one song's folders can feed both a
    // chart (yaogun) and a singer category (west).
    songs[0].folders = QStringList{QStringLiteral("怀旧经典")};
    songs[1].folders = QStringList{"yaogun", "west"};
    // These times are deliberately not in list order: 30, 20, 10 gives B, C, A, the order expected
    // of topsongs, which has neither a section nor a folder here.
    songs[0].modified = 10;
    songs[1].modified = 30;
    songs[2].modified = 20;
    ChartsFile charts;
    // B is in the library and gets its singer from there; Z is not, yet stays in the chart with no
    // singer.
    charts.charts["minge"] = {ChartEntry{"B", ""}, ChartEntry{"Z", ""}};
    // Written in lower case to show that it still finds the singer "Sa", whose name is then shown
    // as the library spells it.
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
// GB18030 bytes of text straight from iconv, lone surrogates as "?": what the
// site's pages and titles have always been.
QByteArray iconvGb18030(const QString &text)
{
    // Naming the byte order keeps iconv from looking for a byte order mark. It fits the units of a
    // QString on a little-endian machine.
    iconv_t cd = iconv_open("GB18030", "UTF-16LE");
    QByteArray out;
    // A GB18030 character takes at most 4 bytes, so 8 are ample for the single character converted
    // on each pass.
    char buffer[8];
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate with its low one is converted as one character of two units. Any other
        // surrogate goes in alone, which iconv rejects, and so becomes "?".
        const qsizetype units = text.at(i).isHighSurrogate() && i + 1 < text.size()
                && text.at(i + 1).isLowSurrogate()
            ? 2
            : 1;
        char *in = const_cast<char *>(reinterpret_cast<const char *>(text.utf16() + i));
        size_t inLeft = size_t(units) * 2;
        char *outAt = buffer;
        size_t outLeft = sizeof buffer;
        // Puts the converter back in its initial state, so that a rejected character cannot affect
        // the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &inLeft, &outAt, &outLeft) == size_t(-1))
            out += '?';
        else
            out.append(buffer, outAt - buffer);
        // The loop's own step covers one unit; this adds the second one of a pair.
        i += units - 1;
    }
    iconv_close(cd);
    return out;
}

TEST(SiteText, GbkBytesAreIconvsForEveryCharacter)
{
    QString all;
    // Covers every 16-bit unit except NUL and the surrogates, 63487 characters. Surrogates are
    // left out because in sequence DBFF and DC00 would meet and form a pair; real pairs and a lone
    // one are appended below.
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c < 0xd800 || c > 0xdfff)
            all += QChar(char16_t(c));
    }
    all += QString::fromUcs4(U"\U0001F3B5\U00020000");
    all += QChar(0xd800); // lone
    EXPECT_EQ(Text::toGbk(all), iconvGb18030(all));
    // The size must equal the converted length for all of these, including the 4-byte characters
    // and the "?" of the lone surrogate.
    EXPECT_EQ(SiteText::gbkSize(all), iconvGb18030(all).size());
}

TEST(SitePages, PageBytesAreTheConversionOfTheWholePage)
{
    const QString lone(QChar(0xdc00));
    // The flag says whether title or content has a character outside GBK, which alone changes the
    // declared charset. Lone surrogates do not count, since they are written as "?". The titles
    // and content with %1 make sure that text resembling a placeholder is not filled in when the
    // page is put together.
    const struct { QString title, content; bool gb18030; } cases[] = {
        {"Tunvale", "<p>plain</p>", false},
        {"月光 & 星 %1%2%3 &", "<p>月光 %1 &amp;</p>", false},
        {"月光", "<p>\xF0\x9F\x8E\xB5 tune</p>", true}, // outside GBK
        {"\xF0\x9F\x8E\xB5", "<p>x</p>", true},
        {"t", "<p>end" + QString(QChar(0xd800)), false},
        {"t", lone + "<p>start</p>", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const Page page = Html::page(c.title, c.content, 404);
        EXPECT_EQ(page.status, 404);
        const QByteArray charset = c.gb18030 ? "GB18030" : "GBK";
        EXPECT_EQ(page.contentType, "text/html; charset=" + charset);
        const QString text = Text::fromGbk(page.body);
        // Decoding the body and converting it again with iconv must give the same bytes, so a page
        // assembled from separately converted pieces cannot differ from one converted whole.
        EXPECT_EQ(page.body, iconvGb18030(text));
        EXPECT_TRUE(text.contains("charset=" + charset + "\">"));
        EXPECT_TRUE(text.contains("<title>" + SiteText::htmlText(c.title) + "</title>"));
        // The content is expected unescaped, as given, apart from lone surrogates of either half
        // turned into "?".
        QString shown = c.content;
        shown.replace(QChar(0xd800), QLatin1Char('?')).replace(lone, QStringLiteral("?"));
        EXPECT_TRUE(text.contains(shown));
        EXPECT_TRUE(text.endsWith("</body></html>\n"));
    }
}

TEST(SitePages, SongResultsKeepTheScannerShape)
{
    QList<Song> songs;
    // The songs are chosen to strain the layout: very long fields, an album that looks like a file
    // name, and titles holding extensions, tags and an emoji. Every singer has an "s" in the name,
    // so the search below returns all ten.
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
    // This must stop the test on a mismatch, because the loops below index one list by the other's
    // size.
    ASSERT_EQ(shape.addresses.size(), found.size());
    EXPECT_GE(shape.smallestGap, 800);
    for (qsizetype i = 0; i < found.size(); ++i) {
        // Addresses must follow the order of the search and carry the song's id and its own
        // extension, whatever the title contains.
        EXPECT_EQ(shape.addresses[i], QStringLiteral("http://127.0.0.1:8631/media/%1.%2")
                                          .arg(found[i]->id)
                                          .arg(found[i]->extension)
                                          .toLatin1());
    }
    EXPECT_EQ(all.contentType, QByteArray("text/html; charset=GB18030")); // the emoji
    // The same bytes are read a second time, by the result parser, which must find the same
    // addresses in the same order.
    const QList<ResultParser::Candidate> parsed = ResultParser::parse(all.body, "a");
    ASSERT_EQ(parsed.size(), found.size());
    for (qsizetype i = 0; i < found.size(); ++i) {
        EXPECT_EQ(parsed[i].address, shape.addresses[i]);
        if (found[i]->title.startsWith("a.MP3")) { // markup in a title is written as text
            // The expected title has ".MP3" lowered to ".mp3" and its angle brackets as entities,
            // while the "&" stays bare.
            EXPECT_EQ(parsed[i].title,
                      QByteArray("a.mp3 b.wma &lt;/a&gt; & &lt;br clear=all&gt;"));
        }
    }

    // Only the first song matches, and the emoji song is not on the page, so the charset is GBK:
    // it depends on what the page shows, not on the whole library.
    const Page longOne = SearchPages::songResults(lib, QString(300, QChar(0x6708)), "h:1");
    EXPECT_EQ(resultShape(longOne.body).addresses.size(), 1);
    EXPECT_EQ(longOne.contentType, QByteArray("text/html; charset=GBK"));

    // The query itself contains ".mp3" and is repeated on the page; it must not be taken for a
    // result, and the list's markers must be there even with no songs.
    const Page none = SearchPages::songResults(lib, "x.mp3 歌曲名", "h:1");
    EXPECT_TRUE(resultShape(none.body).hasMarkers);
    EXPECT_TRUE(resultShape(none.body).addresses.isEmpty());
}

TEST(SitePages, LyricBlocks)
{
    // The third song matches the search but has no lyric lines, so only two blocks are expected.
    QList<Song> songs{makeSong("Night <Song>", "Mira"), makeSong("Night Two", ""),
                      makeSong("Night Three", "No lyrics")};
    songs[0].lyricLines = QStringList{"first & last", "", "second"};
    songs[1].lyricLines = QStringList{"only"};
    const Library lib(songs, ChartsFile());
    const QString text = page(SearchPages::lyricResults(lib, "night"));
    // The title is escaped, but the "&" in the lyrics stays bare. Each line ends in <BR>, so the
    // empty one shows as two in a row.
    EXPECT_TRUE(text.contains(QStringLiteral(
        "<P><FONT size=+1>Night &lt;Song&gt;</FONT> - Mira<BR>"
        "first & last<BR><BR>second<BR></P>")));
    // A song with no singer is shown under a fixed label for an unknown singer.
    EXPECT_TRUE(text.contains(QStringLiteral(
        "<P><FONT size=+1>Night Two</FONT> - 未知歌手<BR>only<BR></P>")));
    EXPECT_EQ(text.count(QStringLiteral("<FONT size=+1>")), 2);
    EXPECT_EQ(page(SearchPages::lyricResults(lib, "none")).count(QStringLiteral("<FONT")), 0);
}

// The chart window reads "zsmp3?word=" + raw text up to the quote, once per
// title and singer in order; a browser follows the encoded search link.
TEST(SitePages, ChartLinks)
{
    ChartsFile charts;
    // One title has quotes, which would end a quoted value early, and the other has "&" and a tag;
    // the second entry also lacks a singer. Both charts get the same entries, so that only the
    // page's layout differs.
    charts.charts["huaijiu"] = {ChartEntry{"Say \"Hi\"", "Mira"},
                                ChartEntry{"Tom & Jerry <b>", ""}};
    charts.charts["minge"] = charts.charts["huaijiu"];
    const Library lib({}, charts);
    // Collects the text from each marker up to the next quote. The search for the quote starts one
    // character in, so each value has at least one character.
    const auto markers = [](const QString &page) {
        QStringList out;
        const QString marker = QStringLiteral("zsmp3?word=");
        for (qsizetype at = page.indexOf(marker); at >= 0; at = page.indexOf(marker, at + 1)) {
            const qsizetype start = at + marker.size();
            out << page.mid(start, page.indexOf(QLatin1Char('"'), start + 1) - start);
        }
        return out;
    };
    const QString paired = page(BrowsePages::chart(lib, "huaijiu"));
    // The quotes in the title have become spaces, hence the two spaces before Hi and the one after
    // it. An absent singer still gives an entry, which keeps titles and singers in pairs.
    EXPECT_EQ(markers(paired),
              (QStringList{"Say  Hi ", "Mira", "Tom & Jerry <b>", QStringLiteral("未知歌手")}));
    // One link carries the word three ways: percent-encoded in href, raw in data-word, and with
    // its angle brackets escaped in the visible text. The marker text occurs in data-word only, so
    // the markers lambda does not pick up the encoded form.
    EXPECT_TRUE(paired.contains("<a href=\"/m?f=ms&amp;tn=baidump3&amp;ct=134217728&amp;lf=&amp;"
                                "rn=&amp;word=Tom%20%26%20Jerry%20%3Cb%3E&amp;lm=-1\" "
                                "data-word=\"zsmp3?word=Tom & Jerry <b>\">"
                                "Tom & Jerry &lt;b&gt;</a>"));
    const QString single = page(BrowsePages::chart(lib, "minge"));
    // This chart lists titles alone, so the same two entries give two markers instead of four.
    EXPECT_EQ(markers(single), (QStringList{"Say  Hi ", "Tom & Jerry <b>"}));
    EXPECT_EQ(BrowsePages::chart(lib, "nope").status, 404);
}

// Without charts.txt or category folders the categories follow the script of
// the name: Chinese names (pinyin order) in both Chinese singer categories,
// Latin ones in the Western one; bands only by folder.
TEST(SiteLibrary, CategoriesWithoutChartsFile)
{
    // The names cover Chinese, Latin and kana scripts, and the last song has no singer, which must
    // not produce an empty name in any category.
    QList<Song> songs{makeSong("1", QStringLiteral("王菲")), makeSong("2", QStringLiteral("陈奕迅")),
                      makeSong("3", "mira Stone"), makeSong("4", "Iron Owls"),
                      makeSong("5", QStringLiteral("雨桐乐队")), makeSong("6", QStringLiteral("あゆ")),
                      makeSong("7", "")};
    // The folder puts this singer among the bands and also keeps the name out of cmale and
    // cfemale, where its Chinese script would place it.
    songs[4].folders = QStringList{QStringLiteral("华人乐队组合")};
    const Library lib(songs, ChartsFile());
    auto names = [&lib](const char *key) {
        QStringList out;
        for (const Singer *s : lib.singersIn(key))
            out << s->name;
        return out;
    };
    // Pinyin puts Chen before Wang, the reverse of the order in the library.
    const QStringList chinese{QStringLiteral("陈奕迅"), QStringLiteral("王菲")};
    EXPECT_EQ(names("cmale"), chinese);
    EXPECT_EQ(names("cfemale"), chinese);
    EXPECT_EQ(names("cband"), QStringList{QStringLiteral("雨桐乐队")});
    EXPECT_EQ(names("jkmale"), QStringList{QStringLiteral("あゆ")});
    EXPECT_EQ(names("west"), (QStringList{"Iron Owls", "mira Stone"}));
    EXPECT_TRUE(names("jkband").isEmpty());
    const QString index = page(BrowsePages::singerIndex(lib));
    // The number after a category is the count of its singers, here the two Chinese names.
    EXPECT_TRUE(index.contains(QStringLiteral("华人男歌手</a>（2 位歌手）")));
    EXPECT_EQ(index.count(QStringLiteral("/pigmp3/singer.php?id=")), 7);
}

TEST(SitePages, EmptySearchSaysSo)
{
    const Library lib({makeSong("A", "S")}, ChartsFile());
    // An empty query and one without matches get different messages; the second repeats the word
    // searched for.
    EXPECT_TRUE(page(SearchPages::songResults(lib, "", "h:1")).contains(QStringLiteral("没有输入")));
    EXPECT_TRUE(
        page(SearchPages::songResults(lib, "zz", "h:1")).contains(QStringLiteral("没有“zz”")));
}

TEST(SitePages, RouterFindsMediaByIdOnly)
{
    const Library lib({makeSong("A", "S"), makeSong("B", "S", "", "wma")}, ChartsFile());
    const SiteRouter router(lib, "127.0.0.1:8631");
    // Ids come from the relative path that makeSong builds, so the tests can compute them without
    // asking the library.
    const QByteArray a = Library::idOf("A.mp3").toLatin1();
    const QByteArray b = Library::idOf("B.wma").toLatin1();
    const QByteArray singer = lib.singerNamed("S")->id.toLatin1();
    // A media address must match the song's id and extension exactly: another song's extension,
    // upper case, a leading 0 or a further path segment all give 404. The category page takes
    // yaogun but not topsongs, though that is a chart key too. A word that cannot be decoded gives
    // 400, not an empty search.
    const struct { QByteArray target; int status; QByteArray mediaId; } cases[] = {
        {"/media/" + b + ".wma", 200, b},   {"/media/" + a + ".mp3", 200, a},
        {"/media/" + b + ".mp3", 404, ""},  {"/media/" + b.toUpper() + ".wma", 404, ""},
        {"/media/" + a + ".MP3", 404, ""},  {"/media/0" + a + ".mp3", 404, ""},
        {"/media/1.mp3", 404, ""},          {"/media/" + a + ".mp3/x", 404, ""},
        {"/pigmp3/singer.php?id=" + singer, 200, ""}, {"/pigmp3/singer.php?id=9", 404, ""},
        {"/fenlei.php?fenlei=yaogun", 200, ""}, {"/fenlei.php?fenlei=topsongs", 404, ""},
        {"/pigmp3/pigjkband.php", 200, ""}, {"/m?word=%FF", 400, ""},
        {"/guestbook", 200, ""},            {"/etc/passwd", 404, ""},
    };
    for (const auto &c : cases) {
        const SiteReply r = router.route(c.target, "127.0.0.1:8631");
        // A reply without media counts as an empty id, so the rows with "" also check that no file
        // is attached.
        EXPECT_EQ(r.media ? r.media->id.toLatin1() : QByteArray(), c.mediaId) << c.target.data();
        // The page's status is compared only when no file is attached; a media reply is judged by
        // the id above.
        if (!r.media) {
            EXPECT_EQ(r.page.status, c.status) << c.target.data();
        }
    }
    // A media reply carries its content type in page.contentType, and it follows the song's
    // extension.
    EXPECT_EQ(router.route("/media/" + b + ".wma", "").page.contentType,
              QByteArray("audio/x-ms-wma"));
}

TEST(SitePages, LinkHostComesFromAFitHostHeader)
{
    const QString fallback = QStringLiteral("127.0.0.1:8631");
    // A usable host keeps its port and is lowered in case; a bracketed IPv6 address is accepted.
    // An empty header, a space or a slash falls back, and so does a name containing "http" or
    // "mp3", though it is otherwise well formed.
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
