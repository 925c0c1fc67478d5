#include "apprig.h"

#include "playlist/historyactions.h"
#include "playlist/playlistactions.h"
#include "support/files.h"
#include "support/processlimits.h"

#include <QTest>

#include <malloc.h>

#include <gtest/gtest.h>

// A kept list that opens but needs more memory than there is starts empty, as
// designed; the start says so and the file keeps the user's list: neither the
// save after a change nor the closing writes the empty list over it.
TEST(KeptListMemory, AListThatCannotBeReadIsNotWrittenOver)
{
    SKIP_WHERE_NEW_CANNOT_FAIL();
    // One heap for every thread: the kept playlist's worker then meets the
    // bound as the start does, not inside room another heap holds already.
    mallopt(M_ARENA_MAX, 1);
    for (const QString &name : {PlaylistActions::KeptPlaylistFileName,
                                HistoryActions::HistoryFileName}) {
        AppRig rig;
        // Once without a bound, so that what Qt makes once per process is made.
        rig.start();
        rig.app.reset();
        const QString path = rig.dir + name;
        // A million rows take some 16 MB before a text is stored.
        const QByteArray kept = name == HistoryActions::HistoryFileName
                                    ? QByteArray("2,1000000\r\n0,0,a\r\n1,0,http://h/a.mp3\r\n")
                                    : QByteArray("5,1000000\r\n1,0,A\r\n");
        writeFile(path, kept);
        rig.messages.clear();
        {
            AddressSpaceLimit limit(8 << 20);
            ASSERT_TRUE(limit.active());
            rig.start();
            // The kept playlist is read on a worker: its end is waited for
            // under the bound.
            rig.app->playlist().rows();
        }
        ASSERT_EQ(rig.messages.size(), 1) << rig.messages.join('\n').toStdString();
        EXPECT_TRUE(rig.messages[0].contains(path)) << rig.messages[0].toStdString();
        rig.app->keepListsSaved();
        rig.app->playlistActions().addSong(QStringLiteral("B"));
        rig.app->historyActions().addHistoryEntry(QStringLiteral("b"), QStringLiteral("http://h/b"));
        QTest::qWait(Application::SaveDelayMs * 3);
        rig.app->closeMainWindow();
        EXPECT_EQ(readFile(path), kept) << name.toStdString();
        ASSERT_EQ(rig.messages.size(), 2);
        EXPECT_TRUE(rig.messages[1].contains(path)) << rig.messages[1].toStdString();
    }
}

// The same for a playlist given on the command line: the load says so and
// fails, as for a file that cannot be opened, and the program does not end on
// the failure.
TEST(KeptListMemory, ACommandLinePlaylistThatCannotBeReadIsSaid)
{
    SKIP_WHERE_NEW_CANNOT_FAIL();
    // The file is read on a worker: one heap for every thread, as above.
    mallopt(M_ARENA_MAX, 1);
    AppRig rig;
    rig.start();
    const QString path = rig.dir + "big.tvp";
    writeFile(path, "5,1000000\r\n1,0,A\r\n");
    rig.messages.clear();
    bool loaded = true;
    {
        AddressSpaceLimit limit(8 << 20);
        ASSERT_TRUE(limit.active());
        loaded = rig.app->loadCommandLinePlaylist(path);
    }
    EXPECT_FALSE(loaded);
    ASSERT_EQ(rig.messages.size(), 1) << rig.messages.join('\n').toStdString();
    EXPECT_EQ(rig.messages[0], QStringLiteral("Cannot open file ") + path);
}
