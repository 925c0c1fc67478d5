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

// A GBK character whose second byte is an ASCII capital stays as it is.
TEST(Text, LowerSingleByteKeepsDoubleByteCharacters)
{
    const QByteArray in = QByteArray("AB\x81") + "A" + "Cd";
    EXPECT_EQ(Text::lowerSingleByte(in), QByteArray("ab\x81") + "A" + "cd");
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

TEST(Text, LocalFileTitle)
{
    EXPECT_EQ(Text::localFileTitle("/music/a.mp3"), "a");
    EXPECT_EQ(Text::localFileTitle("/music/a.mp3.mp3"), "a");
    EXPECT_EQ(Text::localFileTitle("/music/notes"), "");
    EXPECT_EQ(Text::localFileTitle(QStringLiteral("D:\\歌\\月亮.wma")), QStringLiteral("月亮"));
}

TEST(Text, PercentEncoding)
{
    EXPECT_EQ(Text::percentEncodeGbk(QStringLiteral("a b&c#%")), "a%20b%26c%23%25");
    EXPECT_EQ(Text::percentEncodeGbk(QStringLiteral("月")), "%D4%C2");
    EXPECT_EQ(Text::percentEncodeAddress(QStringLiteral("http://h/歌 1.mp3?w=月&x=%41")),
              "http://h/%E6%AD%8C%201.mp3?w=%D4%C2&x=%41");
}
