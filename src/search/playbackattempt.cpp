/*
 * Takes a song from a candidate row to the player and keeps song, cursor and phase together.
 * playCandidate() records the song and the address given out, then calls the player; the player's
 * addressChanged comes back to followPlayer(), which accepts a known address and makes a new song
 * of a foreign one. pickRow() and tryNextAddress() only move the cursor, and playing the new row
 * is a separate call. Song ids and request numbers come from counters that only grow, with 0
 * meaning none.
 */
#include "search/playbackattempt.h"

#include "core/errorsink.h"
#include "core/trace.h"
#include "hosted/mediaplayer.h"
#include "search/candidatelist.h"

#include <QUrl>

QString PlaybackAttempt::Song::displayTitle() const
{
    if (!title.isEmpty())
        return title;
    // "dir/a%20b.mp3" gives "a b.mp3"; an address ending in a slash has no file name and is shown
    // whole.
    const QString name = QUrl(address).fileName(QUrl::FullyDecoded);
    return name.isEmpty() ? address : name;
}

PlaybackAttempt::PlaybackAttempt(CandidateList &candidates, MediaPlayer &player,
                                 QObject *parent)
    : QObject(parent), m_candidates(candidates), m_player(player)
{
    connect(&m_player, &MediaPlayer::addressChanged, this, &PlaybackAttempt::followPlayer);
    connect(&m_player, &MediaPlayer::mediaChange, this, [this] {
        // In Idle, Searching or Checking the signal is ignored, so a late one from the player
        // cannot displace a search or a host check.
        if (m_phase == Phase::Opening || m_phase == Phase::Ended)
            setPhase(Phase::Playing);
    });
}

void PlaybackAttempt::startUp()
{
    m_currentCandidate = 1;
    m_explicitPort = false;
    m_searchOnly = false;
    m_waitTicks = 0;
}

void PlaybackAttempt::reset()
{
    m_waitTicks = 0;
    m_candidates.reset();
    m_currentCandidate = 1;
    // With 0 here, the next playCandidate() draws a request number of its own.
    m_request = 0;
    setPhase(Phase::Idle);
}

void PlaybackAttempt::startSearch()
{
    m_currentCandidate = 1;
    m_candidates.setRows(2);
    m_source = Source::Search;
    // Rows 1 and 2 of this search, tried in turn, get different song ids but share this request
    // number.
    m_request = ++m_lastRequest;
    setPhase(Phase::Searching);
}

void PlaybackAttempt::endSearch()
{
    // A phase that has already moved past Searching is kept.
    if (m_phase == Phase::Searching)
        setPhase(Phase::Idle);
}

void PlaybackAttempt::requestSearchOnly()
{
    m_searchOnly = true;
}

bool PlaybackAttempt::takeSearchOnly()
{
    // Reading and clearing in one step makes a request count for one page only.
    return std::exchange(m_searchOnly, false);
}

void PlaybackAttempt::beginHostCheck(const QString &host)
{
    // "h:8080" turns the flag on; "h" and "h:3210" leave it as it was.
    if (host.contains(QLatin1Char(':')) && !host.contains(QLatin1String(":3210")))
        m_explicitPort = true;
    setPhase(Phase::Checking);
}

bool PlaybackAttempt::lookupPasses(int error)
{
    // The flag forgives one failed lookup: it is used up by the candidate that passes, so the next
    // one is judged by its own error again.
    if (error != 0 && !m_explicitPort)
        return false;
    m_explicitPort = false;
    return true;
}

void PlaybackAttempt::pickRow(int row)
{
    // Picking the row that already plays keeps its mark.
    if (m_candidates.status(row) != CandidateList::playingText())
        m_candidates.endPlaying();
    m_currentCandidate = row;
    m_waitTicks = 0;
}

void PlaybackAttempt::playCandidate()
{
    const QString address = m_candidates.address(m_currentCandidate);
    Song song;
    if (!address.isEmpty()) {
        if (m_request == 0)
            m_request = ++m_lastRequest;
        song = {m_candidates.title(m_currentCandidate), address, m_playlistRow, m_source,
                ++m_lastId, m_request};
    }
    // The song stands before the player has the address, so that whoever the
    // player's signals reach reads title and address together.
    QString playable = m_resolver && !address.isEmpty() ? m_resolver(address) : QString();
    if (playable.isEmpty())
        playable = address;
    // This must be set before setUrl(), because followPlayer() compares the address the player
    // reports with it.
    m_playerAddress = playable;
    setSong(song);
    setPhase(song.isEmpty() ? Phase::Idle : Phase::Opening);
    try {
        m_player.setUrl(playable);
    } catch (...) {
        // The song is matched to whatever address the player holds after the failure, before the
        // caller sees the exception.
        followPlayer();
        throw;
    }
}

