/*
 * Drives the player from the desktop's media controls and reports its state back. Requests become
 * commands run through CommandMap. In the other direction, signals of the panel, the player, the
 * attempt and the playlist lead to scheduleRefresh(), and one turn of the event loop later
 * refresh() compares playerProperties() with m_sent and sends the differences. Nothing is sent
 * until start() has succeeded; a non-empty m_serviceName marks that state throughout. Times are
 * seconds as the player and the seek command take them and microseconds on the bus, converted by
 * the helpers below.
 */
#include "app/mprisservice.h"

#include "app/commandmap.h"
#include "core/mainpanel.h"
#include "core/schemes.h"
#include "hosted/mediaplayer.h"
#include "playlist/playlistmodel.h"
#include "search/playbackattempt.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <limits>

using Command = CommandMap::Command;

const QString MprisService::ServiceName = QStringLiteral("org.mpris.MediaPlayer2.tunvale");
const QString MprisService::ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");

namespace {

const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
constexpr qlonglong MicrosPerSecond = 1'000'000;

// Whole seconds of a time in microseconds, for the seek command.
int commandSeconds(qlonglong microseconds)
{
    // The fraction is cut off, so 2'900'000 becomes second 2. The clamp comes before the cast to
    // int: a negative time gives 0 and a huge one the largest int, where a bare cast could wrap
    // round.
    return int(std::clamp<qlonglong>(microseconds / MicrosPerSecond, 0,
                                     std::numeric_limits<int>::max()));
}

// Seconds as microseconds, 0 for nonsense, pinned below the qlonglong limit.
qlonglong microsecondsOf(double seconds)
{
    // NaN and infinity must be caught before the cast below, since converting a double that does
    // not fit an integer type is undefined.
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    const double micros = seconds * double(MicrosPerSecond);
    // Half the range leaves headroom, so that two such times can be added without overflowing.
    constexpr double limit = double(std::numeric_limits<qlonglong>::max() / 2);
    return micros >= limit ? qlonglong(limit) : qlonglong(micros);
}

// A player call that fails (no player, or it was shut down) gives fallback.
template <typename T, typename F>
T readOr(T fallback, F &&read)
{
    try {
        // The call is made inside the try block, which is why callers pass a lambda and not a
        // value already read. A property read from the bus then gets an answer even when the
        // player throws.
        return read();
    } catch (...) {
        return fallback;
    }
}

} // namespace

MprisService::MprisService(CommandMap &commands, MainPanel &panel, MediaPlayer &player,
                           PlaybackAttempt &attempt, PlaylistModel &playlist, QObject *parent)
    : QObject(parent),
      m_commands(commands),
      m_panel(panel),
      m_player(player),
      m_attempt(attempt),
      m_playlist(playlist)
{
    // These signals say only that something may have changed and carry no value onward. Frequent
    // ones such as positionChanged are cheap on the bus, because refresh() stays silent when no
    // signalled property differs.
    connect(&m_panel, &MainPanel::playStateTextChanged, this, &MprisService::scheduleRefresh);
    connect(&m_panel, &MainPanel::positionChanged, this, &MprisService::scheduleRefresh);
    connect(&m_panel, &MainPanel::positionMaximumChanged, this, &MprisService::scheduleRefresh);
    connect(&m_panel, &MainPanel::volumeChanged, this, &MprisService::scheduleRefresh);
    connect(&m_attempt, &PlaybackAttempt::songChanged, this, &MprisService::scheduleRefresh);
    connect(&m_attempt, &PlaybackAttempt::phaseChanged, this, &MprisService::scheduleRefresh);
    connect(&m_player, &MediaPlayer::mediaChange, this, &MprisService::scheduleRefresh);
    connect(&m_player, &MediaPlayer::endOfMedia, this, &MprisService::scheduleRefresh);
    connect(&m_player, &MediaPlayer::mediaError, this, &MprisService::scheduleRefresh);
    connect(&m_player, &MediaPlayer::buffering, this, &MprisService::scheduleRefresh);
    connect(&m_player, &MediaPlayer::outputError, this, &MprisService::scheduleRefresh);
    // Only a seek: the position's steady advance while playing is no jump.
    connect(&m_player, &MediaPlayer::seeked, this,
            [this](double to) { emit seeked(qlonglong(to * MicrosPerSecond)); });
    connect(&m_playlist, &QAbstractItemModel::dataChanged, this, &MprisService::scheduleRefresh);
    connect(&m_playlist, &QAbstractItemModel::rowsRemoved, this, &MprisService::scheduleRefresh);
    connect(&m_playlist, &QAbstractItemModel::modelReset, this, &MprisService::scheduleRefresh);
}

