#include "core/savefile.h"

#include "support/processlimits.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>


TEST(SaveFile, ReplacesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tvl.ini"));
    writeFile(path, QByteArray(5000, 'x'));
    SaveFile::write(path, QByteArray("new"));
    EXPECT_EQ(readFile(path), QByteArray("new"));
    SaveFile::write(path, QByteArray());
    EXPECT_EQ(readFile(path), QByteArray());
}

// Each way a save fails keeps the old file and leaves no temporary file; the
// error names the file and says why, in words a user reads.
TEST(SaveFile, FailuresKeepTheOldFileAndSayWhy)
{
    const struct {
        const char *name;
        qint64 sizeLimit; // 0: none
        qsizetype size;
        bool writerGivesUp;
        const char *reason;
    } cases[] = {
        {"the buffered last block fails at the flush", 10, 1000, false, "写入失败（"},
        {"a block too large to buffer fails at once", 10, 100000, false, "写入失败（"},
        {"the writer gives up", 0, 1000, true, "写入失败"},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Song_history.txt"));
        writeFile(path, "old");
        const QByteArray bytes(c.size, 'n');
        try {
            std::unique_ptr<FileSizeLimit> limit;
            if (c.sizeLimit > 0)
                limit = std::make_unique<FileSizeLimit>(c.sizeLimit);
            SaveFile::write(path, [&](QIODevice *device) {
                return device->write(bytes) == bytes.size() && !c.writerGivesUp;
            });
            ADD_FAILURE() << c.name << ": no error";
        } catch (const SaveFileError &error) {
            EXPECT_EQ(error.path(), path) << c.name;
            EXPECT_TRUE(error.reason().startsWith(QString::fromUtf8(c.reason)))
                << c.name << ": " << error.what();
            EXPECT_EQ(error.message(),
                      QStringLiteral("无法保存文件 ") + path + QStringLiteral("：") + error.reason());
        }
        EXPECT_EQ(readFile(path), QByteArray("old")) << c.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Song_history.txt"})
            << c.name;
    }
}

TEST(SaveFile, FolderThatIsMissingCannotCreate)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/HistoryList.txt"));
    try {
        SaveFile::write(path, QByteArray("x"));
        FAIL() << "saved into a missing folder";
    } catch (const SaveFileError &error) {
        EXPECT_TRUE(error.reason().startsWith(QStringLiteral("无法创建文件"))) << error.what();
    }
}
