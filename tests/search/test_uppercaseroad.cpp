// The request road with the real player: a candidate whose address names its
// scheme in capitals is checked and played by libmpv to its end.
#include "core/errorsink.h"
#include "core/mainpanel.h"
#include "core/options.h"
#include "fakes/fakehostlookup.h"
#include "fakes/fakepageloader.h"
#include "fakes/fakeshellopener.h"
#include "hosted/httpdownloader.h"
#include "hosted/mpvplayer.h"
#include "search/candidatelist.h"
#include "search/playbackattempt.h"
#include "search/searchcontroller.h"
#include "support/loopbackserver.h"
#include "support/testmedia.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(UpperCaseRoad, ACandidateWithACapitalSchemePlays)
{
    QTemporaryDir dir;
    ASSERT_FALSE(makeTestTone(dir.path(), QStringLiteral("tone.mp3"), 1.5).isEmpty());
    LoopbackServer server;
    server.server().set_mount_point("/", dir.path().toStdString());
    server.start();
    const QString address =
        QStringLiteral("HTTP") + server.url(QStringLiteral("/tone.mp3")).mid(4);

    MainPanel panel;
    Options options;
    CandidateList candidates;
    MpvPlayer player(QStringLiteral("ao=null"));
    FakePageLoader loader;
    FakeHostLookup lookup;
    FakeShellOpener shell;
    ErrorSink errors;
    PlaybackAttempt attempt{candidates, player};
    SearchController search{attempt, panel,  options, candidates, player,
                            loader,  lookup, shell,   errors};
    ASSERT_TRUE(player.isAvailable()) << player.startError().toStdString();
    int ends = 0;
    int failures = 0;
    QObject::connect(&player, &MediaPlayer::endOfMedia, [&] { ++ends; });
    QObject::connect(&player, &MediaPlayer::mediaError, [&] { ++failures; });

    // Such a candidate comes from a playlist file or the history (the result
    // parser reads a lowered page).
    candidates.setCell(1, 0, QStringLiteral("tone"));
    candidates.setCell(1, 1, address);
    attempt.startUp();
    search.hostCheck();
    // The host part keeps its port, so the lookup's answer does not matter.
    EXPECT_EQ(SearchController::hostPart(address), address.section(QLatin1Char('/'), 2, 2));
    lookup.answer(1);
    ASSERT_EQ(player.url(), address);
    ASSERT_TRUE(waitUntil([&] { return ends > 0 || failures > 0; }, 8000));
    EXPECT_EQ(failures, 0) << player.status().toStdString();
    EXPECT_EQ(ends, 1);

    // The song download fetches the address the player holds, as it stands.
    HttpDownloader downloader;
    const QString file = dir.filePath(QStringLiteral("kept.mp3"));
    qint64 size = -1;
    QString failure;
    QObject::connect(&downloader, &Downloader::doneFile,
                     [&](const QString &, qint64 fileSize) { size = fileSize; });
    QObject::connect(&downloader, &Downloader::error, [&](const QString &m) { failure = m; });
    downloader.start(player.url(), file);
    ASSERT_TRUE(waitUntil([&] { return size >= 0 || !failure.isEmpty(); }, 8000));
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_EQ(size, QFileInfo(dir.filePath(QStringLiteral("tone.mp3"))).size());
}
