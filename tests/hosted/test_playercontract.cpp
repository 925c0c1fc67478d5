// The player's contract (hosted/mediaplayer.h), run against the fake and the
// real libmpv player alike, so that the fake the logic's tests rely on cannot
// drift from the real thing.
#include "fakes/fakeplayer.h"
#include "hosted/hostederror.h"
#include "hosted/mpvplayer.h"
#include "support/loopbackserver.h"
#include "support/testmedia.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

namespace {

// What an address holds.
enum class Medium {
    Tone,    // a tone of ToneSeconds
    Missing, // not there: the open fails
};

constexpr double ToneSeconds = 2.0;

// The fake, with the medium played by the test: step() does the next thing
// libmpv would do for what the player was last asked, through the fake's
// raise functions, so each case below is also a recipe for driving the fake.
class FakeRig
{
public:
    FakePlayer &player() { return m_player; }
    QString address(Medium medium) const
    {
        return medium == Medium::Tone ? QStringLiteral("http://media.example/tone.mp3")
                                      : QStringLiteral("http://media.example/missing.mp3");
    }
    // Steps until done() holds; false when it never does.
    bool waitUntil(const std::function<bool()> &done, int = 0)
    {
        for (int i = 0; i < 1000; ++i) {
            if (done())
                return true;
            step();
        }
        return done();
    }
    // One step stands for a tenth of a second of playing.
    void letTimePass(int milliseconds)
    {
        for (int i = 0; i <= milliseconds / 100; ++i)
            step();
    }

private:
    void step()
    {
        FakePlayer &p = m_player;
        if (!p.available)
            return;
        if (takeSeek())
            return;
        switch (p.state) {
        case MediaPlayer::Transitioning:
            if (p.url() != address(Medium::Tone)) {
                p.raiseMediaError();
                return;
            }
            p.length = ToneSeconds;
            p.state = MediaPlayer::Buffering;
            p.raiseMediaChange(); // Paused instead when paused while opening
            p.raiseBuffering(true);
            break;
        case MediaPlayer::Buffering:
            p.state = MediaPlayer::Playing;
            p.raiseBuffering(false);
            break;
        case MediaPlayer::Playing: {
            if (p.position + 0.1 > p.length) {
                p.finishMedium();
                return;
            }
            const double from = p.position;
            p.position += 0.1;
            p.raisePositionChange(from, p.position);
            break;
        }
        default:
            break;
        }
        m_lastPosition = p.position;
    }
    // A seek the player was asked for settles as libmpv settles it; one asked
    // for without a loaded medium was ignored by the player.
    bool takeSeek()
    {
        FakePlayer &p = m_player;
        bool seek = false;
        for (qsizetype i = m_callsSeen; i < p.calls.size(); ++i)
            seek = seek || p.calls[i].startsWith(QLatin1String("seek="));
        m_callsSeen = p.calls.size();
        const bool loaded = p.state == MediaPlayer::Playing || p.state == MediaPlayer::Paused
                            || p.state == MediaPlayer::Buffering;
        if (!seek || !loaded)
            return false;
        p.raiseBuffering(true);
        p.raiseSeek(m_lastPosition, p.position);
        p.raiseBuffering(false);
        m_lastPosition = p.position;
        return true;
    }

