#include "playlistrig.h"

#include "core/text.h"
#include "playlist/gridfile.h"
#include "support/processlimits.h"
#include "support/files.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// What the kept files may hold that a save never wrote: a foreign first line,
// lines of any length, counts that need more memory than there is. None of it
// may cost a start of Tunvale or leave the lists unusable.

namespace {



void load(TextGridModel &grid, const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    GridFile::read(grid, &buffer);
}

constexpr qsizetype Bound = GridFile::MaxLineBytes;

} // namespace

// A kept playlist that was a plain title list, or cut after its first byte,
// leaves a playlist that adds, imports, clears and saves with five columns.
TEST(GridBounds, ForeignKeptPlaylistLeavesAUsableList)
{
    for (const QByteArray &kept : {QByteArray("1,1\r\n"), QByteArray("5"),
                                   QByteArray("Song A\r\nSong B\r\n")}) {
        PlaylistRig rig;
        QTemporaryDir dir;
        const QString path = dir.filePath(PlaylistActions::KeptPlaylistFileName);
        writeFile(path, kept);
        rig.actions.restoreKeptPlaylist(path);
        rig.actions.clearPlaylist();
        rig.actions.addSong(QStringLiteral("A"));
        rig.actions.addSong(QStringLiteral("B"));
        EXPECT_EQ(rig.list(), (QStringList{"A", "B"})) << kept.constData();
        rig.actions.replacePlaylist({{QStringLiteral("X"), QStringLiteral("http://h/x.mp3")}});
        EXPECT_EQ(rig.list(), QStringList{"X|http://h/x.mp3"}) << kept.constData();
        rig.actions.saveKeptPlaylist(path);
        EXPECT_TRUE(readFile(path).startsWith("5,1\r\n")) << kept.constData();
    }
}

// A line longer than the bound keeps its first MaxLineBytes bytes, cut before
// a character that would not fit whole; the rest of it is skipped and the
// lines after it read as usual.
TEST(GridBounds, LongLinesAreCutOnACharacterBoundary)
{
    const QByteArray moon = Text::toGbk(QStringLiteral("月"));                // 2 bytes
    const QByteArray note = Text::toGbk(QStringLiteral("\U0001F3B5"));        // 4 bytes
    ASSERT_EQ(note.size(), 4);
    const struct {
        const char *name;
        QByteArray head;   // after "1,0,"
        QByteArray repeat; // repeated past the bound
        const char *end;   // the line's end
        qsizetype expected; // bytes of the cell kept
    } cases[] = {
        {"single bytes", "", "a", "\r\n", Bound - 4},
        {"double bytes split by the bound", "x", moon, "\r\n", Bound - 5},
        {"double bytes that fit", "", moon, "\n", Bound - 4},
        {"four bytes split by the bound", "xy", note, "\r\n", Bound - 6},
        {"the last line, unended", "", "b", "", Bound - 4},
    };
    for (const auto &c : cases) {
        QByteArray cell = c.head;
        while (cell.size() < 3 * Bound)
            cell += c.repeat;
        TextGridModel grid(2, 2);
        const QByteArray after = c.end[0] ? QByteArray("1,1,after\r\n") : QByteArray();
        load(grid, "2,2\r\n1,0," + cell + c.end + after);
        const QByteArray kept = Text::toGbk(grid.cell(0, 1));
        EXPECT_EQ(kept.size(), c.expected) << c.name;
        EXPECT_TRUE(kept == cell.first(c.expected)) << c.name;
        EXPECT_FALSE(grid.cell(0, 1).contains(QChar(0xfffd))) << c.name;
        if (!after.isEmpty()) {
            EXPECT_EQ(grid.cell(1, 1), QStringLiteral("after")) << c.name;
        }
    }
}

// A history that is gigabytes of NUL bytes in one line (a sparse file) reads
// in bounded memory: the long line is cut and the lines after it count. As a
// file to load it is refused by its size.
TEST(GridBounds, GigabyteLineLoadsInBoundedMemory)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(HistoryActions::HistoryFileName);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("2,2\r\n1,0,first\r\n");
        ASSERT_TRUE(file.resize(qint64(2) << 30));
        ASSERT_TRUE(file.seek(file.size()));
        file.write("\r\n1,1,after\r\n");
    }
    HistoryModel history;
    {
        AddressSpaceLimit limit(256 << 20);
        ASSERT_TRUE(limit.active());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_NO_THROW(GridFile::read(history, &file));
    }
    // As a file to load, gigabytes are no list.
    HistoryModel loaded;
    EXPECT_THROW(LoadGridFile(loaded, path), GridFileError);
    EXPECT_EQ(history.cell(0, 1), QStringLiteral("first"));
    EXPECT_EQ(history.cell(1, 1), QStringLiteral("after"));
    EXPECT_EQ(history.cell(0, 0), QString(Bound, QChar(0)));
}

// Counts that need more memory than there is fail the restore, which then
// leaves the designed empty list and history: a bad kept file never stops
// Tunvale starting.
TEST(GridBounds, RestoreSurvivesMemoryRunningOut)
{
    SKIP_WHERE_NEW_CANNOT_FAIL();
    QTemporaryDir dir;
    const QString playlistPath = dir.filePath(PlaylistActions::KeptPlaylistFileName);
    const QString historyPath = dir.filePath(HistoryActions::HistoryFileName);
    writeFile(playlistPath, "5,1000000\r\n1,0,A\r\n");
    writeFile(historyPath, "2,1000000\r\n0,0,a\r\n");

    PlaylistRig rig;
    {
        // A million rows take some 16 MB (a row holds no texts until one is stored).
        AddressSpaceLimit limit(8 << 20);
        ASSERT_TRUE(limit.active());
        EXPECT_NO_THROW(rig.actions.restoreKeptPlaylist(playlistPath));
        EXPECT_NO_THROW(rig.historyActions.restoreHistory(historyPath));
    }
    EXPECT_EQ(rig.playlist.rows(), 1);
    EXPECT_EQ(rig.playlist.columns(), 5);
    EXPECT_TRUE(rig.playlist.isEmpty());
    EXPECT_EQ(rig.history.rows(), 1);
    EXPECT_EQ(rig.history.columns(), 2);
    EXPECT_EQ(rig.history.requestText(0), QString());
    rig.actions.addSong(QStringLiteral("A"));
    EXPECT_EQ(rig.list(), QStringList{"A"});

    // With the memory there, the same files load.
    rig.actions.restoreKeptPlaylist(playlistPath);
    EXPECT_EQ(rig.playlist.rows(), 1000000);
    EXPECT_EQ(rig.playlist.title(0), QStringLiteral("A"));
}
