#include "core/mainpanel.h"
#include "core/options.h"
#include "hosted/mpvplayer.h"
#include "playback/supervisor.h"
#include "playlist/playlistmodel.h"
#include "search/candidatelist.h"
#include "search/playbackattempt.h"
#include "support/loopbackserver.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A tone as bare MP3 frames: no tag and no header frame that would name a
// length, so that the frames repeated make one endless stream.
QByteArray bareMp3Frames(const QString &dir)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        ADD_FAILURE() << "ffmpeg is not installed";
        return {};
    }
    const QString path = dir + QStringLiteral("/frames.mp3");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ffmpeg, {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f",
                           "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=4",
                           "-ac", "1", "-c:a", "libmp3lame", "-b:a", "64k", "-id3v2_version",
                           "0", "-write_xing", "0", "-f", "mp3", path});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg failed: " << process.readAll().toStdString();
        return {};
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A live stream has no length: the real player reports 0 for it, and it
// plays on past half a minute instead of ending on its first playing tick.
TEST(LiveStream, PlaysOnPastThirtySeconds)
{
    QTemporaryDir dir;
    const QByteArray frames = bareMp3Frames(dir.path());
    ASSERT_FALSE(frames.isEmpty());

    // Endless and chunked, a head start of two seconds and then at the rate
    // it plays, like a radio station that never says how long it is. The
    // player takes the length of what it has read so far for the length.
    // The pace is kept by the clock, not by a pause per piece, so that short
    // pieces and a busy machine never let the stream fall behind its sound.
    std::atomic<bool> serving{true};
    LoopbackServer site;
    site.server().Get("/live", [&](const httplib::Request &, httplib::Response &response) {
        const auto begun = std::chrono::steady_clock::now();
        response.set_chunked_content_provider(
            "audio/mpeg", [&, begun](size_t offset, httplib::DataSink &sink) {
                constexpr size_t piece = 4000;       // 0.5 s at 64 kbit/s
                constexpr size_t perSecond = 8000;   // 64 kbit/s
                constexpr size_t headStart = 2 * perSecond;
                if (offset >= headStart) {
                    const auto due = begun + std::chrono::milliseconds(
                                                 (offset - headStart) * 1000 / perSecond);
                    std::this_thread::sleep_until(due);
                }
                const size_t at = offset % size_t(frames.size());
                const size_t length = std::min(piece, size_t(frames.size()) - at);
                return serving && sink.write(frames.constData() + at, length);
            });
    });
    site.start();

    MpvPlayer player(QStringLiteral("ao=null"));
    ASSERT_TRUE(player.isAvailable()) << player.startError().toStdString();
    MainPanel panel;
    Options options;
    options.set(Options::ConnectTimeout, true);
    CandidateList candidates;
    PlaybackAttempt attempt(candidates, player);
    PlaylistModel playlist;
    playlist.setRows(2);
    playlist.setTitle(0, QStringLiteral("电台"));
    playlist.setTitle(1, QStringLiteral("下一首"));
    playlist.setPlayingRow(0);
    Supervisor supervisor(player, attempt, panel, playlist, options);
    int nextSongs = 0;
    int switches = 0;
    QObject::connect(&supervisor, &Supervisor::nextSongWanted, [&] { ++nextSongs; });
    QObject::connect(&supervisor, &Supervisor::addressSwitchWanted, [&] { ++switches; });
    supervisor.start();

    attempt.playOne(QStringLiteral("电台"), site.url(QStringLiteral("/live")),
                    PlaybackAttempt::Source::Playlist);
    const bool playedOn = waitUntil(
        [&] { return player.currentPosition() > 30 || nextSongs > 0 || switches > 0; },
        50000);
    serving = false;
    EXPECT_TRUE(playedOn);
    EXPECT_GT(player.currentPosition(), 30);
    EXPECT_EQ(player.playState(), MediaPlayer::Playing);
    EXPECT_EQ(nextSongs, 0);
    EXPECT_EQ(switches, 0);
    EXPECT_EQ(panel.statusLine(), QStringLiteral("电台"));
    EXPECT_EQ(playlist.address(0), site.url(QStringLiteral("/live")));
    player.close();
}