    FakePlayer m_player;
    qsizetype m_callsSeen = 0;
    double m_lastPosition = 0;
};

// The real player on libmpv, sound to the null output, media from a loopback server.
class MpvRig
{
public:
    MpvRig() : m_player(QStringLiteral("ao=null"))
    {
        m_tone = makeTestTone(m_dir.path(), QStringLiteral("tone.mp3"), ToneSeconds);
        m_server.server().set_mount_point("/", m_dir.path().toStdString());
        m_server.start();
    }
    MpvPlayer &player() { return m_player; }
    QString address(Medium medium) const
    {
        return m_server.url(medium == Medium::Tone ? QStringLiteral("/tone.mp3")
                                                   : QStringLiteral("/missing.mp3"));
    }
    bool waitUntil(const std::function<bool()> &done, int milliseconds = 6000)
    {
        return ::waitUntil(done, milliseconds);
    }
    void letTimePass(int milliseconds) { ::waitUntil([] { return false; }, milliseconds); }

private:
    QTemporaryDir m_dir;
    QString m_tone;
    LoopbackServer m_server;
    MpvPlayer m_player;
};

template <typename Rig>
class PlayerContract : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(player().isAvailable());
        MediaPlayer &p = player();
        // Only addressChanged() may come inside a call.
        const auto note = [this](const QString &what) {
            events << what;
            if (inCall && what != QLatin1String("address"))
                eventsInCalls << what;
        };
        QObject::connect(&p, &MediaPlayer::addressChanged, &p, [=] { note("address"); });
        QObject::connect(&p, &MediaPlayer::mediaChange, &p, [=, this] {
            note("media");
            durationAtMediaChange = player().duration();
        });
        QObject::connect(&p, &MediaPlayer::mediaError, &p, [=, this] {
            note("error");
            stateAtEnd = player().playState();
        });
        QObject::connect(&p, &MediaPlayer::endOfMedia, &p, [=, this] {
            note("end");
            stateAtEnd = player().playState();
            urlAtEnd = player().url();
        });
        QObject::connect(&p, &MediaPlayer::buffering, &p,
                         [=](bool start) { note(start ? "buffering" : "buffered"); });
        QObject::connect(&p, &MediaPlayer::positionChange, &p, [=, this](double from, double to) {
            note("position");
            positions.append({from, to});
        });
        QObject::connect(&p, &MediaPlayer::seeked, &p, [=, this](double to) {
            note("seeked");
            seeks.append(to);
        });
        QObject::connect(&p, &MediaPlayer::outputError, &p, [=] { note("output"); });
    }

    void TearDown() override
    {
        EXPECT_TRUE(eventsInCalls.isEmpty()) << eventsInCalls.join(' ').toStdString();
    }

    MediaPlayer &player() { return rig.player(); }
    int count(const char *event) const { return int(events.count(QLatin1String(event))); }
    QString address(Medium medium) const { return rig.address(medium); }
    // Runs a call, noting the signals raised inside it.
    void call(const std::function<void()> &what)
    {
        inCall = true;
        what();
        inCall = false;
    }
    bool waitFor(const char *event, int times = 1)
    {
        return rig.waitUntil([&] { return count(event) >= times; });
    }
    bool waitForPlaying()
    {
        return rig.waitUntil([&] {
            return player().playState() == MediaPlayer::Playing
                   && player().currentPosition() > 0.2;
        });
    }
    // The events since the last clear(), without the playing position's.
    QStringList eventsBut(const char *left) const
    {
        QStringList kept = events;
        kept.removeAll(QLatin1String(left));
        return kept;
    }

    Rig rig;
    QStringList events;
    QStringList eventsInCalls;
    bool inCall = false;
    QList<QPair<double, double>> positions;
    QList<double> seeks;
    double durationAtMediaChange = -1;
    int stateAtEnd = -1;
    QString urlAtEnd;
};

struct RigNames
{
    template <typename Rig>
    static std::string GetName(int)
    {
        return std::is_same_v<Rig, FakeRig> ? "Fake" : "Mpv";
    }
};

using Rigs = ::testing::Types<FakeRig, MpvRig>;
TYPED_TEST_SUITE(PlayerContract, Rigs, RigNames);

} // namespace

