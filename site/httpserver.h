#pragma once

#include "httprequest.h"

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// What a handler answers to one request. The server adds Content-Length and
// either "Keep-Alive: timeout=5, max=1000" or "Connection: close", sends the
// headers in the order of their names (compared without case), and leaves
// the body out for HEAD.
struct HttpReply
{
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    QByteArray body; // shared with the page it came from, never copied
    // A file whose bytes [fileOffset, fileOffset + fileLength) are the body
    // instead, sent from the kernel's cache; the server closes it.
    int file = -1;
    qint64 fileOffset = 0;
    qint64 fileLength = 0;
    // Paced: the file goes out at no more than pace bytes a second after
    // paceStart bytes at once; 0 sends as fast as the peer reads.
    double pace = 0;
    qint64 paceStart = 0;
    bool close = false; // end the connection after this reply
};

// Tunvale's small HTTP/1.1 server: a few event loops (one thread each) own
// every connection (a new one goes to the loop that has the fewest), read
// request heads without blocking, call the handler
// on the loop's thread and send the reply (head and body in one write, or
// the head then the file with sendfile), so that a slow or idle peer holds
// no thread. Keep-alive and pipelined requests are answered in order.
//
// Bounds: a request head must be complete within 10 s of its first byte and
// within 32 KiB and 100 headers (else 431; a request line over 8 KiB is 414);
// an idle connection is closed after 5 s, and one after 1000 requests; a GET
// or HEAD body is read and dropped up to 64 KiB (a longer one is 413), a
// chunked one is left unread and its connection closed after the reply; a
// peer that reads nothing of a reply for 30 s loses it. A malformed head is
// answered 400 and its connection closed.
class HttpServer
{
public:
    using Handler = std::function<void(const HttpRequest &, HttpReply *)>;
    // Called once a reply is out (written to the connection, or cut short by
    // the peer), with the request's method and target and the reply's status.
    using Logger = std::function<void(const HttpRequest &, int status)>;
    // Called on a loop's thread at the end of each turn in which it logged a
    // reply, before the loop waits again: a logger may keep a turn's lines and
    // write them at once here.
    using TurnEnd = std::function<void()>;

    HttpServer(Handler handler, Logger logger, TurnEnd turnEnd = {});
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds address:port (port 0: a free one) with SO_REUSEADDR only, so that
    // a port another socket listens on fails. The bound port, or -1 (errno
    // tells why; 0 when the address does not resolve).
    int bind(const std::string &address, int port);
    // Serves on `loops` threads until stop(); false when not bound.
    bool serve(int loops);
    // Ends serve() within a moment; callable from any thread, also before serve().
    void stop();

private:
    class Loop;

    Handler m_handler;
    Logger m_logger;
    TurnEnd m_turnEnd;
    std::vector<Loop *> m_loops; // while serving; the loops hand connections to each other
    int m_listen = -1;
    int m_wake = -1; // an eventfd, readable once stopping
    std::atomic<bool> m_stopping{false};
};