void PlaybackAttempt::playOne(const QString &title, const QString &address, Source source)
{
    m_candidates.reset();
    // Row 1 exists here because reset() leaves the header and one empty row.
    m_candidates.setCell(1, CandidateList::Title, title);
    m_candidates.setCell(1, CandidateList::Address, address);
    m_currentCandidate = 1;
    m_waitTicks = 0;
    m_source = source;
    m_request = ++m_lastRequest;
    playCandidate();
}

PlaybackAttempt::Next PlaybackAttempt::tryNextAddress(const QString &reason)
{
    // The reason is written before endPlaying() runs: a row that now reads as failed is no longer
    // found as playing, so it keeps the reason. With an empty reason a playing row turns to "已播放".
    if (!reason.isEmpty())
        m_candidates.setStatus(m_currentCandidate, reason);
    if (m_candidates.title(1).isEmpty())
        return Next::Nothing;
    m_waitTicks = 0;
    m_candidates.endPlaying();
    m_player.close();
    if (Trace::enabled()) {
        const int row = m_currentCandidate;
        const QString why = m_candidates.status(row);
        Trace::line("switch", QStringLiteral("from row %1 %2%3").arg(row).arg(
                                  m_candidates.address(row),
                                  why.isEmpty() ? QString() : QStringLiteral(" (") + why
                                          + QLatin1Char(')')));
    }
    ++m_currentCandidate;
    // With rows() at 5 and row 3 a source line, the cursor goes from 2 to 4; from 4 it reaches 5,
    // which is past the last row.
    while (m_currentCandidate < m_candidates.rows()
           && m_candidates.isSourceLine(m_currentCandidate))
        ++m_currentCandidate;
    m_candidates.setCurrentRow(m_currentCandidate);
    // The equality test relies on the cursor having started inside the list.
    if (m_currentCandidate == m_candidates.rows()) {
        m_currentCandidate = 1;
        setPhase(Phase::Idle);
        return Next::ListEnd;
    }
    return Next::Candidate;
}

QString PlaybackAttempt::keptAddress(const QString &playerAddress) const
{
    // If the resolver turned A into B, a reported B gives back A; other addresses are returned
    // unchanged.
    if (!m_song.isEmpty() && !playerAddress.isEmpty() && playerAddress == m_playerAddress)
        return m_song.address;
    return playerAddress;
}

void PlaybackAttempt::markPlaying()
{
    m_waitTicks = 0;
    m_candidates.markPlaying(m_currentCandidate);
    if (!m_song.isEmpty())
        setPhase(Phase::Playing);
}

int PlaybackAttempt::countWaitTick()
{
    return ++m_waitTicks;
}

void PlaybackAttempt::clearWaitTicks()
{
    m_waitTicks = 0;
}

void PlaybackAttempt::endSong()
{
    m_candidates.endPlaying();
    if (!m_song.isEmpty())
        setPhase(Phase::Ended);
}

void PlaybackAttempt::markStopped()
{
    // A stopped tick while the song is still Opening does not end the attempt.
    if (m_phase == Phase::Playing)
        setPhase(Phase::Ended);
}

void PlaybackAttempt::setPlaylistRow(int row)
{
    // The row is kept even without a song, since the next song is built with it.
    m_playlistRow = row;
    if (m_song.isEmpty() || m_song.playlistRow == row)
        return;
    m_song.playlistRow = row;
    emit songChanged();
}

void PlaybackAttempt::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    // The phase is stored before the signal, so a slot that reads phase() gets the new value.
    m_phase = phase;
    emit phaseChanged(phase);
}

void PlaybackAttempt::setSong(const Song &song)
{
    if (song == m_song)
        return;
    m_song = song;
    emit songChanged();
}

// The player's address is the song's, or the song goes: one the player took
// from elsewhere becomes a song of its own, an address dropped leaves none.
void PlaybackAttempt::followPlayer()
{
    QString url;
    // If reading the address throws, url stays empty and is treated like an address the player
    // dropped.
    guarded([&] { url = m_player.url(); });
    if (url == m_song.address || (!m_song.isEmpty() && url == m_playerAddress))
        return;
    m_playerAddress = url;
    if (url.isEmpty()) {
        setSong({});
        // Searching and Checking stay, because an emptied player must not cancel a search or
        // lookup under way.
        if (m_phase == Phase::Opening || m_phase == Phase::Playing || m_phase == Phase::Ended)
            setPhase(Phase::Idle);
        return;
    }
    // The title starts empty so that displayTitle() derives it from the address.
    Song song{QString(), url, m_playlistRow, Source::Address, ++m_lastId, ++m_lastRequest};
    song.title = song.displayTitle();
    setSong(song);
    setPhase(Phase::Opening);
}
