#include "core/schemes.h"
#include "hosted/desktopshellopener.h"
#include "hosted/hostederror.h"
#include "hosted/mpvplayer.h"
#include "hosted/mpvrules.h"
#include "support/loopbackserver.h"
#include "support/testmedia.h"

#include <mpv/client.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

const QString NullAudio = QStringLiteral("ao=null");

// Watches a player: its states as they change (sampled every 2 ms) and its
// signals, so a test can check the course of one medium.
class Recorder
{
public:
    explicit Recorder(MpvPlayer &player) : m_player(player)
    {
        // The timer is the context: the connections end with the recorder.
        QObject::connect(&player, &MediaPlayer::mediaChange, &m_timer,
                         [this] { ++mediaChanges; });
        QObject::connect(&player, &MediaPlayer::mediaError, &m_timer, [this] { ++mediaErrors; });
        QObject::connect(&player, &MediaPlayer::endOfMedia, &m_timer, [this] {
            ++endsOfMedia;
            stateAtEnd = m_player.playState();
            positionAtEnd = maxPosition;
        });
        QObject::connect(&player, &MediaPlayer::outputError, &m_timer,
                         [this](const QString &message) {
            outputErrors.append(message);
            stateAtEnd = m_player.playState();
        });
        QObject::connect(&player, &MediaPlayer::buffering, &m_timer,
                         [this](bool start) { buffering.append(start); });
        QObject::connect(&player, &MediaPlayer::positionChange, &m_timer,
                         [this](double from, double to) { positions.append({from, to}); });
        QObject::connect(&player, &MediaPlayer::seeked, &m_timer,
                         [this](double to) { seeks.append(to); });
        QObject::connect(&m_timer, &QTimer::timeout, [this] { sample(); });
        m_timer.start(2);
    }

    void sample()
    {
        const int state = m_player.playState();
        if (states.isEmpty() || states.last() != state)
            states.append(state);
        if (state == MediaPlayer::Playing)
            maxPosition = qMax(maxPosition, m_player.currentPosition());
    }
    bool reached(int state)
    {
        sample();
        return states.last() == state;
    }
    bool playedAndStopped()
    {
        return states.contains(MediaPlayer::Playing) && reached(MediaPlayer::Stopped);
    }

    QList<int> states;
    QList<bool> buffering;
    QList<QPair<double, double>> positions;
    QList<double> seeks;
    int mediaChanges = 0;
    int mediaErrors = 0;
    int endsOfMedia = 0;
    QStringList outputErrors;
    int stateAtEnd = -1;
    double positionAtEnd = -1;
    double maxPosition = 0;

private:
    MpvPlayer &m_player;
    QTimer m_timer;
};

class MpvPlayerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_mp3 = makeTestTone(s_dir->path(), QStringLiteral("tone.mp3"), 2.5);
        s_wma = makeTestTone(s_dir->path(), QStringLiteral("tone.wma"), 2.5, 660);
        QFile text(s_dir->filePath(QStringLiteral("notes.mp3")));
        if (text.open(QIODevice::WriteOnly))
            text.write("these are not the sounds you are looking for\n");
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        ASSERT_FALSE(s_mp3.isEmpty());
        ASSERT_FALSE(s_wma.isEmpty());
        m_server.server().set_mount_point("/", s_dir->path().toStdString());
        m_server.start();
    }

    static QTemporaryDir *s_dir;
    static QString s_mp3;
    static QString s_wma;
    LoopbackServer m_server;
};

QTemporaryDir *MpvPlayerTest::s_dir = nullptr;
QString MpvPlayerTest::s_mp3;
QString MpvPlayerTest::s_wma;

// "Maximum amplitude" and "Length (seconds)" of a sound file, as sox reports them.
QPair<double, double> soxAmplitudeAndLength(const QString &path)
{
    QProcess sox;
    sox.setProcessChannelMode(QProcess::MergedChannels);
    sox.start(QStringLiteral("sox"), {path, QStringLiteral("-n"), QStringLiteral("stat")});
    if (!sox.waitForFinished(10000))
        return {-1, -1};
    const QString report = QString::fromUtf8(sox.readAll());
    auto field = [&](const char *name) {
        const QRegularExpression line(QLatin1String(name) + QStringLiteral(":\\s*([0-9.]+)"));
        const QRegularExpressionMatch match = line.match(report);
        return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
    };
    return {field("Maximum amplitude"), field("Length \\(seconds\\)")};
}

} // namespace

