#include "playlist/backgroundgridsave.h"

#include "playlist/gridfile.h"
#include "playlist/playlistmodel.h"
#include "support/files.h"
#include "support/loopbackserver.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The bytes the grid file of grid holds.
QByteArray bytesOf(const TextGridModel &grid)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    GridFile::write(grid, &buffer);
    return buffer.data();
}

void fill(PlaylistModel &list, int rows, const QString &stem)
{
    list.setRows(rows);
    for (int r = 0; r < rows; ++r) {
        list.setTitle(r, stem + QString::number(r));
        list.setAddress(r, QStringLiteral("http://h/%1.mp3").arg(r));
    }
}

struct BackgroundSave : ::testing::Test
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("list_history.txt"));
    PlaylistModel list;
    BackgroundGridSave save{list, path};
    QList<bool> results;
    BackgroundSave()
    {
        QObject::connect(&save, &BackgroundGridSave::saved, [this](bool ok) { results << ok; });
    }
};

} // namespace

// The file gets the list as it stood at start(), byte for byte as the grid
// file of that list, whatever changes while the worker writes.
TEST_F(BackgroundSave, WritesTheListAsItStoodAtStart)
{
    fill(list, 20'000, QStringLiteral("歌 "));
    const QByteArray atStart = bytesOf(list);
    save.start();
    list.setTitle(0, QStringLiteral("changed while saving"));
    list.removeRowRange(100, 5000);
    save.finish();
    EXPECT_EQ(readFile(path), atStart);
    ASSERT_TRUE(waitUntil([this] { return !results.isEmpty(); }));
    EXPECT_EQ(results, QList<bool>{true});
}

// Starts while a save runs are taken up by one more save, with the list as
// it stands when that save begins: the file ends with the last list.
TEST_F(BackgroundSave, AStartWhileSavingSavesTheNewestList)
{
    fill(list, 50'000, QStringLiteral("first "));
    save.start();
    fill(list, 30'000, QStringLiteral("second "));
    save.start();
    fill(list, 40'000, QStringLiteral("third "));
    save.start();
    ASSERT_TRUE(waitUntil([this] { return !save.isBusy() && results.size() >= 2; }));
    waitUntil([] { return false; }, 50); // a save that would still follow
    EXPECT_FALSE(save.isBusy());
    EXPECT_EQ(readFile(path), bytesOf(list));
    EXPECT_EQ(results, QList<bool>({true, true}));
}

// finish() drops the waiting save and returns once nothing writes the file;
// a file that cannot be written is reported and left as it was.
TEST_F(BackgroundSave, FinishLeavesNothingWritingAndFailuresAreReported)
{
    fill(list, 50'000, QStringLiteral("a "));
    save.start();
    save.start();
    save.finish();
    const QByteArray written = readFile(path);
    EXPECT_EQ(written, bytesOf(list));

    PlaylistModel other;
    BackgroundGridSave nowhere(other, dir.filePath(QStringLiteral("no/such/folder/list.txt")));
    QList<bool> outcome;
    QObject::connect(&nowhere, &BackgroundGridSave::saved, [&outcome](bool ok) { outcome << ok; });
    nowhere.start();
    ASSERT_TRUE(waitUntil([&outcome] { return !outcome.isEmpty(); }));
    EXPECT_EQ(outcome, QList<bool>{false});
}