TYPED_TEST(PlayerContract, AMediumOpensPlaysAndEndsOnce)
{
    MediaPlayer &player = this->player();
    EXPECT_EQ(player.playState(), MediaPlayer::Stopped);
    EXPECT_TRUE(player.url().isEmpty());
    const QString tone = this->address(Medium::Tone);
    this->call([&] { player.setUrl(tone); });
    EXPECT_EQ(this->events, QStringList({"address"})); // the rest comes later
    EXPECT_EQ(player.url(), tone);
    EXPECT_EQ(player.playState(), MediaPlayer::Transitioning);
    EXPECT_EQ(player.duration(), 0);

    ASSERT_TRUE(this->waitFor("end"));
    this->rig.letTimePass(200);
    EXPECT_EQ(this->eventsBut("position"),
              QStringList({"address", "media", "buffering", "buffered", "end"}));
    EXPECT_NEAR(this->durationAtMediaChange, ToneSeconds, 0.15);
    EXPECT_EQ(this->stateAtEnd, MediaPlayer::Stopped);
    EXPECT_EQ(this->urlAtEnd, tone);
    EXPECT_EQ(player.currentPosition(), 0);
    EXPECT_NEAR(player.duration(), ToneSeconds, 0.15); // the ended medium keeps its length
    EXPECT_TRUE(this->seeks.isEmpty());
    // Playing moves forward in steps of at least a tenth of a second.
    ASSERT_GT(this->positions.size(), 5);
    for (qsizetype i = 1; i < this->positions.size(); ++i)
        EXPECT_GE(this->positions[i].second - this->positions[i - 1].second, 0.099) << i;
    EXPECT_GT(this->positions.last().second, ToneSeconds - 1);
}

// A failed open ends in one mediaError(); the address stays, so play() tries
// it again.
TYPED_TEST(PlayerContract, AFailedOpenEndsInOneMediaError)
{
    MediaPlayer &player = this->player();
    const QString missing = this->address(Medium::Missing);
    this->call([&] { player.setUrl(missing); });
    ASSERT_TRUE(this->waitFor("error"));
    this->rig.letTimePass(200);
    EXPECT_EQ(this->events, QStringList({"address", "error"}));
    EXPECT_EQ(this->stateAtEnd, MediaPlayer::Stopped);
    EXPECT_EQ(player.url(), missing);
    EXPECT_EQ(player.duration(), 0);

    this->call([&] { player.play(); });
    EXPECT_EQ(player.playState(), MediaPlayer::Transitioning);
    ASSERT_TRUE(this->waitFor("error", 2));
    EXPECT_EQ(this->events, QStringList({"address", "error", "error"}));
}

// stop() ends the medium at once and for good: nothing more comes of it, and
// play() opens the address again from its beginning.
TYPED_TEST(PlayerContract, StopEndsTheMediumSilently)
{
    MediaPlayer &player = this->player();
    player.setUrl(this->address(Medium::Tone));
    ASSERT_TRUE(this->waitForPlaying());
    this->call([&] { player.stop(); });
    EXPECT_EQ(player.playState(), MediaPlayer::Stopped);
    EXPECT_EQ(player.url(), this->address(Medium::Tone));
    EXPECT_EQ(player.currentPosition(), 0);
    this->events.clear();
    this->rig.letTimePass(ToneSeconds * 1000 + 300);
    EXPECT_TRUE(this->events.isEmpty()) << this->events.join(' ').toStdString();
    EXPECT_EQ(player.playState(), MediaPlayer::Stopped);

    this->call([&] { player.play(); });
    EXPECT_EQ(player.playState(), MediaPlayer::Transitioning);
    ASSERT_TRUE(this->waitForPlaying());
    EXPECT_LT(player.currentPosition(), 1.0);
    EXPECT_EQ(this->count("media"), 1);

    // stop() without a medium, and a second stop(), change nothing.
    player.stop();
    player.stop();
    EXPECT_EQ(player.playState(), MediaPlayer::Stopped);
}

