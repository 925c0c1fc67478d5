#include "core/savefile.h"

#include "support/failure.h"
#include "support/files.h"
#include "support/processlimits.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>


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

// A failure says the system's reason, not an unknown error.
TEST(SaveFile, FailureSaysTheSystemsReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list_history.txt"));
    writeFile(path, "old");
    FileSizeLimit limit(10);
    ASSERT_TRUE(limit.active());
    try {
        SaveFile::write(path, QByteArray(1000, 'n'));
        FAIL() << "saved past the limit";
    } catch (const SaveFileError &error) {
        EXPECT_EQ(error.reason(), QStringLiteral("写入失败（%1）")
                                      .arg(QString::fromLocal8Bit(std::strerror(EFBIG))));
    }
}

namespace {

// A folder that takes no new file, holding one file the user may write,
// "list_history.txt" with old; and a state folder of the user's own. As root,
// both belong to the user runUnprivileged() becomes.
struct ClosedFolder
{
    QTemporaryDir dir;
    QTemporaryDir state;
    QString path;

    explicit ClosedFolder(const QByteArray &old)
        : path(dir.filePath(QStringLiteral("list_history.txt")))
    {
        writeFile(path, old);
        for (const QString &owned : {path, state.path()}) {
            if (geteuid() == 0) {
                EXPECT_EQ(::chown(QFile::encodeName(owned).constData(), UnprivilegedId,
                                  UnprivilegedId), 0);
            }
        }
        ::chmod(QFile::encodeName(state.path()).constData(), 0755);
        ::chmod(QFile::encodeName(dir.path()).constData(), 0555);
    }
    ~ClosedFolder() { ::chmod(QFile::encodeName(dir.path()).constData(), 0755); }
    // Inside the unprivileged child.
    void useState() const { qputenv("XDG_STATE_HOME", QFile::encodeName(state.path())); }
    bool nothingKept() const { return QDir(state.path() + QStringLiteral("/tunvale")).isEmpty(); }
};

} // namespace

// In place, a full disk or a size limit strikes before an old byte is
// overwritten: the old file stays whole, and no copy of it is left kept.
TEST(SaveFile, InPlaceFullDiskKeepsTheOldFile)
{
    ClosedFolder folder("old");
    const int result = runUnprivileged([&] {
        folder.useState();
        FileSizeLimit limit(400);
        const QString failure = failureOf([&] {
            SaveFile::write(folder.path, QByteArray(100000, 'n'));
        });
        if (!failure.contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
            return 1;
        return readFile(folder.path) == "old" ? (folder.nothingKept() ? 0 : 3) : 2;
    });
    EXPECT_EQ(result, 0) << "1: not said, 2: the old file was cut, 3: a copy was left";
}

// A save in place killed at any moment leaves the old file or the new one:
// the old bytes kept meanwhile are put back at the next start.
TEST(SaveFile, InPlaceKillLeavesNoCutFile)
{
    const QByteArray old(4 << 20, 'o');
    const QByteArray fresh(48 << 20, 'n');
    ClosedFolder folder(old);
    const int result = runUnprivileged([&] {
        folder.useState();
        int recovered = 0;
        for (int round = 0; round < 6; ++round) {
            const pid_t saver = ::fork();
            if (saver == 0) {
                try {
                    SaveFile::write(folder.path, fresh);
                } catch (...) {
                    ::_exit(1);
                }
                ::_exit(0);
            }
            // Killed as soon as the copy of the old bytes is there.
            for (int i = 0; i < 20000 && folder.nothingKept(); ++i)
                ::usleep(100);
            ::kill(saver, SIGKILL);
            ::waitpid(saver, nullptr, 0);
            if (SaveFile::recover(folder.path))
                ++recovered;
            const QByteArray now = readFile(folder.path);
            if (now != old && now != fresh)
                return 1;
            if (!folder.nothingKept())
                return 2;
            // The next round starts from the old file again.
            if (now != old) {
                SaveFile::write(folder.path, old);
                ++round;
            }
        }
        return recovered > 0 ? 0 : 3;
    });
    EXPECT_EQ(result, 0) << "1: a cut file, 2: a copy left after recover(), 3: never cut short";
}

// A save killed while it wrote its copy of the old bytes never touched the
// file itself; the copy's temporary file it leaves in the state folder
// (named after the file's path) is dropped by the next start's recover().
TEST(SaveFile, RecoverDropsTheTemporaryFileOfACopyCutShort)
{
    QTemporaryDir dir;
    QTemporaryDir state;
    const QByteArray stateBefore = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    const QString path = dir.filePath(QStringLiteral("list_history.txt"));
    writeFile(path, "old");
    const QByteArray key =
        QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha1).toHex();
    ASSERT_TRUE(QDir().mkpath(state.filePath(QStringLiteral("tunvale"))));
    const QString leftover = state.filePath(
        QStringLiteral("tunvale/unfinished-%1.Ab3xYz").arg(QString::fromLatin1(key)));
    writeFile(leftover, QFile::encodeName(path) + "\nold bytes half");
    const QString other = state.filePath(QStringLiteral("tunvale/unfinished-other.Ab3xYz"));
    writeFile(other, "another file's");

    EXPECT_FALSE(SaveFile::recover(path));
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_EQ(readFile(path), QByteArray("old"));
    qputenv("XDG_STATE_HOME", stateBefore);
}
