#include "playback/supervisor.h"

#include "core/errorsink.h"
#include "core/mainpanel.h"
#include "core/options.h"
#include "core/text.h"
#include "hosted/mediaplayer.h"
#include "playlist/playlistmodel.h"
#include "search/candidatelist.h"
#include "search/playbackattempt.h"

#include <cmath>
#include <limits>

int wholeSeconds(double seconds)
{
    if (std::isnan(seconds))
        return 0;
    const double t = std::trunc(seconds);
    if (t >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (t <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(t);
}

namespace {

// The player says "...下载" while it fetches a medium; Tunvale shows "...载入".
QString playingStateText(const QString &status)
{
    static const QString downloading = QStringLiteral("下载");
    if (status.size() >= 2 && status.endsWith(downloading))
        return status.chopped(2) + QStringLiteral("载入");
    return status;
}

} // namespace

Supervisor::Supervisor(MediaPlayer &player, PlaybackAttempt &attempt, MainPanel &panel,
                       PlaylistModel &playlist, const Options &options, QObject *parent)
    : QObject(parent),
      m_player(player),
      m_attempt(attempt),
      m_panel(panel),
      m_playlist(playlist),
      m_options(options)
{
    m_timer.setInterval(IntervalMs);
    // The ticks count tenths of seconds for limits of seconds: a coarse timer
    // lets the system group its wake-ups with others.
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Supervisor::timerTick);
    for (const auto signal : {&MediaPlayer::addressChanged, &MediaPlayer::mediaChange,
                              &MediaPlayer::mediaError, &MediaPlayer::endOfMedia})
        connect(&m_player, signal, this, &Supervisor::wake);
    connect(&m_player, &MediaPlayer::buffering, this, &Supervisor::wake);
    connect(&m_player, &MediaPlayer::positionChange, this, &Supervisor::wake);
    connect(&m_player, &MediaPlayer::outputError, this, &Supervisor::wake);
    connect(&m_panel, &MainPanel::playStateTextChanged, this, &Supervisor::wake);
    connect(&m_attempt, &PlaybackAttempt::phaseChanged, this, &Supervisor::wake);
    // The player's own end of the medium ends the song too, so a length the
    // player misjudged, or a medium cut short in transit, never halts it.
    // The candidate that played has played; a repeat marks it again when it
    // plays.
    connect(&m_player, &MediaPlayer::endOfMedia, this, [this] {
        m_attempt.endSong();
        guarded([this] { songEnded(); });
    });
}

void Supervisor::start()
{
    m_started = true;
    m_timer.start();
}

void Supervisor::tick()
{
    m_inTick = true;
    guarded([this] { runTick(); });
    m_inTick = false;
}

void Supervisor::timerTick()
{
    tick();
    // A player that fails every call ends every tick at its first one.
    bool rest = true;
    guarded([this, &rest] { rest = idle(); });
    if (rest)
        m_timer.stop();
}

void Supervisor::wake()
{
    if (m_started && !m_inTick && !m_timer.isActive())
        m_timer.start();
}

// Asked after a tick: one that found no address and the stopped state wrote
// "停止", which the next would only write again.
bool Supervisor::idle() const
{
    return m_player.url().isEmpty() && m_player.playState() == MediaPlayer::Stopped;
}

void Supervisor::runTick()
{
    if (!m_player.url().isEmpty())
        m_panel.setPlayStateText(m_player.status());

    switch (m_player.playState()) {
    case MediaPlayer::Stopped:
        m_attempt.markStopped();
        m_panel.setPlayStateText(QStringLiteral("停止"));
        break;
    case MediaPlayer::Paused:
        m_panel.setPlayStateText(QStringLiteral("暂停"));
        break;
    case MediaPlayer::Playing:
        playingSteps();
        break;
    case MediaPlayer::Buffering:
        bufferingSteps();
        break;
    case MediaPlayer::Transitioning:
        connectingSteps();
        break;
    case MediaPlayer::Ready:
        // A player that fell back to ready after trying for a while gave up.
        if (m_attempt.waitTicks() > 1)
            emit addressSwitchWanted(CandidateList::playFailedText(m_player.status()));
        break;
    default:
        break;
    }
}

void Supervisor::playingSteps()
{
    m_attempt.markPlaying();
    m_panel.setTimeText(m_player.currentPositionString() + QLatin1Char('/')
                        + m_player.durationString());
    m_panel.setPlayStateText(playingStateText(m_player.status()));

    // Title and tray hint take the status line as it stood before this tick
    // writes it, so they follow it one tick later.
    const QString previousStatus = m_panel.statusLine();
    m_panel.setApplicationTitle(previousStatus);
    m_panel.setTrayHint(QStringLiteral("Tunvale ") + previousStatus);
    m_panel.setStatusLine(m_attempt.currentSong().title + Text::fileExtension(m_player.url()));

    const double position = m_player.currentPosition();
    m_panel.setPosition(wholeSeconds(position));

    // The player's own end of the medium ends a song (endOfMedia); the
    // position ends one only when it has run past the whole length, for a
    // player that never says so. A length of 0 is unknown (a live stream):
    // such a medium plays until it ends by itself or is left.
    const double length = m_player.duration();
    if (length > 0 && position > length && !songEnded())
        return;

    // The next-song action may have moved the playing row and loaded a new
    // address: the row and address as they stand now are the ones written.
    const int row = m_playlist.playingRow();
    if (row >= 0)
        m_playlist.setCell(row, PlaylistModel::Address, m_attempt.keptAddress(m_player.url()));
}

bool Supervisor::songEnded()
{
    if (m_options.isOn(Options::RepeatSong)) {
        m_player.stop();
        m_player.play();
        return true;
    }
    if (m_playlist.isEmpty())
        return false;
    m_player.stop();
    emit nextSongWanted();
    return true;
}

void Supervisor::bufferingSteps()
{
    if (!m_options.isOn(Options::ConnectTimeout) || !m_options.isOn(Options::BufferTimeout))
        return;
    m_panel.setPlayStateText(QStringLiteral("连接%1/%2 ").arg(m_attempt.waitTicks()).arg(BufferLimit)
                             + m_player.status());
    if (m_attempt.countWaitTick() > BufferLimit) {
        // Unlike the connection limit, this one drops the medium itself.
        m_player.close();
        emit addressSwitchWanted(CandidateList::bufferTimeoutText());
        m_attempt.clearWaitTicks();
    }
}

void Supervisor::connectingSteps()
{
    if (!m_options.isOn(Options::ConnectTimeout))
        return;
    const int ticks = m_attempt.countWaitTick();
    m_panel.setPlayStateText(QStringLiteral("连接%1/%2").arg(ticks).arg(ConnectLimit));
    if (ticks >= ConnectLimit) {
        emit addressSwitchWanted(CandidateList::connectTimeoutText());
        m_attempt.clearWaitTicks();
    }
}
