/*
 * Collects the answers of sources that search at the same time and writes them to the candidate
 * list in source order. start() connects each source to settle(), which fills the slot of that
 * index; flush() then moves m_next over the unbroken run of filled slots and writes their rows,
 * once siteDone() has come. The timer fills the slots still open, so that a silent source cannot
 * hold the rest for good. cancel() drops connections and slots, and runs before a new start, a
 * change of sources and destruction.
 */
#include "search/sourcerequest.h"

#include "core/trace.h"
#include "search/candidatelist.h"

// The slot of the source with the same index in m_sources. An empty failure means success, even
// with no songs, so a failure text must not be empty; start() puts a general word in place of an
// empty reason.
struct SourceRequest::Answer
{
    bool settled = false;
    QList<SourceSong> songs;
    QString failure;
};

SourceRequest::SourceRequest(CandidateList &candidates, QObject *parent)
    : QObject(parent), m_candidates(candidates)
{
    m_limit.setSingleShot(true);
    m_limit.setInterval(LimitMs);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        // Every late source settles before the rows are added, so that a
        // receiver of rowsAdded() that starts a new request finds none left.
        for (int i = 0; i < m_answers.size(); ++i) {
            Answer &answer = *m_answers[i];
            if (answer.settled)
                continue;
            if (m_sources[i].source)
                m_sources[i].source->cancel();
            answer.settled = true;
            answer.failure = timeoutText();
        }
        // One flush for all the late sources, which therefore reach the list in a single pass.
        flush();
    });
}

SourceRequest::~SourceRequest()
{
    cancel();
}

void SourceRequest::setSources(const QList<Entry> &sources)
{
    // Slots and sources are matched by index, so a running request has to end while the old list
    // still stands; afterwards the wrong sources would be cancelled.
    cancel();
    m_sources = sources;
}

void SourceRequest::start(const QString &text, const QString &musicType)
{
    cancel();
    if (m_sources.isEmpty())
        return;
    m_running = true;
    // Still false while the loop below runs: a source that answers from inside search() fills its
    // slot, and its rows wait for the site's.
    m_siteDone = false;
    m_next = 0;
    m_failureLines = 0;
    for (int i = 0; i < m_sources.size(); ++i) {
        // The slot must exist before search() is called, because settle() drops an index beyond
        // the end of m_answers.
        m_answers.append(std::make_shared<Answer>());
        MusicSource *source = m_sources[i].source;
        if (!source) {
            settle(i, {}, QStringLiteral("来源不可用"));
            continue;
        }
        // The index is bound for this request alone. The connections are kept so that cancel() can
        // cut them; left in place, they would double with every start.
        m_connections << connect(source, &MusicSource::found, this,
                                 [this, i](const QList<SourceSong> &songs) {
                                     settle(i, songs, QString());
                                 });
        m_connections << connect(source, &MusicSource::failed, this,
                                 [this, i](const QString &reason) {
                                     settle(i, {}, reason.isEmpty() ? QStringLiteral("失败")
                                                                    : reason);
                                 });
        source->search(text, musicType);
    }
    m_limit.start();
}

void SourceRequest::cancel()
{
    m_limit.stop();
    // Cut before the sources are cancelled, so that a source reporting a failure from its own
    // cancel() reaches nothing here.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    if (m_running) {
        for (int i = 0; i < m_answers.size(); ++i) {
            if (!m_answers[i]->settled && m_sources[i].source)
                m_sources[i].source->cancel();
        }
    }
    m_answers.clear();
    m_running = false;
}

void SourceRequest::siteDone()
{
    // A second call in the same request must not get through: it would zero m_failureLines while
    // such lines stand in the list, and later songs would then land below them.
    if (!m_running || m_siteDone)
        return;
    m_siteDone = true;
    // The site's rows were written over whatever the list held.
    m_failureLines = 0;
    flush();
}

bool SourceRequest::pending() const
{
    // A source that has answered behind a slower one still counts as pending, since m_next has not
    // passed it and its rows are not in the list.
    return m_running && (!m_siteDone || m_next < m_answers.size());
}

