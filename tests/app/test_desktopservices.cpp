#include "apprig.h"
#include "app/mprisservice.h"
#include "app/songnotifier.h"
#include "fakes/fakeplayer.h"
#include "search/candidatelist.h"
#include "core/text.h"
#include "playlist/playlistactions.h"
#include "search/playbackattempt.h"
#include "support/files.h"
#include "support/loopbackserver.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QTest>

#include <limits>

#include <gtest/gtest.h>

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// A notification service of the desktop's kind, on the test's own bus: it
// records the summary and body of every Notify.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList received;
    QList<uint> replaced;

public slots:
    uint Notify(const QString &, uint replacesId, const QString &, const QString &summary,
                const QString &body, const QStringList &, const QVariantMap &, int)
    {
        received << summary + u("|") + body;
        replaced << replacesId;
        return uint(received.size());
    }
};

void playSong(AppRig &rig, const QString &title, const QString &address)
{
    rig.app->attempt().playOne(title, address, PlaybackAttempt::Source::Search);
    rig.player->state = MediaPlayer::Playing;
    rig.player->raiseMediaChange();
}

// The service's pieces without the program or a bus: the commands it gives
// are recorded.
struct MprisRig
{
    ErrorSink errors;
    CommandMap commands{errors};
    MainPanel panel;
    FakePlayer player;
    CandidateList candidates;
    PlaybackAttempt attempt{candidates, player};
    PlaylistModel playlist;
    MprisService mpris{commands, panel, player, attempt, playlist};
    QStringList given;

    MprisRig()
    {
        commands.define(CommandMap::Next, [this] { given << u("next"); });
        commands.define(CommandMap::Seek, [this](const QVariant &seconds) {
            given << u("seek=") + QString::number(seconds.toInt());
        });
    }

    void play(const QString &title, const QString &address, double length)
    {
        attempt.playOne(title, address, PlaybackAttempt::Source::Search);
        player.length = length;
        player.state = MediaPlayer::Playing;
        player.raiseMediaChange();
    }

    QString metadataText() const
    {
        const QVariantMap map = mpris.metadata();
        return map.value(u("mpris:trackid")).value<QDBusObjectPath>().path() + u("|")
             + map.value(u("xesam:title")).toString() + u("|")
             + map.value(u("xesam:url")).toString();
    }
};

} // namespace

// The Metadata is one song's at every moment: when the next address goes to
// the player its title and track id come with it, and a failed open keeps
// them together until the address is dropped.
TEST(Mpris, MetadataIsOneSongsSnapshot)
{
    MprisRig rig;
    rig.play(u("海边的风"), u("http://h/2.mp3"), 200);
    const QString first = rig.metadataText();
    EXPECT_TRUE(first.endsWith(u("|海边的风|http://h/2.mp3"))) << first.toStdString();
    EXPECT_EQ(rig.mpris.metadata().value(u("mpris:length")).toLongLong(), 200'000'000);

    QStringList seen;
    QObject::connect(&rig.player, &MediaPlayer::addressChanged,
                     [&] { seen << rig.metadataText(); });
    rig.attempt.playOne(u("Blue Lanterns"), u("/music/blue.mp3"),
                        PlaybackAttempt::Source::Playlist);
    ASSERT_EQ(seen.size(), 1);
    const QString second = seen.first();
    EXPECT_TRUE(second.endsWith(u("|Blue Lanterns|file:///music/blue.mp3")))
        << second.toStdString();
    EXPECT_NE(second.section(u("|"), 0, 0), first.section(u("|"), 0, 0));
    // Not opened yet: the length of the song before is not the new one's.
    EXPECT_FALSE(rig.mpris.metadata().contains(u("mpris:length")));
    EXPECT_FALSE(rig.mpris.canSeek());

    rig.player.raiseMediaError();
    EXPECT_EQ(rig.metadataText(), second);
    rig.player.close();
    EXPECT_EQ(rig.metadataText(), u("/org/mpris/MediaPlayer2/TrackList/NoTrack||"));
}

