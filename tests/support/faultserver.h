#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

// An HTTP server on 127.0.0.1 that answers every request with one chosen
// fault, from threads of its own (one per connection), so that a server that
// hangs, drips or floods never takes time from the user-interface thread of
// the test. Hanging and dripping connections stay open until the server goes;
// the destructor wakes and closes every connection and joins every thread.
class FaultServer
{
public:
    enum class Fault {
        NotFound,          // 404 with a small HTML error page
        ServerError,       // 500 with a small HTML error page
        HangBeforeHeaders, // reads the request, never answers
        HangInBody,        // headers announcing the body, its first half, then silence
        ShortBody,         // headers announcing the body, its first half, then a close
        NoLength,          // headers without a length, the whole body, then a close
        Plain,             // 200 with the body and its length
        RedirectLoop,      // 302 to a second address, which sends back to the first
        Huge,              // the body repeated to hugeBytes, with that length announced
        Drip,              // headers with the length, then one byte of the body a second
    };

    // body and contentType serve every answer that carries a body (the error
    // pages excepted).
    FaultServer(Fault fault, const QByteArray &body, const QByteArray &contentType);
    ~FaultServer();
    FaultServer(const FaultServer &) = delete;
    FaultServer &operator=(const FaultServer &) = delete;

    // The size the Huge answer is sent to; 50 MiB.
    void setHugeBytes(qint64 bytes) { m_hugeBytes = bytes; }

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT" followed by path.
    QString url(const QString &path) const;
    // Requests whose headers arrived so far.
    int requests() const { return m_requests; }

private:
    void acceptLoop();
    void serve(int socket);
    bool sendAll(int socket, const char *data, qint64 size);
    bool sendAll(int socket, const QByteArray &bytes);
    // Waits up to milliseconds; false when the server is stopping.
    bool pause(int milliseconds);

    const Fault m_fault;
    const QByteArray m_body;
    const QByteArray m_contentType;
    qint64 m_hugeBytes = 50 * 1024 * 1024;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::set<int> m_open; // client sockets, under m_mutex
    std::vector<std::thread> m_threads; // under m_mutex
    std::thread m_acceptor;
};

// A loopback port where nothing listens: bound for a moment, then closed.
int closedLoopbackPort();
