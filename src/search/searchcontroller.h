#pragma once

#include "search/sourcerequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <utility>

class CandidateList;
class ErrorSink;
class HostLookup;
class MainPanel;
class MediaPlayer;
class Options;
class PageLoader;
class PlaybackAttempt;
class ShellOpener;

// The request road from a typed title to a playing candidate: the request and
// search actions, the reset, the page capture with the result parser, the host
// check with its lookup, the address switch and the candidate double-click.
// Every member runs on the user-interface thread. Player and loader calls that
// fail throw HostedError out of the unguarded actions (request, search, reset,
// candidate double-click); the caller runs them through its error sink. The
// page capture reports its own failures to the sink; the address switch and
// the lookup completion guard their own steps.
//
// A search asks the further music sources (sources()) at the same time as the
// search site; their candidates follow the site's in the list. While a source
// may still answer, no candidates yet (or the end of the list) waits for it
// instead of saying that nothing was found.
class SearchController : public QObject
{
    Q_OBJECT
public:
    SearchController(PlaybackAttempt &attempt, MainPanel &panel, const Options &options,
                     CandidateList &candidates, MediaPlayer &player, PageLoader &loader,
                     HostLookup &lookup, ShellOpener &shell, ErrorSink &errors,
                     QObject *parent = nullptr);

    // The search site's host, with its port when it has one ("127.0.0.1:8631").
    void setSiteHost(const QString &host) { m_siteHost = host; }
    QString siteHost() const { return m_siteHost; }
    // Asked when the address switch has passed the last candidate, before
    // "有效地址已到底" is said: true means something else was started for the
    // song (a fresh search of its title), and nothing is said.
    void setListEndFallback(std::function<bool()> fallback)
    {
        m_listEndFallback = std::move(fallback);
    }
    // MusicType: the media type the result parser looks for: "mp3", "wma",
    // "a" (all types), "rm", or whatever text the settings file held.
    void setMusicType(const QString &type) { m_musicType = type; }
    QString musicType() const { return m_musicType; }
    // The search address for a request text: its GB18030 bytes percent-encoded.
    QString searchAddress(const QString &requestText) const;

    // Gets the first search ready ahead of it, without making the caller
    // wait: the GB18030 tables that the search address and the result page
    // need (about 10 ms to build) are built on a worker thread. Only the
    // first call does anything.
    void prepare();

    // "点歌" and Enter: searches for the request box's text; the song does not
    // come from the playlist (requestedOutsidePlaylist() comes first).
    void request();
    // "搜索": the next result page opens the candidate window instead of playing.
    void searchOnly();
    // The search action: text becomes the request box's text, goes into its
    // history (the newest MainPanel::RequestHistoryLimit entries are kept) and
    // is searched for. Also pressed by the playlist to locate a song.
    void search(const QString &text);
    // "复位" / "点歌进程复位".
    void reset();
    // Checks the host of candidate CurrentCandidate and plays it when it passes.
    void hostCheck();
    // "换址": drops the candidate being tried and goes on to the next one; a
    // candidate that was playing reads "已播放".
    void addressSwitch();
    // The candidate being tried failed: reason (a CandidateList status text)
    // goes on its row, then the address switch runs. Pressed by the
    // supervisor's limits and the player's media error.
    void dropCandidate(const QString &reason);
    // The candidate window's grid.
    void candidateDoubleClicked(int row);

    // The further music sources every search asks.
    SourceRequest &sources() { return m_sources; }

    // The body markup of the last captured page (GB18030).
    QByteArray capturedPage() const { return m_capturedPage; }

    // The host part of a candidate address: after "http://", "https://",
    // "mms://" or "ftp://" up to the next "/"; empty when no "/" follows.
    static QString hostPart(const QString &address);

signals:
    // A request of the user's own: no playlist row is playing any more, at
    // once, before the search starts.
    void requestedOutsidePlaylist();
    // No song was found, or the candidates ran out, and the options say the
    // playlist moves on: the next-song action is wanted, at once.
    void nextSongWanted();
    // A search-only page was captured.
    void candidateWindowWanted();

private:
    void pageCaptured();
    void showProgress(int progress, int progressMax);
    void hostChecked(int error);
    void runResultParser();
    void switchAddress(const QString &reason);
    void sourceRowsAdded(int firstRow);
    void sourcesFinished();
    void sayNotFound();
    void sayListEnd();

    // What waits for the further sources' candidates.
    // FirstRowsShown: a search-only page had none; the rows are only shown.
    enum class Waiting { Nothing, FirstCandidate, NextCandidate, FirstRowsShown };

    PlaybackAttempt &m_attempt;
    MainPanel &m_panel;
    const Options &m_options;
    CandidateList &m_candidates;
    MediaPlayer &m_player;
    PageLoader &m_loader;
    HostLookup &m_lookup;
    ShellOpener &m_shell;
    ErrorSink &m_errors;
    QString m_siteHost = QStringLiteral("127.0.0.1:8631");
    std::function<bool()> m_listEndFallback;
    QString m_musicType;
    QByteArray m_capturedPage;
    SourceRequest m_sources;
    Waiting m_waiting = Waiting::Nothing;
    bool m_prepared = false;
    // The attempt's request the sources answer for.
    quint64 m_sourcesRequest = 0;
};
