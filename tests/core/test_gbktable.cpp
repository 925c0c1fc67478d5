#include "core/gbktable.h"

#include "core/text.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

// The tables must convert exactly as iconv does (through Text) whatever they
// take; what they refuse goes the slow way, so refusing is never wrong.

// Every two-byte character, alone and between ASCII, decodes as iconv decodes
// it, and nearly all of them are taken.
TEST(GbkTable, EveryTwoByteCharacterDecodesAsIconvDoes)
{
    int taken = 0;
    for (int lead = 0x81; lead <= 0xfe; ++lead) {
        for (int trail = 0x40; trail <= 0xfe; ++trail) {
            if (trail == 0x7f)
                continue;
            const QByteArray bytes = QByteArray("a") + char(lead) + char(trail) + "b";
            char16_t units[4];
            const qsizetype size = GbkTable::decode(bytes, units);
            if (size < 0)
                continue;
            ++taken;
            ASSERT_EQ(QString(reinterpret_cast<const QChar *>(units), size), Text::fromGbk(bytes))
                << lead << "," << trail;
        }
    }
    EXPECT_GT(taken, 23000);
}

// Every unit the tables encode is encoded as iconv encodes it; the common
// Chinese characters are taken.
TEST(GbkTable, EveryUnitTakenEncodesAsIconvDoes)
{
    int taken = 0;
    for (int unit = 0x80; unit <= 0xffff; ++unit) {
        const QString text = QStringLiteral("a") + QChar(char16_t(unit)) + QStringLiteral("b");
        char bytes[8];
        const qsizetype size = GbkTable::encode(text, bytes);
        if (size < 0)
            continue;
        ++taken;
        ASSERT_EQ(QByteArray(bytes, size), Text::toGbk(text)) << unit;
    }
    EXPECT_GT(taken, 20000);
    char bytes[32];
    EXPECT_GT(GbkTable::encode(QStringLiteral("月亮代表我的心"), bytes), 0);
}

// Four-byte characters (also of the first plane, such as the yen sign), bad
// and cut sequences, lone surrogates and pairs are refused.
TEST(GbkTable, RefusesWhatIsNotAsciiOrTwoBytes)
{
    char16_t units[8];
    for (const QByteArray &bytes :
         {Text::toGbk(QStringLiteral("\U0001F3B5")), Text::toGbk(QStringLiteral("\u00a5")),
          QByteArray("a\xd4"), QByteArray("\x80"), QByteArray("\xff"), QByteArray("\xd4\x7f"),
          QByteArray("\xd4\x30")}) {
        EXPECT_EQ(GbkTable::decode(bytes, units), -1) << bytes.toHex().constData();
    }
    char bytes[16];
    for (const QString &text : {QStringLiteral("\U0001F3B5"), QStringLiteral("\u00a5"),
                                QString(QChar(0xd800)),
                                QString(QChar(0xdc00)) + QStringLiteral("a")}) {
        EXPECT_EQ(GbkTable::encode(text, bytes), -1);
    }
}

// Random texts of ASCII and two-byte characters, with bad bytes mixed in:
// taken or not, the result equals iconv's.
TEST(GbkTable, RandomTextsMatchIconv)
{
    QRandomGenerator random(20261221);
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes;
        const int length = random.bounded(1, 40);
        for (int i = 0; i < length; ++i) {
            const bool ascii = random.bounded(2);
            bytes += char(ascii ? random.bounded(0x20, 0x80) : random.bounded(0x80, 0x100));
        }
        std::vector<char16_t> units(size_t(bytes.size()));
        const qsizetype size = GbkTable::decode(bytes, units.data());
        if (size < 0)
            continue;
        const QString text(reinterpret_cast<const QChar *>(units.data()), size);
        ASSERT_EQ(text, Text::fromGbk(bytes)) << bytes.toHex().constData();
        QByteArray back(text.size() * 2, '\0');
        const qsizetype written = GbkTable::encode(text, back.data());
        if (written >= 0) {
            ASSERT_EQ(back.first(written), Text::toGbk(text)) << bytes.toHex().constData();
        }
    }
}

// ASCII runs of every length around a two-byte and a refused character: the
// runs are taken several units at a time, and every boundary must hold.
TEST(GbkTable, AsciiRunsOfEveryLength)
{
    for (int before = 0; before <= 19; ++before) {
        for (int after = 0; after <= 19; ++after) {
            const QString ascii = QStringLiteral("<td>abcdefghijklmnopqrst");
            const QString text = ascii.left(before) + QStringLiteral("月") + ascii.right(after);
            QByteArray out(text.size() * 2, '\0');
            const qsizetype written = GbkTable::encode(text, out.data());
            ASSERT_EQ(out.first(written), Text::toGbk(text)) << before << ' ' << after;
            EXPECT_EQ(GbkTable::encodedSize(text), written);
            const QString refused = ascii.left(before) + QChar(0xd800) + ascii.right(after);
            EXPECT_EQ(GbkTable::encode(refused, out.data()), -1) << before << ' ' << after;
            EXPECT_EQ(GbkTable::encodedSize(refused), -1);
            const QString plain = ascii.left(before) + ascii.right(after);
            EXPECT_EQ(GbkTable::encode(plain, out.data()), plain.size());
            EXPECT_EQ(out.first(plain.size()), plain.toLatin1());
        }
    }
}
