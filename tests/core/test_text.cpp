#include "core/text.h"

#include <gtest/gtest.h>

TEST(Text, GbkRoundTripAndBytes)
{
    const QString title = QStringLiteral("月亮代表我的心");
    const QByteArray gbk = Text::toGbk(title);
    EXPECT_EQ(gbk.size(), 14);
    EXPECT_EQ(QByteArray("\xd4\xc2"), gbk.left(2)); // 月 in GBK
    EXPECT_EQ(Text::fromGbk(gbk), title);
    QString utf8;
    ASSERT_TRUE(Text::decode(QByteArray("caf\xc3\xa9"), "UTF-8", &utf8));
    EXPECT_EQ(utf8, QStringLiteral("café"));
}

// One bad unit or sequence becomes one U+FFFD and the text after it reads on;
// in UTF-16 a byte skipped too few would shift every later character.
TEST(Text, DecodingSkipsOneWholeBadSequence)
{
    const QString bad(QChar::ReplacementCharacter);
    const QString link = QStringLiteral("<a href=http://h/x.mp3>");
    const QByteArray le(reinterpret_cast<const char *>(link.utf16()), link.size() * 2);
    QByteArray be;
    for (qsizetype i = 0; i < le.size(); i += 2)
        be += QByteArray(1, le[i + 1]) + le[i];
    const struct
    {
        const char *charset;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"UTF-16LE", QByteArray("a\0\x3d\xd8", 4) + le, "a" + bad + link},  // lone high
        {"UTF-16LE", QByteArray("\x00\xdc", 2) + le, bad + link},             // lone low
        {"UTF-16BE", QByteArray("\xd8\x3d", 2) + be, bad + link},
        {"UTF-16", QByteArray("\xff\xfe\x3d\xd8", 4) + le, bad + link},     // after a mark
        {"UTF-16LE", QByteArray("a\0\x3d\xd8", 4), "a" + bad},               // cut pair
        {"UTF-16LE", QByteArray("a\0b", 3), "a" + bad},                         // odd byte
        {"UTF-8", QByteArray("\xe6\xad") + "A", bad + "A"},                    // cut character
        {"UTF-8", QByteArray("\xff\xfe") + "A", bad + bad + "A"},
        {"GB18030", QByteArray("\x81 x"), bad + " x"},     // the blank that broke it stays
        {"GB18030", QByteArray("ab\xd4"), "ab" + bad},     // cut at the end
    };
    for (const auto &c : cases) {
        QString text;
        ASSERT_TRUE(Text::decode(c.bytes, c.charset, &text)) << c.charset;
        EXPECT_EQ(text, c.text) << c.charset << " " << c.bytes.toHex().constData();
    }
    EXPECT_EQ(Text::fromGbk(QByteArray("\xd4\xc2\x81") + "<a>"),
              QStringLiteral("月") + bad + "<a>");
}

// A lone surrogate has no GB18030 form; it becomes "?" and the rest stays whole.
TEST(Text, LoneSurrogateBecomesOneQuestionMark)
{
    const QString pair = QString::fromUcs4(U"\U0001F600");
    EXPECT_EQ(Text::fromGbk(Text::toGbk(pair)), pair);
    EXPECT_EQ(Text::toGbk(QStringLiteral("a") + QChar(0xd83d) + QStringLiteral("b月")),
              QByteArray("a?b\xd4\xc2"));
    EXPECT_EQ(Text::toGbk(QStringLiteral("月") + QChar(0xdc00)), QByteArray("\xd4\xc2?"));
}

// A GBK character whose second byte is an ASCII capital stays as it is.
TEST(Text, LowerSingleByteKeepsDoubleByteCharacters)
{
    const QByteArray in = QByteArray("AB\x81") + "A" + "Cd";
    EXPECT_EQ(Text::lowerSingleByte(in), QByteArray("ab\x81") + "A" + "cd");
}

