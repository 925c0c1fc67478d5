#pragma once

#include "hosted/musicsource.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class CandidateList;

// One request to every switched-on further source at once, and the rows it
// adds to the candidate list. The search site's rows come first: nothing is
// added before siteDone(). Then each source's songs follow in list order, a
// source's rows only once every source before it has answered, failed or run
// out of its time (LimitMs), so the list keeps that order whoever answers
// first, and a slow source holds up the others at most until its limit. A
// source that fails or runs out adds one line (no title, no address, the reason
// in the status column, its name in the source column); these lines stay
// below every candidate. Runs on the user-interface thread; the list and the
// sources must outlive the object.
class SourceRequest : public QObject
{
    Q_OBJECT
public:
    static constexpr int LimitMs = 5000;

    struct Entry
    {
        QString name;
        QPointer<MusicSource> source;
    };

    explicit SourceRequest(CandidateList &candidates, QObject *parent = nullptr);
    ~SourceRequest() override;

    // The switched-on sources in list order; used from the next start().
    void setSources(const QList<Entry> &sources);
    int sourceCount() const { return int(m_sources.size()); }
    // The time each source has, from the next start() on (LimitMs unless set).
    void setLimit(int milliseconds) { m_limit.setInterval(milliseconds); }

    // Asks every source; a request still running is dropped first.
    void start(const QString &text, const QString &musicType);
    // Drops the request: the sources are cancelled and nothing more is added.
    void cancel();
    // The search site's rows are in the list: the sources' rows may follow.
    void siteDone();
    // A source has not settled yet, or the site has not been given its turn.
    bool pending() const;

    static QString timeoutText() { return QStringLiteral("5秒内没有回答"); }

signals:
    // Candidate rows were added from row firstRow on.
    void rowsAdded(int firstRow);
    // Every source has settled and its rows are in the list.
    void finished();

private:
    struct Answer;

    void settle(int index, const QList<SourceSong> &songs, const QString &failure);
    void flush();
    int appendRow();

    CandidateList &m_candidates;
    QList<Entry> m_sources;
    QList<std::shared_ptr<Answer>> m_answers;
    QList<QMetaObject::Connection> m_connections;
    QTimer m_limit;
    bool m_running = false;
    bool m_siteDone = false;
    int m_next = 0;            // the first source whose rows are not in the list
    int m_failureLines = 0;    // failure lines at the list's end
};