MprisService::~MprisService()
{
    // Without a successful start() nothing was registered and m_bus is not a usable connection, so
    // there is nothing to take back.
    if (!m_serviceName.isEmpty()) {
        m_bus.unregisterObject(ObjectPath);
        m_bus.unregisterService(m_serviceName);
    }
}

bool MprisService::start(QDBusConnection bus)
{
    // A second call while the service is running is refused too, as it would otherwise replace the
    // name the destructor has to release.
    if (!bus.isConnected() || !m_serviceName.isEmpty())
        return false;
    // The object goes up before the name, so that a client which sees the name appear already
    // finds the object behind it.
    if (!bus.registerObject(ObjectPath, this, QDBusConnection::ExportAdaptors))
        return false;
    QString name = ServiceName;
    if (!bus.registerService(name)) {
        // Process 4321, for example, asks for org.mpris.MediaPlayer2.tunvale.instance4321.
        name = ServiceName + QStringLiteral(".instance")
             + QString::number(QCoreApplication::applicationPid());
        if (!bus.registerService(name)) {
            // Take the object back as well, so that a failed start leaves nothing on the bus.
            bus.unregisterObject(ObjectPath);
            return false;
        }
    }
    // Members are set only once both registrations have succeeded. Setting m_serviceName is what
    // lets scheduleRefresh() and the destructor act.
    m_bus = bus;
    m_serviceName = name;
    // The starting point for later comparisons: clients read the first values themselves, and
    // signals then carry just what differs from these.
    m_sent = playerProperties();
    return true;
}

void MprisService::raise()
{
    m_commands.run(Command::ShowMainWindow);
}

void MprisService::quit()
{
    // Later, so that the reply leaves before the closing sequence runs.
    QTimer::singleShot(0, this, [this] { m_commands.run(Command::Exit); });
}

// A medium is open: the song's address was opened (its length is the
// player's from then on), not merely handed over.
bool MprisService::hasMedium() const
{
    // Ended counts as well as Playing, so a song that has run out keeps its length and can still
    // be sought in. In other phases the player's duration might not belong to the current song.
    const PlaybackAttempt::Phase phase = m_attempt.phase();
    return !m_attempt.currentSong().isEmpty()
           && (phase == PlaybackAttempt::Phase::Playing || phase == PlaybackAttempt::Phase::Ended);
}

QString MprisService::playbackStatus() const
{
    // A player that cannot be asked counts as stopped.
    const int state = readOr(int(MediaPlayer::Stopped), [this] { return m_player.playState(); });
    switch (state) {
    case MediaPlayer::Playing:
    case MediaPlayer::Buffering:
    case MediaPlayer::Transitioning:
        // Connecting and buffering are on the way to sound: the desktop shows "pause".
        return QStringLiteral("Playing");
    case MediaPlayer::Paused:
        return QStringLiteral("Paused");
    default:
        return QStringLiteral("Stopped");
    }
}

QDBusObjectPath MprisService::trackId() const
{
    const PlaybackAttempt::Song &song = m_attempt.currentSong();
    if (song.isEmpty())
        return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    // A song with id 7 becomes /org/tunvale/track/7. setPosition() compares against this path, so
    // both must come from this method.
    return QDBusObjectPath(QStringLiteral("/org/tunvale/track/%1").arg(song.id));
}

qlonglong MprisService::length() const
{
    if (!hasMedium())
        return 0;
    return microsecondsOf(readOr(0.0, [this] { return m_player.duration(); }));
}

QVariantMap MprisService::metadata() const
{
    QVariantMap map;
    // The track id goes in even without a song, as the NoTrack path; it is then the sole entry.
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId()));
    const PlaybackAttempt::Song &song = m_attempt.currentSong();
    if (song.isEmpty())
        return map;
    map.insert(QStringLiteral("xesam:title"), song.displayTitle());
    const QString &url = song.address;
    const QString address =
        Schemes::schemeOf(url).isEmpty() ? QUrl::fromLocalFile(url).toString() : url;
    map.insert(QStringLiteral("xesam:url"), address);
    // An unknown length is left out, because a 0 would tell clients that the song has no duration.
    if (const qlonglong microseconds = length(); microseconds > 0)
        map.insert(QStringLiteral("mpris:length"), microseconds);
    // The picture is tied to the address it was set for, so after a change of song the old cover
    // is not shown with the new title.
    if (!m_coverPath.isEmpty() && m_coverSong == url)
        map.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(m_coverPath).toString());
    return map;
}

void MprisService::setCover(const QString &songAddress, const QString &path)
{
    m_coverSong = songAddress;
    m_coverPath = path;
    scheduleRefresh();
}

double MprisService::volume() const
{
    return m_panel.volume() / 100.0;
}

