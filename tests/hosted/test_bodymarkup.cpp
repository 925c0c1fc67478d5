/*
 * Feeds small pages to BodyMarkup and compares the exact output. Two tables pass decoded text to
 * bodyElement, one for the case of names and one for where the body is cut, and a third passes raw
 * bytes with a Content-Type value to pageCharset. The last test runs fromPage, where charset
 * choice, decoding and body cut have to agree, since one body in several encodings must give the
 * same bytes.
 */
#include "core/text.h"
#include "hosted/bodymarkup.h"

#include <gtest/gtest.h>

namespace {

struct BodyCase
{
    const char *page;
    const char *body;
};

} // namespace

// Only tag and attribute names change case; everything between them stays as
// the page wrote it.
TEST(BodyMarkup, RewritesNamesOnly)
{
    // White space and quotes are part of the expectation: the p tag keeps its newline and tab and
    // gains no end tag. Comments, declarations and script text are copied whole, so an HREF inside
    // them stays in capitals. In the plain text row a "<" before a space or a digit opens no tag.
    const BodyCase cases[] = {
        {"<body><a HREF=http://h/X.MP3 Target=_blank>Song <b>One</B></a><br CLEAR=all></body>",
         "<BODY><A href=http://h/X.MP3 target=_blank>Song <B>One</B></A><BR clear=all></BODY>"},
        {"<body  BGCOLOR = \"#FFF\" ><p\nCLASS=Big\tID='X'/>",
         "<BODY  bgcolor = \"#FFF\" ><P\nclass=Big\tid='X'/></BODY>"},
        {"<body><a TITLE=\"x>Y\" HREF='Q'>t</a></body>",
         "<BODY><A title=\"x>Y\" href='Q'>t</A></BODY>"},
        {"<body><!-- <a HREF=x> --><!DOCTYPE Foo><?Pi X?></body>",
         "<BODY><!-- <a HREF=x> --><!DOCTYPE Foo><?Pi X?></BODY>"},
        {"<body><script Type=x>if (a<b) document.write(\"<A HREF=x></A></body>\")</Script >"
         "</body>",
         "<BODY><SCRIPT type=x>if (a<b) document.write(\"<A HREF=x></A></body>\")</SCRIPT >"
         "</BODY>"},
        {"<body><style>P.X { color: Red }</style><textarea><B>Keep</B></textarea></body>",
         "<BODY><STYLE>P.X { color: Red }</STYLE><TEXTAREA><B>Keep</B></TEXTAREA></BODY>"},
        {"<body>A &AMP; b < c <3 </ x> &#X41;</body>",
         "<BODY>A &AMP; b < c <3 </ x> &#X41;</BODY>"},
        {"<body>月亮 <a Href=歌.mp3 TITLE=\"月\">歌</a></body>",
         "<BODY>月亮 <A href=歌.mp3 title=\"月\">歌</A></BODY>"},
    };
    for (const BodyCase &c : cases) {
        EXPECT_EQ(BodyMarkup::bodyElement(QString::fromUtf8(c.page)), QString::fromUtf8(c.body))
            << c.page;
    }
}

TEST(BodyMarkup, CutsTheBodyElement)
{
    // A tag name has to match whole, so bodyx is an ordinary tag and gets a BODY put around it.
    // The tag cut off inside its href value is copied as it stands. A page with only white space
    // after the head gives an empty string, not an empty element.
    const BodyCase cases[] = {
        // A "<body" in the head's title, a script or a comment is no body tag.
        {"<html><head><title><body></title><script>var s='<body>'</script><!--<body>-->"
         "</head><Body id=b>x</bOdy>after</html>",
         "<BODY id=b>x</BODY>"},
        // The last end tag closes the body.
        {"<body>a</body>b</body>c", "<BODY>a</BODY>b</BODY>"},
        // No end tag: up to </html>, or to the end of a page cut short.
        {"<html><body>a<p>b</html>", "<BODY>a<P>b</BODY>"},
        {"<body>a<a href=\"x", "<BODY>a<a href=\"x</BODY>"},
        {"<bodyx>a</bodyx>", "<BODY><BODYX>a</BODYX></BODY>"},
        // No body tag at all: what follows the head becomes the body.
        {"<html><head><title>t</title></head><p>x</p></html>", "<BODY><P>x</P></BODY>"},
        {"<html><frameset cols=2><frame SRC=a></frameset></html>",
         "<BODY><FRAMESET cols=2><FRAME src=a></FRAMESET></BODY>"},
        {"plain <b>text</b>", "<BODY>plain <B>text</B></BODY>"},
        {"<html><head><title>t</title></head> \r\n</html>", ""},
        {"", ""},
    };
    for (const BodyCase &c : cases) {
        EXPECT_EQ(BodyMarkup::bodyElement(QString::fromUtf8(c.page)), QString::fromUtf8(c.body))
            << c.page;
    }
}

