/*
 * Runs a song search from the request text to a playing candidate. A search loads the site's
 * result page and starts the other sources side by side; the page's rows are written to the shared
 * candidate list once it has loaded. Candidates are then tried in turn: host lookup, playback, and
 * on failure the next row. When the rows run out while sources are still pending, m_waiting
 * records what to do once more rows arrive or the sources finish. A new search resets that state
 * first, so nothing left from the one before resumes.
 */
#include "search/searchcontroller.h"

#include "core/errorsink.h"
#include "core/mainpanel.h"
#include "core/options.h"
#include "core/text.h"
#include "core/trace.h"
#include "hosted/hostlookup.h"
#include "hosted/mediaplayer.h"
#include "hosted/pageloader.h"
#include "hosted/shellopener.h"
#include "search/candidatelist.h"
#include "search/playbackattempt.h"
#include "search/resultparser.h"
#include "search/sitesource.h"

#include <QThreadPool>

SearchController::SearchController(PlaybackAttempt &attempt, MainPanel &panel,
                                   const Options &options, CandidateList &candidates,
                                   MediaPlayer &player, PageLoader &loader, HostLookup &lookup,
                                   ShellOpener &shell, ErrorSink &errors, QObject *parent)
    : QObject(parent), m_attempt(attempt), m_panel(panel), m_options(options),
      m_candidates(candidates), m_player(player), m_loader(loader), m_lookup(lookup),
      m_shell(shell), m_errors(errors), m_sources(candidates)
{
    // Signals from the loader and the lookup are events of the program: a
    // failure inside them is reported, never passed back into the emitter.
    connect(&m_loader, &PageLoader::documentComplete, this,
            [this] { m_errors.run([this] { pageCaptured(); }); });
    connect(&m_loader, &PageLoader::progressChange, this, &SearchController::showProgress);
    connect(&m_lookup, &HostLookup::lookupDone, this, &SearchController::hostChecked);
    connect(&m_sources, &SourceRequest::rowsAdded, this, &SearchController::sourceRowsAdded);
    connect(&m_sources, &SourceRequest::finished, this, &SearchController::sourcesFinished);
    // A song played from elsewhere (a playlist row, the history) takes the
    // list over: the sources of the search before add nothing to it.
    connect(&m_attempt, &PlaybackAttempt::songChanged, this, [this] {
        // An equal request id means the change belongs to the search that started these sources,
        // so they go on. Only a different id cancels them and drops the wait, which would
        // otherwise start a candidate over the song now chosen.
        if (m_sources.pending() && m_attempt.requestId() != m_sourcesRequest) {
            m_sources.cancel();
            m_waiting = Waiting::Nothing;
        }
    });
}

QString SearchController::searchAddress(const QString &requestText) const
{
    return SiteSource::searchAddress(m_siteHost, requestText);
}

void SearchController::prepare()
{
    if (std::exchange(m_prepared, true))
        return;
    // The tables are built once per process, at the first text converted; a
    // search that comes meanwhile waits for them rather than building its own.
    QThreadPool::globalInstance()->start([] { Text::toGbk(QStringLiteral("点歌")); });
}

void SearchController::request()
{
    emit requestedOutsidePlaylist();
    search(m_panel.requestText());
}

void SearchController::searchOnly()
{
    m_attempt.requestSearchOnly();
    request();
    m_player.close();
}

// reset() comes first because it cancels the sources and the wait of the previous search. The
// request id is read only after startSearch(), so that m_sourcesRequest names this search when
// songChanged and switchAddress() compare against it.
void SearchController::search(const QString &text)
{
    m_panel.setRequestText(text);
    reset();
    m_panel.setStatusLine(QStringLiteral("请稍后-正在寻找:") + text);
    m_attempt.startSearch();
    m_capturedPage.clear();
    m_loader.navigate(searchAddress(text));
    m_sourcesRequest = m_attempt.requestId();
    m_sources.start(text, m_musicType);
    QStringList history = m_panel.requestHistory();
    history.prepend(text);
    m_panel.setRequestHistory(history);
}

void SearchController::reset()
{
    m_player.close();
    m_attempt.clearWaitTicks();
    m_panel.setPosition(0);
    m_loader.stop();
    m_sources.cancel();
    // With no wait set, a rowsAdded or finished signal that still comes in changes neither the
    // status line nor the candidate being played.
    m_waiting = Waiting::Nothing;
    m_panel.setStatusLine(QStringLiteral("歌曲信息/TVL－Link II  "));
    m_panel.setPlayStateText(QStringLiteral("状态"));
    m_panel.setTimeText(QStringLiteral("当前/总长   "));
    m_attempt.reset();
    m_panel.setRequestButtonCaption(QStringLiteral("点歌"));
}

void SearchController::pageCaptured()
{
    m_panel.setPlayStateText(QStringLiteral("状态"));
    // Each documentComplete replaces the captured markup, so the parser reads what the last one
    // before it delivered.
    m_capturedPage = m_loader.bodyMarkup();
    // A frame that finishes while the page still loads is not parsed.
    if (!m_loader.busy()) {
        runResultParser();
        m_attempt.endSearch();
    }
    // runResultParser() may just have set the wait to FirstCandidate, which would play the first
    // row a source adds. Turning it into FirstRowsShown makes sourceRowsAdded() update the status
    // line and stop there.
    if (m_attempt.takeSearchOnly()) {
        // The window shows the sources' rows as they come; nothing plays.
        if (m_waiting == Waiting::FirstCandidate)
            m_waiting = Waiting::FirstRowsShown;
        emit candidateWindowWanted();
    } else if (!m_candidates.address(1).isEmpty()) {
        hostCheck();
    }
}