TEST(MpvRules, ParseOptions)
{
    using MpvRules::Option;
    const struct {
        const char *text;
        QList<Option> options;
    } cases[] = {
        {"", {}},
        {"ao=null", {{"ao", "null"}}},
        {"ao=pcm,ao-pcm-file=/tmp/out.wav", {{"ao", "pcm"}, {"ao-pcm-file", "/tmp/out.wav"}}},
        {" ao = null ,, =x, mute", {{"ao", "null"}, {"mute", "yes"}}},
        {"demuxer-lavf-o=fflags=+fastseek", {{"demuxer-lavf-o", "fflags=+fastseek"}}},
        {"ao-pcm-file=/tmp/a\\,b.wav,x=c:\\\\d",
         {{"ao-pcm-file", "/tmp/a,b.wav"}, {"x", "c:\\d"}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MpvRules::parseOptions(QString::fromUtf8(c.text)), c.options) << c.text;
}

// Addresses come from web pages and shared playlist files, so only the media
// schemes and local paths reach libmpv; a scheme without "//" is no local path.
TEST(MpvRules, LoadTarget)
{
    const struct {
        const char *address;
        const char *target;
    } cases[] = {
        {"http://h/a.mp3", "http://h/a.mp3"},
        {"HTTPS://h/a.mp3", "https://h/a.mp3"},
        {"Mms://h/A.WMA", "mms://h/A.WMA"},
        {"FILE:///Music/a.mp3", "file:///Music/a.mp3"},
        {"/Music/HTTP://a.mp3", "/Music/HTTP://a.mp3"},
        {"EDL://a.mp3,0,10", ""},
        {"HTTP:/h/a.mp3", ""},
        {"mms://h/a.wma", "mms://h/a.wma"},
        {"ftp://h/a.mp3", "ftp://h/a.mp3"},
        {"file:///music/a.mp3", "file:///music/a.mp3"},
        {"/music/a.mp3", "/music/a.mp3"},
        {"/music/odd://name.mp3", "/music/odd://name.mp3"},
        {"-", "./-"},
        {"edl://a.mp3,0,10", ""},
        {"av://lavfi:sine", ""},
        {"fd://0", ""},
        {"memory://abc", ""},
        {"http:/h/a.mp3", ""},
        {"mms:/h/a.wma", ""},
        {"http\\h\\a.mp3", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MpvRules::loadTarget(QString::fromUtf8(c.address)), QString::fromUtf8(c.target))
            << c.address;
    EXPECT_TRUE(MpvRules::isNetworkAddress("http://h/a.mp3"));
    EXPECT_FALSE(MpvRules::isNetworkAddress("file:///a.mp3"));
    EXPECT_FALSE(MpvRules::isNetworkAddress("/music/a.mp3"));
}

TEST(MpvRules, ClockText)
{
    const struct {
        double seconds;
        const char *text;
    } cases[] = {{0, "00:00"},    {59.99, "00:59"},  {61, "01:01"}, {4503.2, "75:03"},
                 {-3, "00:00"},   {qQNaN(), "00:00"}};
    for (const auto &c : cases)
        EXPECT_EQ(MpvRules::clockText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

// The lines are those libmpv logged for each case; the telling line is not
// always the last one.
TEST(MpvRules, FailureText)
{
    const struct {
        int error;
        QStringList lines;
        const char *text;
    } cases[] = {
        {MPV_ERROR_LOADING_FAILED,
         {"ffmpeg: http: HTTP error 404 File not found", "stream: Failed to open http://h/x."},
         "播放失败：服务器上没有这个文件 (404)"},
        {MPV_ERROR_LOADING_FAILED, {"ffmpeg: http: HTTP error 503 Busy"}, "播放失败：服务器返回错误 503"},
        {MPV_ERROR_LOADING_FAILED,
         {"ffmpeg: tcp: Connection to tcp://127.0.0.1:1 failed: Connection refused",
          "stream: Failed to open http://127.0.0.1:1/x.mp3."},
         "播放失败：服务器拒绝连接"},
        {MPV_ERROR_LOADING_FAILED,
         {"ffmpeg: tcp: Failed to resolve hostname x.invalid: Name or service not known"},
         "播放失败：找不到服务器"},
        {MPV_ERROR_LOADING_FAILED, {"stream: Failed to open http://h/x."}, "播放失败：无法打开地址"},
        {MPV_ERROR_LOADING_FAILED,
         {"file: Cannot open file '/x.mp3': No such file or directory"},
         "播放失败：无法打开文件"},
        {MPV_ERROR_UNKNOWN_FORMAT, {}, "播放失败：不是可以播放的媒体文件"},
        {MPV_ERROR_AO_INIT_FAILED, {}, "播放失败：无法打开声音设备"},
        {0, {}, "播放失败"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MpvRules::failureText(c.error, c.lines), QString::fromUtf8(c.text)) << c.text;
}

// The lines are those libmpv 0.35 logged here for ao=alsa with a missing
// device, ao=pulse without a server, ao=pipewire without one, and the default
// driver list on a machine without sound.
TEST(MpvRules, OutputFailureText)
{
    const QString gaveUp =
        QStringLiteral("cplayer: Could not open/initialize audio device -> no sound.");
    const struct {
        int error;
        QStringList lines;
        bool outputFailure;
        const char *text;
    } cases[] = {
        {MPV_ERROR_AO_INIT_FAILED,
         {"ao/alsa: Playback open error: No such file or directory",
          "ao: Failed to initialize audio driver 'alsa'", gaveUp},
         true, "无法打开音频输出：找不到声音设备（alsa）"},
        {MPV_ERROR_AO_INIT_FAILED,
         {"ao/pulse: Init failed: Connection refused",
          "ao: Failed to initialize audio driver 'pulse'", gaveUp},
         true, "无法打开音频输出：声音服务没有运行（pulse）"},
        {MPV_ERROR_AO_INIT_FAILED, {"ao: Failed to initialize audio driver 'pipewire'", gaveUp},
         true, "无法打开音频输出：无法使用 pipewire"},
        {MPV_ERROR_AO_INIT_FAILED,
         {"ao/alsa: Playback open error: No such file or directory",
          "ao/jack: cannot open server",
          "ao/sdl: could not open audio: ALSA: Couldn't open audio device: No such file or "
          "directory",
          "ao: Failed to initialize audio driver 'sdl'", gaveUp},
         true, "无法打开音频输出：找不到声音设备（alsa）"},
        {MPV_ERROR_AO_INIT_FAILED, {"ao/oss: Can't open audio device /dev/dsp: Busy"}, true,
         "无法打开音频输出：oss: Can't open audio device /dev/dsp: Busy"},
        {MPV_ERROR_NOTHING_TO_PLAY, {gaveUp}, true, "无法打开音频输出：没有可用的声音设备"},
        {MPV_ERROR_LOADING_FAILED, {"stream: Failed to open http://h/x."}, false, ""},
        {MPV_ERROR_UNKNOWN_FORMAT, {}, false, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MpvRules::isOutputFailure(c.error, c.lines), c.outputFailure) << c.text;
        if (c.outputFailure) {
            EXPECT_EQ(MpvRules::outputFailureText(c.lines), QString::fromUtf8(c.text));
        }
    }
}

TEST_F(MpvPlayerTest, PlaysMp3OverHttpAndWmaFromDiskToTheEnd)
{
    const QString addresses[] = {m_server.url(QStringLiteral("/tone.mp3")), s_wma};
    for (const QString &address : addresses) {
        SCOPED_TRACE(address.toStdString());
        MpvPlayer player(NullAudio);
        ASSERT_TRUE(player.isAvailable()) << player.startError().toStdString();
        EXPECT_EQ(player.playState(), MediaPlayer::Stopped);
        Recorder recorder(player);
        QElapsedTimer clock;
        clock.start();
        player.setUrl(address);
        EXPECT_EQ(player.playState(), MediaPlayer::Transitioning);
        ASSERT_TRUE(waitUntil([&] { return recorder.playedAndStopped(); }, 8000));

        // ao=null plays in real time, so the end comes after most of the tone.
        EXPECT_GT(clock.elapsed(), 1800);
        EXPECT_EQ(recorder.states.first(), MediaPlayer::Transitioning);
        EXPECT_TRUE(recorder.states.contains(MediaPlayer::Playing));
        EXPECT_EQ(recorder.states.indexOf(MediaPlayer::Stopped), recorder.states.size() - 1);
        EXPECT_EQ(recorder.mediaChanges, 1);
        EXPECT_EQ(recorder.mediaErrors, 0);
        EXPECT_EQ(recorder.endsOfMedia, 1);
        EXPECT_EQ(recorder.stateAtEnd, MediaPlayer::Stopped);
        ASSERT_FALSE(recorder.buffering.isEmpty());
        EXPECT_TRUE(recorder.buffering.first());
        EXPECT_FALSE(recorder.buffering.last());
        EXPECT_NEAR(player.duration(), 2.5, 0.15);
        EXPECT_EQ(player.durationString(), QStringLiteral("00:02"));
        // The position passes duration - 1 while playing, so an end-of-song
        // test on that rule sees the end before the player stops.
        EXPECT_GT(recorder.maxPosition, player.duration() - 1);
        EXPECT_LT(recorder.maxPosition, player.duration() + 0.1);
        EXPECT_EQ(player.url(), address);
        EXPECT_EQ(player.status(), QStringLiteral("播放完毕"));
        EXPECT_EQ(player.currentPosition(), 0);
    }
}

TEST_F(MpvPlayerTest, FailuresEndInMediaError)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    const struct {
        QString address;
        const char *status;
    } cases[] = {
        {QStringLiteral("http://127.0.0.1:%1/tone.mp3").arg(closedPort), "播放失败：服务器拒绝连接"},
        {m_server.url(QStringLiteral("/missing.mp3")), "播放失败：服务器上没有这个文件 (404)"},
        {s_dir->filePath(QStringLiteral("notes.mp3")), "播放失败：不是可以播放的媒体文件"},
        {QStringLiteral("av://lavfi:sine"), "播放失败：不支持的地址"},
        {QStringLiteral("http:/tone.mp3"), "播放失败：不支持的地址"},
    };
    MpvPlayer player(NullAudio);
    ASSERT_TRUE(player.isAvailable()) << player.startError().toStdString();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        Recorder recorder(player);
        player.setUrl(c.address);
        ASSERT_TRUE(waitUntil([&] { return recorder.mediaErrors > 0; }, 5000));
        // Nothing more arrives for the failed medium.
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(recorder.mediaErrors, 1);
        EXPECT_EQ(recorder.mediaChanges, 0);
        EXPECT_EQ(recorder.endsOfMedia, 0);
        EXPECT_TRUE(recorder.outputErrors.isEmpty());
        EXPECT_FALSE(recorder.states.contains(MediaPlayer::Playing));
        EXPECT_EQ(player.playState(), MediaPlayer::Stopped);
        EXPECT_EQ(player.url(), c.address);
        EXPECT_EQ(player.status(), QString::fromUtf8(c.status));
    }
}

TEST_F(MpvPlayerTest, PauseSeekStopAndPlayAgain)
{
    MpvPlayer player(NullAudio);
    ASSERT_TRUE(player.isAvailable()) << player.startError().toStdString();
    Recorder recorder(player);
    player.setUrl(s_mp3);
    ASSERT_TRUE(waitUntil([&] { return player.currentPosition() > 0.3; }, 5000));
    EXPECT_EQ(player.playState(), MediaPlayer::Playing);
    EXPECT_EQ(player.status(), QStringLiteral("正在播放"));

    // Playing moves the position forward, and says so; that is no seek.
    ASSERT_FALSE(recorder.positions.isEmpty());
    EXPECT_GT(recorder.positions.last().second, recorder.positions.first().second);
    EXPECT_TRUE(recorder.seeks.isEmpty());

    player.pause();
    EXPECT_EQ(player.playState(), MediaPlayer::Paused);
    waitUntil([] { return false; }, 200);
    const double pausedAt = player.currentPosition();
    recorder.positions.clear();
    waitUntil([] { return false; }, 300);
    EXPECT_NEAR(player.currentPosition(), pausedAt, 0.05);
    EXPECT_TRUE(recorder.positions.isEmpty()); // a paused medium does not move
    EXPECT_EQ(player.status(), QStringLiteral("已暂停"));

    // A seek while paused reports the jump at once and stays paused; the
    // player buffers while the seek settles.
    const qsizetype bufferingBefore = recorder.buffering.size();
    player.setCurrentPosition(1.5);
    ASSERT_TRUE(waitUntil([&] { return !recorder.positions.isEmpty(); }, 3000));
    EXPECT_EQ(recorder.buffering.mid(bufferingBefore), QList<bool>({true, false}));
    EXPECT_NEAR(recorder.positions.first().first, pausedAt, 0.1);
    EXPECT_NEAR(recorder.positions.first().second, 1.5, 0.1);
    EXPECT_EQ(recorder.positions.size(), 1);
    ASSERT_EQ(recorder.seeks.size(), 1);
    EXPECT_NEAR(recorder.seeks.first(), 1.5, 0.1);
    EXPECT_EQ(player.playState(), MediaPlayer::Paused);

    player.play();
    ASSERT_TRUE(waitUntil([&] { return recorder.reached(MediaPlayer::Playing); }, 3000));
    waitUntil([] { return false; }, 150);
    EXPECT_GT(player.currentPosition(), 1.4);
    EXPECT_EQ(recorder.seeks.size(), 1);

    player.stop();
    EXPECT_EQ(player.playState(), MediaPlayer::Stopped);
    EXPECT_EQ(player.status(), QStringLiteral("已停止"));
    EXPECT_EQ(player.url(), s_mp3);
    EXPECT_EQ(player.currentPosition(), 0);

    // play() after stop opens the medium again from its beginning.
    player.play();
    EXPECT_EQ(player.playState(), MediaPlayer::Transitioning);
    ASSERT_TRUE(waitUntil([&] { return recorder.reached(MediaPlayer::Playing); }, 3000));
    EXPECT_LT(player.currentPosition(), 1.0);
    EXPECT_EQ(recorder.mediaChanges, 2);
    EXPECT_EQ(recorder.mediaErrors, 0);
    EXPECT_EQ(recorder.endsOfMedia, 0); // a stopped medium did not end by itself
}

// A new address while one plays is neither an error nor a moment of "stopped".
TEST_F(MpvPlayerTest, ReplacingTheAddressNeverShowsStopped)
{
    MpvPlayer player(NullAudio);
    ASSERT_TRUE(player.isAvailable()) << player.startError().toStdString();
    Recorder recorder(player);
    player.setUrl(m_server.url(QStringLiteral("/tone.mp3")));
    ASSERT_TRUE(waitUntil([&] { return recorder.reached(MediaPlayer::Playing); }, 5000));
    recorder.states.clear();
    player.setUrl(s_wma);
    EXPECT_EQ(player.url(), s_wma);
    ASSERT_TRUE(waitUntil([&] { return recorder.reached(MediaPlayer::Playing); }, 5000));
    waitUntil([] { return false; }, 100);
    EXPECT_FALSE(recorder.states.contains(MediaPlayer::Stopped));
    EXPECT_EQ(recorder.states.first(), MediaPlayer::Transitioning);
    EXPECT_EQ(recorder.mediaErrors, 0);
    EXPECT_EQ(recorder.endsOfMedia, 0); // the replaced medium did not end by itself
    EXPECT_EQ(recorder.mediaChanges, 2);
    EXPECT_NEAR(player.duration(), 2.5, 0.15);
}

TEST_F(MpvPlayerTest, CloseAndEmptyAddressDropTheMedium)
{
    MpvPlayer player(NullAudio);
    ASSERT_TRUE(player.isAvailable()) << player.startError().toStdString();
    Recorder recorder(player);
    const std::function<void()> drops[] = {[&] { player.close(); },
                                           [&] { player.setUrl(QString()); }};
    for (const auto &drop : drops) {
        player.setUrl(s_mp3);
        ASSERT_TRUE(waitUntil([&] { return recorder.reached(MediaPlayer::Playing); }, 5000));
        drop();
        EXPECT_TRUE(player.url().isEmpty());
        EXPECT_EQ(player.playState(), MediaPlayer::Stopped);
        EXPECT_EQ(player.duration(), 0);
        // Without a medium play() has nothing to start.
        player.play();
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(player.playState(), MediaPlayer::Stopped);
    }
    EXPECT_EQ(recorder.mediaErrors, 0);
    EXPECT_EQ(recorder.endsOfMedia, 0);
}

// Shutting down while a song plays ends the sound; the object stays and
// every later call throws, so holders of a reference can never crash.
TEST_F(MpvPlayerTest, ShutdownWhilePlaying)
{
    MpvPlayer player(NullAudio);
    ASSERT_TRUE(player.isAvailable()) << player.startError().toStdString();
    {
        Recorder recorder(player); // it samples the state, which throws after the shutdown
        player.setUrl(s_mp3);
        ASSERT_TRUE(waitUntil([&] { return recorder.reached(MediaPlayer::Playing); }, 5000));
    }
    player.shutdown();
    EXPECT_FALSE(player.isAvailable());
    EXPECT_THROW(player.url(), HostedError);
    EXPECT_THROW(player.play(), HostedError);
    waitUntil([] { return false; }, 200); // no event arrives from a destroyed core
    player.shutdown();                    // twice is harmless
}

// The options variable reaches libmpv (here: sound into a file), and volume 50
// gives 1/8 of the amplitude, libmpv's cubic curve.
TEST_F(MpvPlayerTest, OptionsFromTheEnvironmentAndVolume)
{
    const QString full = s_dir->filePath(QStringLiteral("full.wav"));
    const QString half = s_dir->filePath(QStringLiteral("half.wav"));
    const auto playThrough = [&](MpvPlayer &player) {
        ASSERT_TRUE(player.isAvailable()) << player.startError().toStdString();
        Recorder recorder(player);
        player.setUrl(s_mp3);
        ASSERT_TRUE(waitUntil([&] { return recorder.mediaChanges > 0
                                           && recorder.reached(MediaPlayer::Stopped); }, 5000));
        EXPECT_EQ(recorder.mediaErrors, 0);
    };
    qputenv(MpvPlayer::OptionsVariable, ("ao=pcm,ao-pcm-file=" + full).toUtf8());
    {
        MpvPlayer player;
        EXPECT_EQ(player.volume(), 100);
        playThrough(player);
    }
    qunsetenv(MpvPlayer::OptionsVariable);
    {
        MpvPlayer player(QStringLiteral("ao=pcm,ao-pcm-file=") + half);
        player.setVolume(50);
        EXPECT_EQ(player.volume(), 50);
        playThrough(player);
    }
    const auto [fullAmplitude, fullLength] = soxAmplitudeAndLength(full);
    const auto [halfAmplitude, halfLength] = soxAmplitudeAndLength(half);
    EXPECT_NEAR(fullLength, 2.5, 0.2);
    EXPECT_NEAR(halfLength, 2.5, 0.2);
    ASSERT_GT(fullAmplitude, 0.05);
    EXPECT_NEAR(halfAmplitude / fullAmplitude, 0.125, 0.02);
}

// A server that stops sending in the middle of a song makes the player wait
// for its cache: buffering (6) with a buffering text, then playing again.
TEST_F(MpvPlayerTest, StalledStreamBuffersAndGoesOn)
{
    QFile file(s_mp3);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string bytes = file.readAll().toStdString();
    m_server.server().Get("/stall.mp3", [&bytes](const httplib::Request &,
                                                 httplib::Response &response) {
        response.set_chunked_content_provider(
            "audio/mpeg", [&bytes](size_t offset, httplib::DataSink &sink) {
                const size_t cut = bytes.size() * 3 / 10;
                if (offset == 0)
                    return sink.write(bytes.data(), cut);
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                sink.write(bytes.data() + cut, bytes.size() - cut);
                sink.done();
                return true;
            });
    });
    MpvPlayer player(NullAudio);
    ASSERT_TRUE(player.isAvailable()) << player.startError().toStdString();
    Recorder recorder(player);
    QString stallStatus;
    QObject::connect(&player, &MediaPlayer::buffering, &player, [&](bool start) {
        if (start && recorder.states.contains(MediaPlayer::Playing))
            stallStatus = player.status();
    });
    player.setUrl(m_server.url(QStringLiteral("/stall.mp3")));
    ASSERT_TRUE(waitUntil([&] { return recorder.playedAndStopped(); }, 8000));
    const qsizetype firstPlaying = recorder.states.indexOf(MediaPlayer::Playing);
    EXPECT_TRUE(recorder.states.mid(firstPlaying).contains(MediaPlayer::Buffering));
    EXPECT_TRUE(stallStatus.startsWith(QStringLiteral("正在缓冲"))) << stallStatus.toStdString();
    EXPECT_EQ(recorder.buffering, QList<bool>({true, false, true, false}));
    EXPECT_EQ(recorder.mediaErrors, 0);
}

// libmpv's network protocols know only lower-case names, so an address that
// every check lets through in any letter case must reach libmpv lower-cased;
// url() keeps it as it was given.
TEST_F(MpvPlayerTest, AnUpperCaseSchemePlays)
{
    MpvPlayer player(NullAudio);
    ASSERT_TRUE(player.isAvailable()) << player.startError().toStdString();
    const QString path = m_server.url(QStringLiteral("/tone.mp3")).mid(4);
    for (const QString &address : {QStringLiteral("HTTP") + path, QStringLiteral("Http") + path}) {
        SCOPED_TRACE(address.toStdString());
        ASSERT_TRUE(address.contains(QLatin1String("://127.0.0.1:")));
        EXPECT_TRUE(Schemes::mayPlay(address));
        EXPECT_TRUE(DesktopShellOpener::isOpenableAddress(address));
        Recorder recorder(player);
        player.setUrl(address);
        ASSERT_TRUE(waitUntil([&] { return recorder.endsOfMedia > 0 || recorder.mediaErrors > 0; },
                              8000));
        EXPECT_EQ(recorder.mediaErrors, 0) << player.status().toStdString();
        EXPECT_EQ(recorder.endsOfMedia, 1);
        EXPECT_EQ(player.url(), address);
    }
}

TEST(MpvPlayer, PlayerThatCannotStartThrowsOnEveryCall)
{
    MpvPlayer player(QStringLiteral("ao=null,no-such-option=1"));
    EXPECT_FALSE(player.isAvailable());
    EXPECT_TRUE(player.startError().contains(QStringLiteral("no-such-option=1")));
    const std::function<void()> calls[] = {
        [&] { player.setUrl(QStringLiteral("/a.mp3")); },
        [&] { (void)player.url(); },
        [&] { player.close(); },
        [&] { (void)player.playState(); },
        [&] { (void)player.status(); },
        [&] { player.play(); },
        [&] { player.stop(); },
        [&] { player.pause(); },
        [&] { (void)player.currentPosition(); },
        [&] { player.setCurrentPosition(1); },
        [&] { (void)player.currentPositionString(); },
        [&] { (void)player.duration(); },
        [&] { (void)player.durationString(); },
        [&] { (void)player.volume(); },
        [&] { player.setVolume(10); },
    };
    for (const auto &call : calls)
        EXPECT_THROW(call(), HostedError);
}

// A core that prepare() could not make in the background says why, as one
// made at the first call does.
TEST(MpvPlayer, APreparedPlayerThatCannotStartSaysWhy)
{
    MpvPlayer player(QStringLiteral("ao=null,no-such-option=1"));
    int prepared = 0;
    QObject::connect(&player, &MediaPlayer::prepared, &player, [&] { ++prepared; });
    player.prepare();
    ASSERT_TRUE(waitUntil([&] { return prepared > 0; }, 10000));
    EXPECT_FALSE(player.isAvailable());
    EXPECT_TRUE(player.startError().contains(QStringLiteral("no-such-option=1")));
    EXPECT_THROW(player.setUrl(QStringLiteral("/a.mp3")), HostedError);
}

// A medium cut short in transit (the full length announced, half sent, the
// connection closed) ends at the cut, long before the position rule of
// "length - 1 s" could see it, so the player's own end must end the song.
TEST_F(MpvPlayerTest, AMediumCutShortInTransitEnds)
{
    QFile file(s_mp3);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QTcpServer cutter;
    ASSERT_TRUE(cutter.listen(QHostAddress::LocalHost));
    QObject::connect(&cutter, &QTcpServer::newConnection, &cutter, [&] {
        QTcpSocket *socket = cutter.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &bytes] {
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: "
                          + QByteArray::number(bytes.size()) + "\r\n\r\n");
            socket->write(bytes.left(bytes.size() / 2));
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    });
    const QString address = QStringLiteral("http://127.0.0.1:%1/cut.mp3").arg(cutter.serverPort());
    MpvPlayer player(NullAudio);
    ASSERT_TRUE(player.isAvailable()) << player.startError().toStdString();
    Recorder recorder(player);
    player.setUrl(address);
    ASSERT_TRUE(waitUntil([&] { return recorder.endsOfMedia > 0 || recorder.mediaErrors > 0; },
                          8000));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(recorder.endsOfMedia, 1);
    EXPECT_EQ(recorder.mediaErrors, 0);
    EXPECT_EQ(recorder.stateAtEnd, MediaPlayer::Stopped);
    EXPECT_TRUE(recorder.states.contains(MediaPlayer::Playing));
    EXPECT_LT(recorder.positionAtEnd, player.duration() - 1);
    EXPECT_EQ(player.playState(), MediaPlayer::Stopped);
    EXPECT_EQ(player.url(), address);
}

// Without a working sound output every address would fail alike; the player
// says it is the output, not the address. ALSA has no device of that name on
// any machine.
TEST_F(MpvPlayerTest, AnOutputThatCannotOpenIsNoMediaError)
{
    MpvPlayer player(QStringLiteral("ao=alsa,audio-device=alsa/tunvale-no-such-device"));
    ASSERT_TRUE(player.isAvailable()) << player.startError().toStdString();
    const QString addresses[] = {s_mp3, m_server.url(QStringLiteral("/tone.wma"))};
    for (const QString &address : addresses) {
        SCOPED_TRACE(address.toStdString());
        Recorder recorder(player);
        player.setUrl(address);
        ASSERT_TRUE(waitUntil([&] { return !recorder.outputErrors.isEmpty()
                                           || recorder.mediaErrors > 0; }, 5000));
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(recorder.mediaErrors, 0);
        EXPECT_EQ(recorder.endsOfMedia, 0);
        ASSERT_EQ(recorder.outputErrors.size(), 1);
        EXPECT_EQ(recorder.outputErrors.first(), QStringLiteral("无法打开音频输出：找不到声音设备（alsa）"));
        EXPECT_EQ(player.status(), recorder.outputErrors.first());
        EXPECT_EQ(recorder.stateAtEnd, MediaPlayer::Stopped);
        EXPECT_EQ(player.url(), address);
    }
}

// prepare() loads libmpv elsewhere and raises prepared() once the player
// runs; a medium asked for before then waits for the start and plays.
TEST_F(MpvPlayerTest, APreparedPlayerPlaysWhatWasAskedBeforeItWasReady)
{
    MpvPlayer player(NullAudio);
    EXPECT_TRUE(player.mayBeAvailable());
    int prepared = 0;
    QObject::connect(&player, &MediaPlayer::prepared, &player, [&] { ++prepared; });
    player.prepare();
    player.prepare();
    Recorder recorder(player);
    player.setUrl(s_mp3);
    ASSERT_TRUE(waitUntil([&] { return prepared > 0 && recorder.playedAndStopped(); }, 10000));
    EXPECT_EQ(prepared, 1);
    EXPECT_TRUE(player.isAvailable());
    EXPECT_EQ(recorder.endsOfMedia, 1);
    EXPECT_EQ(recorder.mediaErrors, 0);

    // After shutdown() a load that ends raises nothing (libmpv is in already,
    // so the load ends at once).
    MpvPlayer closing(NullAudio);
    QObject::connect(&closing, &MediaPlayer::prepared, &closing, [&] { ++prepared; });
    closing.prepare();
    closing.shutdown();
    QTest::qWait(300);
    EXPECT_EQ(prepared, 1);
    EXPECT_FALSE(closing.mayBeAvailable());
}