TEST(BodyMarkup, FindsTheCharset)
{
    // The rows fix the precedence: a byte order mark beats the header, the header beats a meta
    // tag, and GB18030 is the fallback. In the third row the header's gb2312 wins over the page's
    // utf-8. An unknown header name falls through to the meta tag, but a meta tag in a comment or
    // after the body tag does not count.
    const struct
    {
        const char *contentType;
        const char *page;
        const char *charset;
    } cases[] = {
        {"text/html; charset=GBK", "", "GB18030"},
        {"text/html;Charset=\"utf-8\"", "", "UTF-8"},
        {"text/html; charset=gb2312", "<meta charset=utf-8>", "GB18030"},
        {"text/html", "<head><meta charset='UTF-8'></head>", "UTF-8"},
        {"", "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=gb2312\">",
         "GB18030"},
        {"", "<meta content=\"text/html; charset=big5\" http-equiv=content-type>", "BIG5-HKSCS"},
        {"", "<meta http-equiv=refresh content=\"0; charset=utf-8\"><meta charset=utf-8>",
         "UTF-8"},
        {"", "<!-- <meta charset=utf-8> --><body><meta charset=utf-8>", "GB18030"},
        {"", "<meta charset=utf-16>", "UTF-8"},
        {"text/html; charset=iso-8859-1", "", "WINDOWS-1252"},
        {"text/html; charset=x-no-such-set", "<meta charset=utf-8>", "UTF-8"},
        {"text/html; charset=utf-8//IGNORE", "", "GB18030"},
        {"text/html; charset=gbk", "\xef\xbb\xbf<p>", "UTF-8"},
        {"", "<p>nothing said", "GB18030"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(BodyMarkup::pageCharset(QByteArray(c.page), QByteArray(c.contentType)),
                  QByteArray(c.charset))
            << c.contentType << " | " << c.page;
    }
}

// The bytes of a GBK page come out unchanged outside the names, including a
// double-byte character whose second byte is an ASCII capital ("丂" is 81 40,
// "丄" is 81 41 "A").
TEST(BodyMarkup, GbkAndUtf8PagesBecomeGb18030Bytes)
{
    const QString body = QStringLiteral("<body>丂丄 <A HREF=\"http://h/月.mp3\">月亮 A</A></body>");
    const QByteArray expected =
        Text::toGbk(QStringLiteral("<BODY>丂丄 <A href=\"http://h/月.mp3\">月亮 A</A></BODY>"));
    // The literal is in two parts because a hex escape takes in every hex digit that follows, and
    // A is one. A failure here ends the test, as the comparisons below would then not cover that
    // byte pair.
    ASSERT_EQ(Text::toGbk(QStringLiteral("丄")), QByteArray("\x81" "A"));

    const QString page = QStringLiteral("<html><head><title>歌</title></head>") + body;
    EXPECT_EQ(BodyMarkup::fromPage(Text::toGbk(page), "text/html; charset=gbk"), expected);
    EXPECT_EQ(BodyMarkup::fromPage(Text::toGbk(page), "text/html"), expected);
    EXPECT_EQ(BodyMarkup::fromPage(page.toUtf8(), "text/html; charset=utf-8"), expected);
    const QString withMeta = QStringLiteral("<meta charset=\"utf-8\">") + page;
    EXPECT_EQ(BodyMarkup::fromPage(withMeta.toUtf8(), ""), expected);
    // The mark alone names the encoding here, and it must not reach the output, which starts with
    // the BODY tag.
    EXPECT_EQ(BodyMarkup::fromPage(QByteArray("\xef\xbb\xbf") + body.toUtf8(), ""), expected);
}
