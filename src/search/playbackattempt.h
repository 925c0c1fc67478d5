#pragma once

#include <QObject>
#include <QString>

#include <functional>

class CandidateList;
class MediaPlayer;

// What plays, and the attempt that gets it playing: the one owner of the
// candidate cursor (CurrentCandidate), the connecting and buffering ticks
// (WaitTicks), the search-only flag (SearchOnly) and the explicit-port flag
// (ExplicitPort), with the operations that move them. Every address that
// Tunvale hands to the player goes through playCandidate() or playOne(), so
// currentSong() always names title, address and playlist row together.
//
// An address the player takes from elsewhere (or drops) is followed too: a
// player whose address no longer is the song's makes a song of its own
// address, or none. Everything runs on the user-interface thread; the
// candidate list and the player must outlive the object.
class PlaybackAttempt : public QObject
{
    Q_OBJECT
public:
    enum class Phase {
        Idle,      // nothing is being tried
        Searching, // a result page is awaited
        Checking,  // the host of CurrentCandidate is being looked up
        Opening,   // the player has the song's address and opens it
        Playing,   // the medium opened, or the player says it plays
        Ended,     // the medium played to its end, or was stopped while it played
    };
    Q_ENUM(Phase)

    // Where the song's address came from.
    enum class Source {
        None,
        Search,   // a candidate of a search (the request box, or a playlist row located)
        Playlist, // a playlist row's remembered address
        History,  // a history entry
        Address,  // an address given as it is (a file, a link, the desktop, a resume)
    };
    Q_ENUM(Source)

    struct Song
    {
        QString title;   // the candidate's title, possibly empty
        // As the candidate list holds it: the player's address, or a music
        // source's remembered form whose fresh address the player has
        // (playerAddress()); empty while no song stands.
        QString address;
        int playlistRow = -1; // the playlist's playing row, -1 outside the playlist
        Source source = Source::None;
        // A new number for every address handed to the player, 0 for no song.
        quint64 id = 0;
        // The request the address is tried for, 0 for no song: every address
        // of one search's candidates shares it (a switch to another address
        // is the same song), and every other address has a new one.
        quint64 request = 0;

        bool isEmpty() const { return address.isEmpty(); }
        // The title, else the address's file name, else the address.
        QString displayTitle() const;
        bool operator==(const Song &) const = default;
    };

    // What the address switch found.
    enum class Next {
        Nothing,   // the list is empty (no title in row 1): nothing changed
        Candidate, // CurrentCandidate names the next row, to be checked and played
        ListEnd,   // the last row was passed; CurrentCandidate is 1 again
    };

    PlaybackAttempt(CandidateList &candidates, MediaPlayer &player, QObject *parent = nullptr);

    int currentCandidate() const { return m_currentCandidate; }
    int waitTicks() const { return m_waitTicks; }
    bool searchOnly() const { return m_searchOnly; }
    bool explicitPort() const { return m_explicitPort; }
    Phase phase() const { return m_phase; }
    const Song &currentSong() const { return m_song; }
    // Where the candidate list came from (the last search or playOne()).
    Source listSource() const { return m_source; }
    // The request the candidates are tried for, 0 when none.
    quint64 requestId() const { return m_request; }

    // Turns a music source's remembered address into the address the player
    // opens (with a fresh credential); empty when the address is no source's.
    using AddressResolver = std::function<QString(const QString &address)>;
    void setAddressResolver(AddressResolver resolver) { m_resolver = std::move(resolver); }
    // What the player was given for the current song.
    QString playerAddress() const { return m_playerAddress; }
    // The address to keep for playerAddress as the player reports it: the
    // song's own when the player plays the song's resolved address, so that
    // no credential reaches a playlist, the history or a file.
    QString keptAddress(const QString &playerAddress) const;

    // Start-up of the main window: CurrentCandidate := 1, both flags off,
    // WaitTicks := 0.
    void startUp();
    // The search reset: WaitTicks := 0, the candidate list emptied,
    // CurrentCandidate := 1; nothing is tried any more. The caller has closed
    // the player.
    void reset();
    // A search begins: CurrentCandidate := 1, the list holds its header and
    // one empty row; a result page is awaited.
    void startSearch();
    // The result page has come and been parsed: no page is awaited any more.
    void endSearch();
    // The next captured page opens the candidate window instead of playing.
    void requestSearchOnly();
    // The page capture: whether the page is a search-only one; the flag is off
    // afterwards.
    bool takeSearchOnly();
    // The host check of CurrentCandidate with its host part: ExplicitPort goes
    // on when the host names a port other than 3210 (never off here).
    void beginHostCheck(const QString &host);
    // The lookup answered with error: true when the candidate plays (error 0,
    // or ExplicitPort on, which goes off then).
    bool lookupPasses(int error);
    // The user picked row of the candidate list: a row that played before
    // reads "已播放", CurrentCandidate := row, WaitTicks := 0.
    void pickRow(int row);
    // Plays candidate CurrentCandidate: its title and address become the
    // current song and the player opens the address. A player failure
    // (HostedError) goes to the caller; the song then follows the player.
    void playCandidate();
    // Plays one known address as the only candidate: the list is emptied to
    // its header, row 1 holds title and address, CurrentCandidate := 1,
    // WaitTicks := 0, then playCandidate().
    void playOne(const QString &title, const QString &address, Source source);
    // The candidate being tried is left, for reason (a CandidateList status
    // text, empty for the user's own switch): reason goes on its row; with
    // candidates in the list WaitTicks := 0, the playing mark ends, the player
    // is closed and CurrentCandidate moves on. A failing close throws
    // HostedError before the cursor moves.
    Next tryNextAddress(const QString &reason);

    // The supervisor's share. A playing tick: WaitTicks := 0 and candidate
    // CurrentCandidate reads "正在播放".
    void markPlaying();
    // One more tick spent connecting or buffering; returns the new count.
    int countWaitTick();
    void clearWaitTicks();
    // The player's own end of the medium: the candidate that played has played.
    void endSong();
    // A stopped tick: a song that played was stopped (the player keeps its
    // address, and play() opens it again); it is Ended until it plays.
    void markStopped();

    // The playlist's playing row, which the song carries while it stands.
    void setPlaylistRow(int row);

signals:
    // currentSong() changed (a new song, no song, or its playlist row moved).
    void songChanged();
    void phaseChanged(PlaybackAttempt::Phase phase);

private:
    void setPhase(Phase phase);
    void setSong(const Song &song);
    void followPlayer();

    CandidateList &m_candidates;
    MediaPlayer &m_player;
    int m_currentCandidate = 0;
    int m_waitTicks = 0;
    bool m_searchOnly = false;
    bool m_explicitPort = false;
    int m_playlistRow = -1;
    Source m_source = Source::None;
    Phase m_phase = Phase::Idle;
    Song m_song;
    QString m_playerAddress;
    AddressResolver m_resolver;
    quint64 m_lastId = 0;
    // The request that playCandidate() tries, 0 until one begins.
    quint64 m_request = 0;
    quint64 m_lastRequest = 0;
};