void MprisService::setVolume(double volume)
{
    // std::clamp would let NaN through, and rounding it to an integer has no defined result.
    if (!std::isfinite(volume))
        return;
    // The bar runs from 0 to 100: 0.337 gives 34, and 1.7 is clamped to 1.0 and gives 100.
    const int bar = int(std::lround(std::clamp(volume, 0.0, 1.0) * 100));
    m_commands.run(Command::SetVolume, bar);
}

qlonglong MprisService::position() const
{
    return microsecondsOf(readOr(0.0, [this] { return m_player.currentPosition(); }));
}

// Next and previous act on the playlist; on an empty one they do nothing.
bool MprisService::canGoNext() const
{
    return !m_playlist.isEmpty();
}

bool MprisService::canGoPrevious() const
{
    return !m_playlist.isEmpty();
}

bool MprisService::canPlay() const
{
    return m_player.mayBeAvailable();
}

bool MprisService::canPause() const
{
    return m_player.mayBeAvailable();
}

bool MprisService::canSeek() const
{
    // The length is checked too, since live streams, for instance, may be open without one, and
    // seek() measures against it.
    return hasMedium() && length() > 0;
}

void MprisService::play()
{
    m_commands.run(Command::Play);
    // Asked for here as well as by the connected signals, so that the properties are compared
    // after the command even if none of those fires.
    scheduleRefresh();
}

void MprisService::pause()
{
    m_commands.run(Command::Pause);
    scheduleRefresh();
}

void MprisService::playPause()
{
    // Buffering and transitioning also read as "Playing", so pressing the key while a song is
    // still connecting pauses it.
    if (playbackStatus() == QLatin1String("Playing"))
        pause();
    else
        play();
}

void MprisService::stop()
{
    m_commands.run(Command::Stop);
    scheduleRefresh();
}

void MprisService::next()
{
    m_commands.run(Command::Next);
    scheduleRefresh();
}

void MprisService::previous()
{
    m_commands.run(Command::Previous);
    scheduleRefresh();
}

void MprisService::seek(qlonglong offset)
{
    if (!canSeek())
        return;
    // The player may report a position slightly past its length; the minimum keeps length() - from
    // from going negative. With a length of 200 s and a position of 190 s, an offset of +15 s
    // exceeds the remaining 10 s and moves to the next song, +10 s seeks to 200 s, and -300 s
    // seeks to 0.
    const qlonglong from = std::min(position(), length());
    // Compared as distances, so that no offset can overflow the sum.
    if (offset > length() - from) {
        next();
        return;
    }
    // Past the check above, the sum is at most length(), and an offset below -from is replaced by
    // 0 before anything is added.
    m_commands.run(Command::Seek, commandSeconds(offset < -from ? 0 : from + offset));
}

void MprisService::setPosition(const QDBusObjectPath &track, qlonglong position)
{
    // A request meant for an earlier song is stale and ignored.
    if (!canSeek() || track != trackId() || position < 0 || position > length())
        return;
    m_commands.run(Command::Seek, commandSeconds(position));
}

void MprisService::openUri(const QString &uri)
{
    // A file: URL is turned into a plain path, the form in which local songs have no scheme; other
    // input is passed on exactly as received.
    const QUrl url(uri);
    const QString address = url.isLocalFile() ? url.toLocalFile() : uri;
    // A peer on the bus is outside input: only what the player may open plays,
    // and a local file only by its absolute path (never beside the working folder).
    if (!Schemes::mayPlay(address)
        || (Schemes::schemeOf(address).isEmpty() && !QDir::isAbsolutePath(address)))
        return;
    m_commands.run(Command::PlayAddress, address);
    scheduleRefresh();
}

QVariantMap MprisService::playerProperties() const
{
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("Volume"), volume()},
        {QStringLiteral("CanGoNext"), canGoNext()},
        {QStringLiteral("CanGoPrevious"), canGoPrevious()},
        {QStringLiteral("CanPlay"), canPlay()},
        {QStringLiteral("CanPause"), canPause()},
        {QStringLiteral("CanSeek"), canSeek()},
    };
}

void MprisService::scheduleRefresh()
{
    // Further changes in the same turn join the refresh already queued, which reads the values
    // when it runs and so covers them too.
    if (m_refreshPending || m_serviceName.isEmpty())
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, &MprisService::refresh);
}

void MprisService::refresh()
{
    // Cleared first, so that a change arriving from here on can queue a new refresh.
    m_refreshPending = false;
    if (m_serviceName.isEmpty())
        return;
    const QVariantMap now = playerProperties();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // A key missing from m_sent yields an invalid QVariant and therefore counts as changed.
        if (m_sent.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    // The whole new set is kept, also when nothing differs, so the next comparison starts from the
    // values read here.
    m_sent = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The last argument names properties that changed without their value being given; it is empty
    // because each changed value is included.
    signal << PlayerInterface << changed << QStringList();
    m_bus.send(signal);
}
