#include "apprig.h"
#include "playlist/gridfile.h"
#include "playlist/playlistactions.h"
#include "support/files.h"

#include <QBuffer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A kept playlist of rows songs in a form Tunvale reads but never writes
// (LF line ends, no width lines): any save of it changes its bytes.
QByteArray foreignList(int rows)
{
    QByteArray bytes = "5," + QByteArray::number(rows) + "\n";
    for (int r = 0; r < rows; ++r)
        bytes += "1," + QByteArray::number(r) + ",Song " + QByteArray::number(r) + "\n";
    return bytes;
}

// The same list in the bytes Tunvale writes.
QByteArray ownList(int rows)
{
    PlaylistModel playlist;
    QBuffer in;
    in.setData(foreignList(rows));
    in.open(QIODevice::ReadOnly);
    GridFile::read(playlist, &in);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EXPECT_TRUE(GridFile::write(playlist, &out));
    return out.data();
}

} // namespace

// The kept list is read on a worker: a close before it is in the list (a
// logout, a signal at start) waits for the rest and writes the whole list,
// the same bytes, never the part read or the empty list shown meanwhile.
TEST(KeptListLoad, ACloseDuringTheLoadWritesTheWholeList)
{
    for (const int rows : {10, 300'000}) {
        AppRig rig;
        const QString list = rig.dir + PlaylistActions::KeptPlaylistFileName;
        const QByteArray bytes = ownList(rows);
        writeFile(list, bytes);
        rig.start();
        rig.app->keepListsSaved();
        rig.app->closeMainWindow();
        EXPECT_EQ(readFile(list), bytes) << rows << " rows";
        EXPECT_TRUE(rig.messages.isEmpty()) << rows << " rows";
    }
}

// The list fills once the event loop runs, and reading it back writes
// nothing; a change made before it has filled waits for it and changes the
// whole list, which the closing save then writes.
TEST(KeptListLoad, TheListFillsAfterTheStart)
{
    constexpr int Rows = 100'000;
    {
        AppRig rig;
        const QString list = rig.dir + PlaylistActions::KeptPlaylistFileName;
        writeFile(list, foreignList(Rows));
        rig.start();
        rig.app->keepListsSaved();
        QTest::qWait(Application::SaveDelayMs * 2);
        EXPECT_EQ(readFile(list), foreignList(Rows)) << "reading the kept list writes nothing";
        EXPECT_EQ(rig.app->playlist().rows(), Rows);
        EXPECT_EQ(rig.app->playlist().title(Rows - 1), QStringLiteral("Song 99999"));
    }
    {
        AppRig rig;
        const QString list = rig.dir + PlaylistActions::KeptPlaylistFileName;
        writeFile(list, foreignList(Rows));
        rig.start();
        rig.app->keepListsSaved();
        rig.app->playlistActions().addSong(QStringLiteral("Added"));
        rig.app->closeMainWindow();
        const QByteArray saved = readFile(list);
        EXPECT_TRUE(saved.startsWith("5," + QByteArray::number(Rows + 1) + "\r\n"));
        EXPECT_TRUE(saved.contains("\r\n1,99999,Song 99999\r\n"));
        EXPECT_TRUE(saved.contains("\r\n1,100000,Added\r\n"));
    }
}