// A second open replaces the first medium: no end, no error and no moment of
// "stopped" for the one replaced.
TYPED_TEST(PlayerContract, ASecondOpenReplacesTheFirst)
{
    MediaPlayer &player = this->player();
    QList<int> states;
    const auto sample = [&] {
        const int state = player.playState();
        if (states.isEmpty() || states.last() != state)
            states.append(state);
        return false;
    };
    player.setUrl(this->address(Medium::Tone));
    ASSERT_TRUE(this->waitForPlaying());
    this->events.clear();
    player.setUrl(this->address(Medium::Tone));
    ASSERT_TRUE(this->rig.waitUntil([&] {
        sample();
        return player.playState() == MediaPlayer::Playing && player.currentPosition() > 0.2;
    }));
    EXPECT_FALSE(states.contains(MediaPlayer::Stopped));
    EXPECT_EQ(this->eventsBut("position"),
              QStringList({"address", "media", "buffering", "buffered"}));

    // An open replaced before it got anywhere says nothing of itself.
    this->events.clear();
    player.setUrl(this->address(Medium::Missing));
    player.setUrl(this->address(Medium::Tone));
    ASSERT_TRUE(this->waitFor("end"));
    EXPECT_EQ(this->count("error"), 0);
    EXPECT_EQ(this->count("media"), 1);
    EXPECT_EQ(this->count("end"), 1);
}

// close() and setUrl("") drop the medium; addressChanged() comes only when
// there was one, and play() has nothing to start afterwards.
TYPED_TEST(PlayerContract, CloseDropsTheMedium)
{
    MediaPlayer &player = this->player();
    const std::function<void()> drops[] = {[&] { player.close(); },
                                           [&] { player.setUrl(QString()); }};
    for (const auto &drop : drops) {
        player.setUrl(this->address(Medium::Tone));
        ASSERT_TRUE(this->waitForPlaying());
        this->events.clear();
        this->call(drop);
        EXPECT_EQ(this->events, QStringList({"address"}));
        EXPECT_TRUE(player.url().isEmpty());
        EXPECT_EQ(player.playState(), MediaPlayer::Stopped);
        EXPECT_EQ(player.duration(), 0);
        EXPECT_EQ(player.currentPosition(), 0);
        drop();
        player.play();
        player.pause();
        player.setCurrentPosition(1);
        this->rig.letTimePass(300);
        EXPECT_EQ(player.playState(), MediaPlayer::Stopped);
        EXPECT_EQ(player.currentPosition(), 0);
        // buffering(false) may still close the dropped medium's buffering.
        EXPECT_TRUE(this->eventsBut("buffered") == QStringList({"address"}))
            << this->events.join(' ').toStdString();
    }
}

// A seek while paused: the position reads the target at once, the jump is
// said once (positionChange then seeked) inside buffering, and the medium
// stays paused and still until play().
TYPED_TEST(PlayerContract, PauseAndSeek)
{
    MediaPlayer &player = this->player();
    player.pause(); // without a medium: nothing
    player.setCurrentPosition(1);
    EXPECT_EQ(player.playState(), MediaPlayer::Stopped);
    EXPECT_EQ(player.currentPosition(), 0);

    player.setUrl(this->address(Medium::Tone));
    ASSERT_TRUE(this->waitForPlaying());
    player.pause();
    EXPECT_EQ(player.playState(), MediaPlayer::Paused);
    this->rig.letTimePass(150);
    const double pausedAt = player.currentPosition();
    this->events.clear();
    this->positions.clear();
    this->call([&] { player.setCurrentPosition(1.5); });
    EXPECT_NEAR(player.currentPosition(), 1.5, 0.01);
    ASSERT_TRUE(this->waitFor("seeked"));
    this->rig.letTimePass(300);
    EXPECT_EQ(this->events, QStringList({"buffering", "position", "seeked", "buffered"}));
    ASSERT_EQ(this->positions.size(), 1);
    EXPECT_NEAR(this->positions.first().first, pausedAt, 0.1);
    EXPECT_NEAR(this->positions.first().second, 1.5, 0.01);
    EXPECT_NEAR(this->seeks.value(0), 1.5, 0.01);
    EXPECT_EQ(player.playState(), MediaPlayer::Paused);
    EXPECT_NEAR(player.currentPosition(), 1.5, 0.01);

    // A target before the start is the start.
    this->events.clear();
    this->call([&] { player.setCurrentPosition(-4); });
    EXPECT_EQ(player.currentPosition(), 0);
    ASSERT_TRUE(this->waitFor("seeked"));
    EXPECT_NEAR(this->seeks.value(1), 0, 0.01);

    player.play();
    ASSERT_TRUE(this->waitForPlaying());
    EXPECT_EQ(this->seeks.size(), 2);
    EXPECT_EQ(this->count("media"), 0);
}