// Seek by any offset: past the end is the next song, before the start is the
// start, and no offset overflows into a jump elsewhere.
TEST(Mpris, SeekByAnyOffset)
{
    constexpr qlonglong s = 1'000'000;
    constexpr qlonglong most = std::numeric_limits<qlonglong>::max();
    constexpr qlonglong least = std::numeric_limits<qlonglong>::min();
    const struct { qlonglong offset; const char *given; } cases[] = {
        {5 * s, "seek=15"},  {-20 * s, "seek=0"},   {190 * s, "seek=200"},
        {190 * s + 1, "next"}, {most, "next"},      {least, "seek=0"},
        {most - 5 * s, "next"}, {least + 1, "seek=0"},
    };
    MprisRig rig;
    rig.play(u("歌"), u("http://h/a.mp3"), 200);
    rig.player.position = 10;
    for (const auto &c : cases) {
        rig.given.clear();
        rig.mpris.seek(c.offset);
        EXPECT_EQ(rig.given, QStringList{u(c.given)}) << c.offset;
    }
    // A length too long to count in microseconds is pinned, never negative.
    rig.player.length = 1e300;
    rig.given.clear();
    rig.mpris.seek(most);
    EXPECT_EQ(rig.given.size(), 1);
    EXPECT_GT(rig.mpris.length(), 0);
}

// Tests that need a session bus; bus-test.sh runs them inside one.
class OnTheBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
    }
};

// One notification per new song, with its title; none while the option is off,
// none for the same song opened again.
TEST_F(OnTheBus, SongNotificationsOnePerSongChange)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeNotifications service;
    ASSERT_TRUE(bus.registerObject(u("/org/freedesktop/Notifications"), &service,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(u("org.freedesktop.Notifications")));

    AppRig rig;
    rig.start();
    rig.app->startDesktopServices();
    playSong(rig, u("晨光小调"), u("http://h/1.mp3"));
    QTest::qWait(300);
    EXPECT_TRUE(service.received.isEmpty()) << "the option is off by default";

    rig.app->commands().run(CommandMap::ToggleOption,
                            QVariant::fromValue(Options::SongNotifications));
    playSong(rig, u("海边的风"), u("http://h/2.mp3"));
    ASSERT_TRUE(waitUntil([&] { return service.received.size() >= 1; }, 3000));
    playSong(rig, u("海边的风"), u("http://h/2.mp3"));
    QTest::qWait(200);
    playSong(rig, u("Blue Lanterns"), u("http://h/3.mp3"));
    ASSERT_TRUE(waitUntil([&] { return service.received.size() >= 2; }, 3000));
    QTest::qWait(200);
    EXPECT_EQ(service.received, (QStringList{u("正在播放|海边的风"), u("正在播放|Blue Lanterns")}));
    EXPECT_EQ(service.replaced, (QList<uint>{0, 1})) << "each replaces the one before";

    // The option is kept in tvl.ini.
    rig.app->closeMainWindow();
    EXPECT_TRUE(Text::fromGbk(readFile(rig.dir + "tvl.ini")).contains(u("歌曲通知=1")));
    rig.start();
    EXPECT_TRUE(rig.app->options().isOn(Options::SongNotifications));
    rig.app.reset();
    bus.unregisterService(u("org.freedesktop.Notifications"));
    bus.unregisterObject(u("/org/freedesktop/Notifications"));
}

// A title is outside text: its markup reaches the desktop as text.
TEST_F(OnTheBus, NotificationBodiesAreEscaped)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeNotifications service;
    ASSERT_TRUE(bus.registerObject(u("/org/freedesktop/Notifications"), &service,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(u("org.freedesktop.Notifications")));
    FakePlayer player;
    CandidateList candidates;
    PlaybackAttempt attempt{candidates, player};
    Options options;
    options.set(Options::SongNotifications, true);
    SongNotifier notifier(player, attempt, options, bus);
    attempt.playOne(u("<b>Tom & Jerry</b> <img src=x>"), u("http://h/1.mp3"),
                    PlaybackAttempt::Source::Search);
    player.raiseMediaChange();
    EXPECT_TRUE(waitUntil([&] { return !service.received.isEmpty(); }, 3000));
    EXPECT_EQ(service.received,
              QStringList{u("正在播放|&lt;b&gt;Tom &amp; Jerry&lt;/b&gt; &lt;img src=x&gt;")});
    bus.unregisterService(u("org.freedesktop.Notifications"));
    bus.unregisterObject(u("/org/freedesktop/Notifications"));
}

