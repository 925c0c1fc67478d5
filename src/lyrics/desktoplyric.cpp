/*
 * Turns the lyric actions' state, the current song and the player's length into the two lines to
 * show. Signals from the actions and the playback attempt end in update(), which builds a fresh
 * Shown and emits changed() only when it differs from the last. A song or phase change first
 * passes through askIfNeeded(), which may start a search. A new block first refreshes the cached
 * untimed lines.
 */
#include "lyrics/desktoplyric.h"

#include "hosted/hostederror.h"
#include "hosted/mediaplayer.h"
#include "lyrics/lyricactions.h"
#include "search/playbackattempt.h"

#include <QFileInfo>

#include <cmath>

namespace {

// Shown while nothing plays.
const QString Idle = QStringLiteral("Tunvale");

} // namespace

DesktopLyric::DesktopLyric(LyricActions &actions, PlaybackAttempt &attempt, MediaPlayer &player,
                           QObject *parent)
    : QObject(parent), m_actions(actions), m_attempt(attempt), m_player(player)
{
    connect(&actions, &LyricActions::linesChanged, this, &DesktopLyric::linesChanged);
    connect(&actions, &LyricActions::currentLineChanged, this, &DesktopLyric::update);
    connect(&actions, &LyricActions::positionChanged, this, &DesktopLyric::update);
    connect(&actions, &LyricActions::songChanged, this, &DesktopLyric::update);
    connect(&attempt, &PlaybackAttempt::songChanged, this, &DesktopLyric::songChanged);
    connect(&attempt, &PlaybackAttempt::phaseChanged, this, &DesktopLyric::songChanged);
    // Takes in what the actions already hold, since the signals connected above report only later
    // changes.
    linesChanged();
}

void DesktopLyric::setAsking(bool on)
{
    m_asking = on;
    askIfNeeded();
}

QString DesktopLyric::searchText() const
{
    const PlaybackAttempt::Song &song = m_attempt.currentSong();
    if (!song.title.isEmpty())
        return song.title;
    // Only the last suffix is dropped: "a.b.mp3" searches for "a.b". A name like ".mp3" has an
    // empty base, so the whole name is used.
    const QString name = song.displayTitle();
    const QString base = QFileInfo(name).completeBaseName();
    return base.isEmpty() ? name : base;
}

void DesktopLyric::linesChanged()
{
    m_untimedLines = m_actions.found() && !m_actions.timed()
                         ? DesktopLyricLines::untimedLines(m_actions.sheet())
                         : QStringList();
    update();
}

void DesktopLyric::songChanged()
{
    askIfNeeded();
    update();
}

void DesktopLyric::askIfNeeded()
{
    const PlaybackAttempt::Song &song = m_attempt.currentSong();
    if (!m_asking || song.isEmpty() || song.request == m_askedRequest
        || m_actions.forCurrentSong())
        return;
    // Noted before the search, so that neither a throw nor a signal sent while it starts leads to
    // a second search for the same request.
    m_askedRequest = song.request;
    try {
        m_actions.search(searchText());
    } catch (const HostedError &) {
        // A loader that cannot start leaves the title shown; the lyric
        // window's own search says why when the user asks there.
    }
}

void DesktopLyric::update()
{
    using namespace DesktopLyricLines;
    const PlaybackAttempt::Song &song = m_attempt.currentSong();
    const QString title = song.isEmpty() ? Idle : song.displayTitle();
    Shown shown;
    if (song.isEmpty() || !m_actions.forCurrentSong() || !m_actions.found()) {
        shown = titleOnly(title);
    } else if (m_actions.timed()) {
        shown = timed(m_actions.sheet(), m_actions.currentLine(), m_actions.positionMs(), title);
    } else {
        double seconds = 0;
        try {
            seconds = m_player.duration();
        } catch (const HostedError &) {
            // A player that cannot answer gives the untimed lines their fixed pace.
        }
        // A length that is not finite, not positive or from 1e8 seconds up counts as unknown (0),
        // which keeps the conversion within qint64; 215.5 seconds give 215500.
        const qint64 durationMs =
            std::isfinite(seconds) && seconds > 0 && seconds < 1e8 ? qint64(seconds * 1000) : 0;
        shown = untimed(m_untimedLines, m_actions.positionMs(), durationMs, title);
    }
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit changed();
}
