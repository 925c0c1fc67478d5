/*
 * Checks how arbitrary text becomes one file name of limited length, and how byte counts become
 * progress captions. Length is measured in UTF-8 bytes, not in QString units, so the long-name
 * cases use characters of one, three and four bytes. The make() tests compare strings only, while
 * the folder test creates real files in a temporary tree to see where the names lead. The progress
 * tests are plain tables of values chosen at rounding and overflow limits.
 */
#include "core/safefilename.h"
#include "core/transferprogress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

// That makes 300 bytes, more than the 255 a name may have.
const QString kChinese300 = QString(100, QChar(0x6708)); // 月: 3 bytes in UTF-8

} // namespace

// Each "/" or NUL becomes one "_". A name that is exactly "." or "..", or that starts with "-",
// gets "_" in front, while "../../etc/passwd" needs no prefix once its slashes are gone. Backslash
// and colon stay, and an empty name stays empty.
TEST(SafeFileName, MakesOneHarmlessName)
{
    const struct
    {
        QString name;
        QString safe;
    } cases[] = {
        {QStringLiteral("Song A.mp3"), QStringLiteral("Song A.mp3")},
        {QStringLiteral("AC/DC.mp3"), QStringLiteral("AC_DC.mp3")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral(".._.._etc_passwd")},
        {QStringLiteral("."), QStringLiteral("_.")},
        {QStringLiteral(".."), QStringLiteral("_..")},
        {QStringLiteral("-rf.mp3"), QStringLiteral("_-rf.mp3")},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b.wma"), QStringLiteral("a_b.wma")},
        // An address's extension may hold "/": it is part of the one name.
        {QStringLiteral("t./../x"), QStringLiteral("t._.._x")},
        {QStringLiteral("a\\b:c"), QStringLiteral("a\\b:c")},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SafeFileName::make(c.name), c.safe) << qPrintable(c.name);
}

// A name too long for the file system is cut after a whole character; the
// extension stays unless it is itself most of the name.
TEST(SafeFileName, CutsLongNamesOnACharacterBoundary)
{
    // The extension takes 4 of the 255 bytes, leaving 251 for the stem: 83 characters are 249
    // bytes, and one more would need 252.
    const QString withExtension = SafeFileName::make(kChinese300 + QStringLiteral(".mp3"));
    EXPECT_EQ(withExtension, QString(83, QChar(0x6708)) + QStringLiteral(".mp3"));
    EXPECT_EQ(SafeFileName::make(kChinese300), QString(85, QChar(0x6708)));

    const QString clef = QString::fromUcs4(U"\U0001D11E"); // 4 bytes, a surrogate pair
    QString pairs;
    for (int i = 0; i < 70; ++i)
        pairs += clef;
    // 70 clefs are 280 bytes; 63 of them make 252, and a 64th would reach 256. A last unit that is
    // a high surrogate would mean a pair was split.
    const QString cut = SafeFileName::make(pairs);
    EXPECT_EQ(cut.toUtf8().size(), 252);
    EXPECT_FALSE(cut.back().isHighSurrogate());

    // The extension alone exceeds the limit, so it cannot be kept whole, and the result fills all
    // 255 bytes.
    const QString longExtension = QStringLiteral("a.") + QString(300, QLatin1Char('x'));
    EXPECT_EQ(SafeFileName::make(longExtension).toUtf8().size(), 255);
    // With a limit of 8, ".mp3" takes 4 and leaves 4 for "abcd".
    EXPECT_EQ(SafeFileName::make(QStringLiteral("abcdef.mp3"), 8), QStringLiteral("abcd.mp3"));
}

// Every hostile title names a file directly inside the folder, one that can
// be created there.
TEST(SafeFileName, StaysInsideTheFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The folder lies one level below the temporary root, so a name that climbs out with ".."
    // would leave its file in the root, where the listing at the end shows it.
    const QString folder = root.filePath(QStringLiteral("down"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString titles[] = {
        QStringLiteral("../outside.mp3"), QStringLiteral(".."), QStringLiteral("."),
        QStringLiteral("-n.mp3"), kChinese300 + QStringLiteral(".mp3"),
        QStringLiteral("x") + QChar(0) + QStringLiteral("/../../y"), QStringLiteral("/abs"),
    };
    for (const QString &title : titles) {
        const QString path = SafeFileName::inFolder(folder, title);
        EXPECT_TRUE(path.startsWith(folder + QLatin1Char('/'))) << qPrintable(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
        file.close();
        // The prefix check above compares text only and would accept "down/../x"; canonical paths
        // resolve such steps. They exist only for existing files, hence the file is created first.
        EXPECT_EQ(QFileInfo(path).canonicalPath(), QFileInfo(folder).canonicalFilePath());
    }
    EXPECT_EQ(QDir(root.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("down")});
    // A folder given with a trailing slash must not produce a double one.
    EXPECT_EQ(SafeFileName::inFolder(folder + QLatin1Char('/'), QStringLiteral("a")),
              folder + QStringLiteral("/a"));
}

// Percentages round down, so 29999999 of 30000000 is still 99 and 100 means complete. Multiplying
// the largest qint64 by 100 would overflow, which the last two rows would reveal.
TEST(TransferProgress, WholePercentNeverOverflows)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    const struct
    {
        qint64 received, total, percent;
    } cases[] = {
        {0, 30000000, 0},
        {29999999, 30000000, 99},
        {30000000, 30000000, 100},
        {100000000, 104857600, 95},
        {qint64(1) << 40, qint64(1) << 41, 50},
        {max, max, 100},
        {max / 3, max, 33},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TransferProgress::wholePercent(c.received, c.total), c.percent)
            << c.received << "/" << c.total;
    EXPECT_EQ(TransferProgress::percentText(45, 100), QStringLiteral("45%"));
}

// Without an announced length the caption counts kilobytes, then megabytes
// from 10 000 K on, so that it stays within five characters up to 10 000 M.
TEST(TransferProgress, CaptionWithoutLengthSwitchesToMegabytes)
{
    // K is 1024 bytes and both units round down: 1000 bytes give 0K, and 126000 / 1024 gives 123K.
    // The rows on either side of the switch are one byte apart: 10000 * 1024 bytes are about 9.8
    // M, shown as 9M.
    const struct
    {
        qint64 received;
        const char *caption;
    } cases[] = {
        {0, "0K"},
        {1000, "0K"},
        {126000, "123K"},
        {9999 * 1024 + 1023, "9999K"},
        {10000 * 1024, "9M"},
        {14528 * 1024, "14M"},
        {qint64(1) << 40, "1048576M"},
        {std::numeric_limits<qint64>::max(), "8796093022207M"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TransferProgress::kilobytesText(c.received), QString::fromUtf8(c.caption))
            << c.received;
}