// The service takes its name on the bus and gives it back at closing.
TEST_F(OnTheBus, MprisNameTakenAndGivenBack)
{
    AppRig rig;
    rig.start();
    rig.app->startDesktopServices();
    ASSERT_NE(rig.app->mpris(), nullptr);
    auto *names = QDBusConnection::sessionBus().interface();
    EXPECT_TRUE(names->isServiceRegistered(MprisService::ServiceName).value());
    rig.app->closeMainWindow();
    EXPECT_FALSE(names->isServiceRegistered(MprisService::ServiceName).value());
}

// Seeked tells the desktop of jumps only: a seek, not the steady advance of a
// playing song.
TEST_F(OnTheBus, SeekedFollowsSeeksOnly)
{
    AppRig rig;
    rig.start();
    rig.app->startDesktopServices();
    ASSERT_NE(rig.app->mpris(), nullptr);
    QList<qlonglong> seeked;
    QObject::connect(rig.app->mpris(), &MprisService::seeked,
                     [&](qlonglong position) { seeked << position; });
    playSong(rig, u("歌"), u("http://h/a.mp3"));
    for (int tenth = 1; tenth <= 5; ++tenth)
        rig.player->raisePositionChange((tenth - 1) / 10.0, tenth / 10.0);
    EXPECT_TRUE(seeked.isEmpty());
    rig.player->raiseSeek(0.5, 30);
    EXPECT_EQ(seeked, QList<qlonglong>{30'000'000});
    rig.app->closeMainWindow();
}

// Resume across a restart: with the option on, the song that played last is
// shown and the first play opens its address and seeks to where it stopped;
// with it off, play only plays.
TEST(Resume, AcrossARestartWithTheOptionOnAndOff)
{
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        AppRig rig;
        rig.start();
        if (on)
            rig.app->commands().run(CommandMap::ToggleOption,
                                    QVariant::fromValue(Options::ResumeAtStart));
        playSong(rig, u("海边的风"), u("http://h/2.mp3"));
        rig.player->position = 42.7;
        rig.app->closeMainWindow();

        rig.start();
        rig.app->offerResume();
        EXPECT_EQ(rig.app->resumeOffered(), on);
        rig.app->commands().run(CommandMap::Play);
        if (!on) {
            EXPECT_EQ(rig.player->calls, QStringList{u("play")});
            continue;
        }
        EXPECT_EQ(rig.app->panel().requestText(), u("海边的风"));
        EXPECT_EQ(rig.player->calls, QStringList{u("url=http://h/2.mp3")});
        rig.player->length = 100;
        rig.player->raiseMediaChange();
        EXPECT_EQ(rig.player->calls.last(), u("seek=42"));
        // Only the first play resumes.
        rig.player->calls.clear();
        rig.app->commands().run(CommandMap::Play);
        EXPECT_EQ(rig.player->calls, QStringList{u("play")});
    }
}

// A song kept from a playlist row plays at that row again, so the list goes on.
TEST(Resume, AtItsPlaylistRow)
{
    AppRig rig;
    rig.start();
    rig.app->commands().run(CommandMap::ToggleOption,
                            QVariant::fromValue(Options::ResumeAtStart));
    rig.app->playlistActions().replacePlaylist({{u("A"), u("http://h/a.mp3")},
                                                {u("B"), u("http://h/b.mp3")}});
    rig.app->playlist().setPlayingRow(1);
    playSong(rig, u("B"), u("http://h/b.mp3"));
    rig.app->closeMainWindow();

    rig.start();
    rig.app->offerResume();
    rig.app->commands().run(CommandMap::Play);
    EXPECT_EQ(rig.app->playlist().playingRow(), 1);
    EXPECT_EQ(rig.player->url(), u("http://h/b.mp3"));
}

#include "test_desktopservices.moc"