// Every kind of line break becomes CR LF, a CR LF pair counts once, and an
// unended last line stays unended: the joined form of splitLines().
TEST(Text, CrLfLinesWritesEveryBreakAsCrLf)
{
    const struct
    {
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"", ""},
        {"a", "a"},
        {"a\r\nb", "a\r\nb"},
        {"a\rb\nc\r\n", "a\r\nb\r\nc\r\n"},
        {"\n\r\r\n\n\r", "\r\n\r\n\r\n\r\n\r\n"},
        {"\r", "\r\n"},
        {QByteArray("x\0y\n", 4), QByteArray("x\0y\r\n", 5)},
    };
    for (const auto &c : cases) {
        QByteArray joined;
        for (const Text::Line &line : Text::splitLines(c.in))
            joined += line.text + (line.ending.isEmpty() ? "" : "\r\n");
        EXPECT_EQ(Text::crLfLines(c.in), c.out) << c.in.toStdString();
        EXPECT_EQ(joined, c.out) << c.in.toStdString();
    }
}

// One converter for many texts decodes each as fromGbk() does, a text cut
// inside a character or holding a bad byte never spilling into the next.
TEST(Text, FromGbkListDecodesEachTextAlone)
{
    const QList<QByteArray> texts = {"plain", "\xb3\xbf\xb9\xe2", "\xb3", "\xbf\xb9",
                                     "", QByteArray("a\0b", 3), "x\xffy", "\x81\x30\x81\x30"};
    QStringList each;
    for (const QByteArray &text : texts)
        each << Text::fromGbk(text);
    EXPECT_EQ(Text::fromGbkList(texts), each);
    EXPECT_EQ(each.at(1), QStringLiteral("晨光"));
}

// A text past the bound is cut and marked; a surrogate pair is never split.
TEST(Text, ShownPartIsBounded)
{
    const QString pair = QString::fromUcs4(U"\U0001F3B5");
    const QString ellipsis(QChar(0x2026));
    EXPECT_EQ(Text::shownPart(QStringLiteral("abcd"), 4), QStringLiteral("abcd"));
    EXPECT_EQ(Text::shownPart(QStringLiteral("abcde"), 4), QStringLiteral("abc") + ellipsis);
    EXPECT_EQ(Text::shownPart(QStringLiteral("ab") + pair + "cd", 4),
              QStringLiteral("ab") + ellipsis);
    EXPECT_EQ(Text::shownPart(QStringLiteral("a") + pair + "cd", 4), "a" + pair + ellipsis);
    EXPECT_EQ(Text::shownPart(QString(5000000, 'x')).size(), Text::ShownUnits);
}

TEST(Text, FileExtensionRule)
{
    const struct { const char *name; const char *extension; } cases[] = {
        {"a.mp3", ".mp3"},        {"http://h/x/a.MP3", ".MP3"}, {"noext", ""},
        {"c:\\dir.d\\file", ""},  {"a.b:c", ""},               {"dir.d/file", ".d/file"},
        {"x.", "."},              {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Text::fileExtension(QString::fromUtf8(c.name)), QString::fromUtf8(c.extension))
            << c.name;
}

// Only "/" separates the folders of a local path: ":" and "\" belong to the name.
TEST(Text, LocalFileTitle)
{
    const struct { const char *path; const char *title; } cases[] = {
        {"/music/a.mp3", "a"},
        {"/music/a.mp3.mp3", "a"},
        {"/music/notes", ""},
        {"/歌/月亮.wma", "月亮"},
        {"/m/Live: Song.mp3", "Live: Song"},
        {"/m/AC\\DC - Song.mp3", "AC\\DC - Song"},
        {"/m.d/a:b", ""},
        {"a.mp3", "a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Text::localFileTitle(QString::fromUtf8(c.path)), QString::fromUtf8(c.title))
            << c.path;
}

TEST(Text, PercentEncoding)
{
    EXPECT_EQ(Text::percentEncodeGbk(QStringLiteral("a b&c#%")), "a%20b%26c%23%25");
    EXPECT_EQ(Text::percentEncodeGbk(QStringLiteral("月")), "%D4%C2");
    EXPECT_EQ(Text::percentEncodeAddress(QStringLiteral("http://h/歌 1.mp3?w=月&x=%41")),
              "http://h/%E6%AD%8C%201.mp3?w=%D4%C2&x=%41");
}