// A medium paused while it opens is loaded paused and stays still until play().
TYPED_TEST(PlayerContract, APauseWhileOpeningHoldsTheMedium)
{
    MediaPlayer &player = this->player();
    player.setUrl(this->address(Medium::Tone));
    player.pause();
    EXPECT_EQ(player.playState(), MediaPlayer::Transitioning);
    ASSERT_TRUE(this->waitFor("media"));
    EXPECT_EQ(player.playState(), MediaPlayer::Paused);
    this->rig.letTimePass(500);
    EXPECT_EQ(player.playState(), MediaPlayer::Paused);
    EXPECT_EQ(player.currentPosition(), 0);
    EXPECT_EQ(this->count("position"), 0);
    player.play();
    ASSERT_TRUE(this->waitForPlaying());
    EXPECT_EQ(this->count("media"), 1);
}

// The volume is 0 to 100 and outlives a medium.
TYPED_TEST(PlayerContract, Volume)
{
    MediaPlayer &player = this->player();
    const int cases[][2] = {{30, 30}, {0, 0}, {100, 100}, {150, 100}, {-5, 0}, {64, 64}};
    for (const auto &c : cases) {
        player.setVolume(c[0]);
        EXPECT_EQ(player.volume(), c[1]) << c[0];
    }
    player.setUrl(this->address(Medium::Tone));
    ASSERT_TRUE(this->waitForPlaying());
    player.close();
    EXPECT_EQ(player.volume(), 64);
}

// The devices start with the back end's own choice (also with the null
// output); a device chosen is read back, outlives a medium, and an empty name
// chooses the back end's own again.
TYPED_TEST(PlayerContract, AudioDevices)
{
    MediaPlayer &player = this->player();
    const QList<MediaPlayer::AudioDevice> devices = player.audioDevices();
    ASSERT_FALSE(devices.isEmpty());
    EXPECT_EQ(devices.first().name, MediaPlayer::autoAudioDevice());
    EXPECT_EQ(player.audioDevice(), MediaPlayer::autoAudioDevice());
    for (const MediaPlayer::AudioDevice &device : devices)
        EXPECT_FALSE(device.name.isEmpty());

    player.setAudioDevice(devices.last().name);
    EXPECT_EQ(player.audioDevice(), devices.last().name);
    player.setAudioDevice(QString());
    EXPECT_EQ(player.audioDevice(), MediaPlayer::autoAudioDevice());
    player.setUrl(this->address(Medium::Tone));
    ASSERT_TRUE(this->waitForPlaying());
    player.close();
    EXPECT_EQ(player.audioDevice(), MediaPlayer::autoAudioDevice());
}

// shutdown() ends the sound for good: no signal comes afterwards, every
// call throws, and a second shutdown() is harmless.
TYPED_TEST(PlayerContract, ShutdownEndsEverything)
{
    MediaPlayer &player = this->player();
    player.setUrl(this->address(Medium::Tone));
    ASSERT_TRUE(this->waitForPlaying());
    this->events.clear();
    player.shutdown();
    EXPECT_FALSE(player.isAvailable());
    EXPECT_FALSE(player.mayBeAvailable());
    EXPECT_THROW(player.url(), HostedError);
    EXPECT_THROW((void)player.playState(), HostedError);
    EXPECT_THROW(player.setUrl(this->address(Medium::Tone)), HostedError);
    EXPECT_THROW(player.play(), HostedError);
    EXPECT_THROW(player.setVolume(10), HostedError);
    EXPECT_THROW(player.audioDevices(), HostedError);
    EXPECT_THROW(player.setAudioDevice(MediaPlayer::autoAudioDevice()), HostedError);
    this->rig.letTimePass(300);
    EXPECT_TRUE(this->eventsBut("buffered").isEmpty()) << this->events.join(' ').toStdString();
    player.shutdown();
}