void SearchController::runResultParser()
{
    // The page is GB18030 bytes and the parser compares byte for byte, so the media type is
    // converted before it is passed on.
    const QList<ResultParser::Candidate> found =
        ResultParser::parse(m_capturedPage, Text::toGbk(m_musicType));
    ResultParser::apply(found, m_candidates);
    m_loader.stop();
    m_sources.siteDone();
    // The test reads the list, not found: an empty result leaves the list untouched, so an address
    // already in row 1 counts as well. Without one, the verdict is put off while sources are
    // pending, and sourcesFinished() gives it if they bring nothing.
    if (!m_candidates.address(1).isEmpty()) {
        m_panel.setStatusLine(QStringLiteral("搜索结果请查看候选地址"));
    } else if (m_sources.pending()) {
        m_waiting = Waiting::FirstCandidate;
    } else {
        sayNotFound();
    }
}

void SearchController::sayNotFound()
{
    m_panel.setStatusLine(QStringLiteral("没有您要找的歌曲"));
    if (m_options.isOn(Options::NextSongWhenNotFound))
        emit nextSongWanted();
}

void SearchController::sayListEnd()
{
    // A fallback that returns true has taken over: neither the message nor the next song follows.
    if (m_listEndFallback && m_listEndFallback())
        return;
    m_panel.setStatusLine(QStringLiteral("有效地址已到底。请更换搜索方式"));
    if (m_options.isOn(Options::NextSongAtListEnd))
        emit nextSongWanted();
}

void SearchController::sourceRowsAdded(int firstRow)
{
    // The wait is taken and cleared in one step, so only the first batch of rows resumes playback;
    // later batches just lengthen the list. Both FirstCandidate and NextCandidate go on with the
    // first row of the batch.
    const Waiting waiting = std::exchange(m_waiting, Waiting::Nothing);
    if (waiting == Waiting::Nothing)
        return;
    m_panel.setStatusLine(QStringLiteral("搜索结果请查看候选地址"));
    if (waiting == Waiting::FirstRowsShown)
        return;
    m_attempt.pickRow(firstRow);
    guarded([this] { hostCheck(); });
}

// A wait still set here means no row came to end it. NextCandidate means earlier rows were already
// tried, so the list has ended, whereas the other two mean nothing was found at all.
void SearchController::sourcesFinished()
{
    const Waiting waiting = std::exchange(m_waiting, Waiting::Nothing);
    if (waiting == Waiting::FirstCandidate || waiting == Waiting::FirstRowsShown)
        sayNotFound();
    else if (waiting == Waiting::NextCandidate)
        sayListEnd();
}

void SearchController::showProgress(int progress, int progressMax)
{
    m_panel.setPlayStateText(QStringLiteral("进程(参考):%1/%2").arg(progress).arg(progressMax));
}

QString SearchController::hostPart(const QString &address)
{
    const bool shortScheme = address.startsWith(QLatin1String("mms:"), Qt::CaseInsensitive)
        || address.startsWith(QLatin1String("ftp:"), Qt::CaseInsensitive);
    const bool secure = address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    const qsizetype start = shortScheme ? 6 : secure ? 8 : 7;
    const qsizetype slash = address.indexOf(QLatin1Char('/'), start);
    if (slash < 0 || start > address.size())
        return {};
    return address.mid(start, slash - start);
}

// With the validity option on, the outcome arrives later in hostChecked(), which plays the
// candidate or moves on through switchAddress(), and that comes back here for the next row.
void SearchController::hostCheck()
{
    const int row = m_attempt.currentCandidate();
    m_panel.setStatusLine(QStringLiteral("正在尝试打开") + m_candidates.title(row));
    const QString host = hostPart(m_candidates.address(row));
    m_attempt.beginHostCheck(host);
    // An address without a host part leaves the decision to the player.
    if (m_options.isOn(Options::ValidityCheck) && !host.isEmpty())
        m_lookup.start(host);
    else
        m_attempt.playCandidate();
}

void SearchController::hostChecked(int error)
{
    if (m_attempt.lookupPasses(error)) {
        // The row CurrentCandidate names now, which the user may have changed
        // by a double-click while the lookup ran.
        guarded([this] { m_attempt.playCandidate(); });
    } else {
        dropCandidate(CandidateList::hostNotFoundText());
    }
}

void SearchController::dropCandidate(const QString &reason)
{
    switchAddress(reason);
}

void SearchController::addressSwitch()
{
    switchAddress(QString());
}

void SearchController::switchAddress(const QString &reason)
{
    guarded([this, &reason] {
        switch (m_attempt.tryNextAddress(reason)) {
        case PlaybackAttempt::Next::Nothing:
            break;
        case PlaybackAttempt::Next::ListEnd:
            // Sources of this same search may still add rows, so the end is not announced yet:
            // sourceRowsAdded() resumes with the first new row, or sourcesFinished() announces it.
            if (m_sources.pending() && m_attempt.requestId() == m_sourcesRequest)
                m_waiting = Waiting::NextCandidate;
            else
                sayListEnd();
            break;
        case PlaybackAttempt::Next::Candidate:
            hostCheck();
            break;
        }
    });
}

// Plays the chosen row directly, without the host lookup even when the validity option is on. A
// ".rm" address goes to the shell instead of the player.
void SearchController::candidateDoubleClicked(int row)
{
    m_attempt.pickRow(row);
    m_panel.setStatusLine(m_candidates.title(row));
    const QString address = m_candidates.address(row);
    if (Text::fileExtension(address) == QLatin1String(".rm"))
        m_shell.openAddress(address);
    else
        m_attempt.playCandidate();
}
