#include "app/requesthistoryfile.h"
#include "core/smallfile.h"
#include "core/text.h"
#include "support/processlimits.h"
#include "support/files.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}


} // namespace

TEST(RequestHistoryFile, LineEnds)
{
    const struct { QByteArray bytes; QStringList entries; } cases[] = {
        {"", {}},
        {"a", {u("a")}},
        {"a\r\n", {u("a")}},
        {"a\r\nb\rc\nd", {u("a"), u("b"), u("c"), u("d")}},
        {"a\n\r\nb\r", {u("a"), u(""), u("b")}},
        {"\r\n\r\n", {u(""), u("")}},
        {"a\r\r\nb", {u("a"), u(""), u("b")}},
        {"a\n\rb", {u("a"), u(""), u("b")}},
        {Text::toGbk(u("月亮\r\n歌")), {u("月亮"), u("歌")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RequestHistoryFile::parse(c.bytes), c.entries) << c.bytes.toHex().constData();
}

TEST(RequestHistoryFile, Serialize)
{
    EXPECT_EQ(RequestHistoryFile::serialize({}), QByteArray());
    EXPECT_EQ(RequestHistoryFile::serialize({u("a"), u(""), u("月")}),
              QByteArray("a\r\n\r\n") + Text::toGbk(u("月")) + "\r\n");
    // One entry stays one line.
    EXPECT_EQ(RequestHistoryFile::serialize({u("a\r\nb\nc")}), QByteArray("a b c\r\n"));
}

// Five requests a, b, a, c, d, each put at the top of the list, are saved
// newest first, repeats included, and read back the same.
TEST(RequestHistoryFile, RequestsNewestFirstRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(RequestHistoryFile::FileName);
    EXPECT_TRUE(RequestHistoryFile::load(path).isEmpty()); // missing file

    QStringList history = RequestHistoryFile::load(path);
    for (const char *request : {"a", "b", "a", "c", "d"})
        history.insert(0, u(request));
    RequestHistoryFile::save(path, history);
    EXPECT_EQ(readFile(path), QByteArray("d\r\nc\r\na\r\nb\r\na\r\n"));
    EXPECT_EQ(RequestHistoryFile::load(path), history);

    // The cleared history leaves an empty file.
    RequestHistoryFile::save(path, {});
    EXPECT_EQ(readFile(path), QByteArray());
    EXPECT_TRUE(RequestHistoryFile::load(path).isEmpty());
}

TEST(RequestHistoryFile, SaveFailureNamesThePath)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u("no/such/folder/Song_history.txt"));
    try {
        RequestHistoryFile::save(path, {u("a")});
        FAIL() << "save into a missing folder succeeded";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(path)) << e.what();
    }
    EXPECT_TRUE(RequestHistoryFile::load(dir.path()).isEmpty()); // a folder reads as empty
}

// The newest MaxEntries entries are kept, on loading and on saving.
TEST(RequestHistoryFile, KeepsTheNewestThousand)
{
    ASSERT_EQ(RequestHistoryFile::MaxEntries, 1000);
    QTemporaryDir dir;
    const QString path = dir.filePath(RequestHistoryFile::FileName);
    QStringList entries;
    for (int i = 0; i < 1500; ++i)
        entries << u("请求%1").arg(i);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(RequestHistoryFile::serialize(entries));
    file.close();
    EXPECT_EQ(RequestHistoryFile::load(path), entries.mid(0, 1000));

    RequestHistoryFile::save(path, entries.mid(100));
    EXPECT_EQ(readFile(path), RequestHistoryFile::serialize(entries.mid(100, 1000)));
}

// A history file over the bound is refused, naming the file, and never read
// into memory (here a sparse file of gigabytes).
TEST(RequestHistoryFile, OversizedFileIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(RequestHistoryFile::FileName);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a\r\nb\r\n");
        ASSERT_TRUE(file.resize(qint64(3) << 30));
    }
    AddressSpaceLimit limit(256 << 20);
    try {
        RequestHistoryFile::load(path);
        FAIL() << "an oversized history was read";
    } catch (const SmallFile::TooLarge &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(path)) << e.what();
    }
}
