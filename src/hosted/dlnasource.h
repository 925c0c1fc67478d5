#pragma once

#include "hosted/musicsource.h"

#include <QPointer>
#include <QQueue>
#include <QSet>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class UpnpCall;

// A DLNA / UPnP AV media server as a source of songs, reached through the
// ContentDirectory service its device description names. Lives on the thread
// of its network manager, which it does not own.
//
// The first search (and every test) reads the description and asks the server
// what it can search by; later searches reuse what was learnt until a request
// to the server fails. A server that can search by title gets one Search over
// the audio items under the root, by title or artist; one that cannot (no
// search capabilities, or a fault for that Search) is walked by Browse,
// container by container, within MaxBrowseRequests requests and
// MaxBrowsedObjects objects, keeping the audio items whose title or artist
// holds the text (any letter case); a walk that finds nothing fails when a
// container could not be read. Each request is bounded in time
// (RequestTimeoutMs) and size, besides the caller's own limit.
class DlnaSource : public MusicSource
{
    Q_OBJECT
public:
    static constexpr int RequestTimeoutMs = 4000;
    static constexpr int MaxBrowseRequests = 64;
    static constexpr int MaxBrowsedObjects = 5000;
    static constexpr int MaxSongs = 200;
    static constexpr int PageSize = 200; // objects asked for by one Browse

    // descriptionAddress: the device description, e.g.
    // "http://192.168.1.5:8200/rootDesc.xml".
    DlnaSource(QNetworkAccessManager *manager, const QString &descriptionAddress,
               QObject *parent = nullptr);
    ~DlnaSource() override;

    void search(const QString &text, const QString &musicType) override;
    void cancel() override;
    // "可用：NAME" with the server's friendlyName ("可用" without one).
    void test() override;

    // An https server whose certificate the system does not trust is refused
    // ("证书不受信任") unless the certificate has this SHA-256 digest, which
    // the user accepted for this source; empty trusts none.
    void setTrustedCertificate(const QByteArray &sha256);
    // The SHA-256 digest of the certificate refused by the last request that
    // ended; empty when it refused none.
    QByteArray refusedCertificate() const;

private:
    // What a call of one job leads to; a job is the search or the test.
    struct Job
    {
        QPointer<UpnpCall> call;
        quint64 generation = 0;
    };
    using Then = std::function<void(const QString &error)>;

    // Reads the description and the search capabilities into the members
    // below, then calls then with an empty error, or with why not.
    void learn(Job &job, const Then &then);
    void learnCapabilities(Job &job, const QUrl &control, const Then &then);
    void runSearch();
    void startBrowse();
    void browseNext();
    void endSearch(const QString &error);
    // Sends a SOAP call for job; then gets the answer's error (a transport
    // error, a fault, an unreadable answer) or its arguments.
    void soap(Job &job, const QUrl &control, const QString &action,
              const QList<QPair<QString, QString>> &arguments,
              const std::function<void(const QString &error, int fault,
                                       const QHash<QString, QString> &values)> &then);
    // Runs then through the event loop unless job has moved on meanwhile.
    void later(Job &job, const std::function<void()> &then);

    QNetworkAccessManager *m_manager;
    QUrl m_description;
    QByteArray m_trusted;
    QByteArray m_refused;

    // What was learnt of the server; m_control empty until then.
    QUrl m_control;
    QUrl m_base;
    QString m_name;
    bool m_canSearch = false;
    bool m_searchByArtist = false;
    bool m_searchByClass = false;

    Job m_search;
    Job m_test;
    QString m_text;
    QString m_type;
    // The Browse walk of the search in progress.
    struct Page
    {
        QString container;
        int start = 0;
    };
    QQueue<Page> m_pages;
    QSet<QString> m_visited;
    QSet<QString> m_addresses;
    QList<SourceSong> m_songs;
    int m_browseRequests = 0;
    int m_browsedObjects = 0;
    // Why the first container of the walk that could not be read was left out.
    QString m_walkError;
};