void SourceRequest::settle(int index, const QList<SourceSong> &songs, const QString &failure)
{
    // The first answer stands. One that comes after the time limit, or a second one from the same
    // source, changes nothing.
    if (!m_running || index >= m_answers.size() || m_answers[index]->settled)
        return;
    Answer &answer = *m_answers[index];
    answer.settled = true;
    answer.songs = songs;
    answer.failure = failure;
    if (Trace::enabled()) {
        Trace::line("source", failure.isEmpty()
                                  ? QStringLiteral("%1 found %2").arg(m_sources[index].name)
                                        .arg(songs.size())
                                  : QStringLiteral("%1 failed: %2").arg(m_sources[index].name,
                                                                        failure));
    }
    flush();
}

// Appends the songs of every source that settled in unbroken list order, and
// keeps the failure lines of those sources below all candidates.
void SourceRequest::flush()
{
    if (!m_running || !m_siteDone)
        return;
    struct Line
    {
        QString name;
        QString reason;
    };
    QList<Line> failures;
    QList<std::pair<QString, SourceSong>> songs;
    const int before = m_next;
    // With slots 0 and 2 settled and 1 open, m_next stops at 1; when slot 1 settles, the next pass
    // takes 1 and 2 together.
    while (m_next < m_answers.size() && m_answers[m_next]->settled) {
        const Answer &answer = *m_answers[m_next];
        const QString &name = m_sources[m_next].name;
        if (!answer.failure.isEmpty())
            failures.append({name, answer.failure});
        for (const SourceSong &song : answer.songs)
            songs.append({name, song});
        ++m_next;
    }
    if (m_next == before)
        return;
    if (!songs.isEmpty() && m_failureLines > 0) {
        // The earlier failure lines move below the new candidates.
        const int first = m_candidates.rows() - m_failureLines;
        // Read back from the list, as the lines of earlier passes are kept nowhere else in this
        // form. With 6 rows and 2 failure lines, first is 4: rows 4 and 5 are saved, the list is
        // cut to 4 rows, and the new songs begin at row 4.
        QList<Line> earlier;
        for (int r = first; r < m_candidates.rows(); ++r)
            earlier.append({m_candidates.cell(r, CandidateList::Source), m_candidates.status(r)});
        failures = earlier + failures;
        // No candidate stands above the failure lines here: 3 rows with 2 such lines give first 1,
        // as row 0 is not a candidate's row.
        if (first <= 1)
            m_candidates.reset();
        else
            m_candidates.setRows(first);
        m_failureLines = 0;
    }
    int firstAdded = -1;
    for (const auto &[name, song] : std::as_const(songs)) {
        const int row = appendRow();
        if (firstAdded < 0)
            firstAdded = row;
        m_candidates.setCell(row, CandidateList::Title, song.title);
        m_candidates.setCell(row, CandidateList::Address,
                             song.remembered.isEmpty() ? song.address : song.remembered);
        m_candidates.setCell(row, CandidateList::Source, name);
    }
    for (const Line &line : std::as_const(failures)) {
        const int row = appendRow();
        m_candidates.setStatus(row, line.reason);
        m_candidates.setCell(row, CandidateList::Source, line.name);
        ++m_failureLines;
    }
    const bool done = m_next == m_answers.size();
    // The request is closed before the signals go out, so that a receiver of rowsAdded() asking
    // pending() hears that nothing more will come.
    if (done) {
        m_limit.stop();
        m_running = false;
    }
    // A pass that brought nothing but failure lines leaves firstAdded at -1 and is not announced
    // as candidates.
    if (firstAdded >= 0)
        emit rowsAdded(firstAdded);
    if (done)
        emit finished();
}

// The row for the next line: row 1 of a list that holds nothing yet, else a
// new last row.
int SourceRequest::appendRow()
{
    // The status is checked as well as title and address: a failure line has neither of those, and
    // would otherwise be taken for a blank row and overwritten.
    const int rows = m_candidates.rows();
    if (rows == 2 && m_candidates.title(1).isEmpty() && m_candidates.address(1).isEmpty()
        && m_candidates.status(1).isEmpty())
        return 1;
    m_candidates.setRows(rows + 1);
    return rows;
}
