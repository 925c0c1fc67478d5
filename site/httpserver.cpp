#include "httpserver.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <strings.h>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kHeadDeadline = std::chrono::seconds(10);
constexpr auto kIdleTimeout = std::chrono::seconds(5);
constexpr auto kStallTimeout = std::chrono::seconds(30);
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr auto kSweepEvery = std::chrono::milliseconds(250);
// Requests one connection may carry before it is closed; a bound keeps any
// per-connection state from living for ever, and 1000 is what common web
// servers allow by default.
constexpr int kKeepAliveRequests = 1000;
constexpr qint64 kMaxBody = 64 * 1024;
constexpr qint64 kLingerBytes = 1024 * 1024;
// What one connection may send or read in one turn, so that a fast peer of a
// large file never keeps the loop's other connections waiting.
constexpr qint64 kTurnBytes = 1024 * 1024;
constexpr size_t kReadChunk = 16 * 1024;

const char *reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    default: return "Unknown";
    }
}

struct Connection
{
    enum class State { Head, Body, Reply, Linger };

    int fd = -1;
    State state = State::Head;
    std::string in;        // received and not yet used
    bool headBegun = false;
    Clock::time_point since; // head: its first byte, or idle since; reply: last progress
    qint64 discard = 0;    // body bytes still to drop
    bool bodyUnread = false;
    HttpRequest pending;   // the request whose body is being dropped
    HttpRequest logged;    // the request being answered, logged once its reply is out
    int loggedStatus = 0;
    int served = 0;
    bool head = false;     // the reply is to HEAD: no body
    std::string out;       // the reply's head
    QByteArray body;       // the reply's body, for a page
    size_t outSent = 0;    // of out and body, in this order
    int file = -1;
    qint64 fileOffset = 0;
    qint64 fileLeft = 0;
    double pace = 0;
    qint64 paceStart = 0;
    qint64 paceSent = 0;
    Clock::time_point paceBegan;
    Clock::time_point wakeAt; // paced and waiting: when to go on
    bool waiting = false;
    bool closeAfter = false;
    qint64 lingered = 0;
    uint32_t events = 0;

    ~Connection()
    {
        if (file >= 0)
            ::close(file);
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

class HttpServer::Loop
{
public:
    Loop(HttpServer &server) : m_server(server) {}
    ~Loop()
    {
        for (int fd : m_inbox)
            ::close(fd);
        if (m_inboxWake >= 0)
            ::close(m_inboxWake);
        if (m_epoll >= 0)
            ::close(m_epoll);
    }

    bool open()
    {
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        m_inboxWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_epoll < 0 || m_inboxWake < 0)
            return false;
        epoll_event inbox{};
        inbox.events = EPOLLIN;
        inbox.data.ptr = &m_inboxTag;
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_inboxWake, &inbox) != 0)
            return false;
        epoll_event listen{};
        listen.events = EPOLLIN | EPOLLEXCLUSIVE;
        listen.data.ptr = &m_listenTag;
        epoll_event wake{};
        wake.events = EPOLLIN;
        wake.data.ptr = &m_wakeTag;
        return ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_server.m_listen, &listen) == 0
            && ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_server.m_wake, &wake) == 0;
    }

    void run();
    // Gives this loop a connection accepted by another; any thread.
    void hand(int fd);

    // The connections this loop owns or has been handed; read by every loop.
    std::atomic<int> m_load{0};

private:
    void acceptAll();
    // Takes an accepted connection as this loop's own.
    void adopt(int fd);
    void takeInbox();
    // Out of descriptors: stop taking connections for a moment, while idle
    // ones time out and free some.
    void pauseAccepting();
    void pump(Connection *c);
    // Reads what the peer sent; false when the connection must wait or went.
    // *drained: the read took less than it could, so the socket is empty.
    bool readSome(Connection *c, bool *drained = nullptr);
    void dispatch(Connection *c, const HttpRequest &request);
    void refuse(Connection *c, int status);
    void startReply(Connection *c, HttpReply &reply);
    enum class Sent { Done, Wait, Paced, Yield, Failed };
    Sent writeSome(Connection *c);
    void want(Connection *c, uint32_t events);
    void drop(Connection *c);
    // Logs the request c answered, once.
    void log(Connection *c);
    void sweep(Clock::time_point now);
    void endTurn(); // hands the turn's log lines on (see HttpServer::TurnEnd)
    int timeout(Clock::time_point now) const;

    HttpServer &m_server;
    int m_epoll = -1;
    char m_listenTag = 0;
    char m_wakeTag = 0;
    char m_inboxTag = 0;
    int m_inboxWake = -1; // an eventfd, readable once the inbox has connections
    std::mutex m_inboxLock;
    std::vector<int> m_inbox; // handed connections not yet adopted
    std::unordered_map<Connection *, std::unique_ptr<Connection>> m_connections;
    std::unordered_set<Connection *> m_paced;
    Clock::time_point m_lastSweep = Clock::now();
    bool m_logged = false; // a reply was logged in this turn
    bool m_accepting = true;
    Clock::time_point m_acceptAgain;
};

void HttpServer::Loop::run()
{
    epoll_event events[128];
    while (!m_server.m_stopping.load(std::memory_order_relaxed)) {
        const int n = ::epoll_wait(m_epoll, events, 128, timeout(Clock::now()));
        for (int i = 0; i < n; ++i) {
            void *tag = events[i].data.ptr;
            if (tag == &m_listenTag)
                acceptAll();
            else if (tag == &m_inboxTag)
                takeInbox();
            else if (tag == &m_wakeTag)
                continue;
            else if ((events[i].events & (EPOLLHUP | EPOLLERR))
                     && static_cast<Connection *>(tag)->state != Connection::State::Linger)
                drop(static_cast<Connection *>(tag)); // nothing reaches the peer any more
            else
                pump(static_cast<Connection *>(tag)); // a lingering one drains first
        }
        const Clock::time_point now = Clock::now();
        if (!m_paced.empty()) {
            std::vector<Connection *> due;
            for (Connection *c : m_paced) {
                if (c->wakeAt <= now)
                    due.push_back(c);
            }
            for (Connection *c : due) {
                m_paced.erase(c);
                c->waiting = false;
                pump(c);
            }
        }
        if (now - m_lastSweep >= kSweepEvery)
            sweep(now);
        endTurn();
        if (!m_accepting && now >= m_acceptAgain) {
            epoll_event listen{};
            listen.events = EPOLLIN | EPOLLEXCLUSIVE;
            listen.data.ptr = &m_listenTag;
            m_accepting = ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_server.m_listen, &listen) == 0;
            m_acceptAgain = now + kSweepEvery;
        }
    }
    m_paced.clear();
    m_connections.clear();
    endTurn();
}

void HttpServer::Loop::endTurn()
{
    if (m_logged && m_server.m_turnEnd)
        m_server.m_turnEnd();
    m_logged = false;
}

int HttpServer::Loop::timeout(Clock::time_point now) const
{
    Clock::time_point until = now + kSweepEvery;
    for (const Connection *c : m_paced)
        until = std::min(until, c->wakeAt);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    return int(std::max<qint64>(0, ms) + 1);
}

void HttpServer::Loop::sweep(Clock::time_point now)
{
    m_lastSweep = now;
    std::vector<Connection *> late;
    for (const auto &entry : m_connections) {
        Connection *c = entry.first;
        const auto age = now - c->since;
        bool expired = false;
        switch (c->state) {
        case Connection::State::Head:
        case Connection::State::Body:
            expired = c->headBegun ? age > kHeadDeadline : age > kIdleTimeout;
            break;
        case Connection::State::Reply:
            expired = !c->waiting && age > kStallTimeout;
            break;
        case Connection::State::Linger:
            expired = age > kLingerTime;
            break;
        }
        if (expired)
            late.push_back(c);
    }
    for (Connection *c : late)
        drop(c);
}

void HttpServer::Loop::acceptAll()
{
    // One connection per wake-up, as the listening socket wakes one loop at a
    // time. The kernel wakes the loops unevenly (one may get six times the
    // connections of another, and its peers wait the longer), so each new
    // connection goes to the loop that has the fewest; keep-alive makes the
    // hand-over rare beside the requests.
    const int fd = ::accept4(m_server.m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            pauseAccepting(); // else the listening socket wakes this loop at once again
        return;
    }
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    Loop *target = this;
    int fewest = m_load.load(std::memory_order_relaxed);
    for (Loop *loop : m_server.m_loops) {
        const int load = loop->m_load.load(std::memory_order_relaxed);
        if (load < fewest) {
            fewest = load;
            target = loop;
        }
    }
    target->m_load.fetch_add(1, std::memory_order_relaxed);
    if (target == this)
        adopt(fd);
    else
        target->hand(fd);
}

void HttpServer::Loop::hand(int fd)
{
    {
        const std::lock_guard<std::mutex> lock(m_inboxLock);
        m_inbox.push_back(fd);
    }
    const uint64_t one = 1;
    (void)!::write(m_inboxWake, &one, sizeof one);
}

void HttpServer::Loop::takeInbox()
{
    uint64_t count = 0;
    (void)!::read(m_inboxWake, &count, sizeof count);
    std::vector<int> handed;
    {
        const std::lock_guard<std::mutex> lock(m_inboxLock);
        handed.swap(m_inbox);
    }
    for (int fd : handed)
        adopt(fd);
}

void HttpServer::Loop::adopt(int fd)
{
    auto owned = std::make_unique<Connection>();
    Connection *c = owned.get();
    c->fd = fd;
    c->since = Clock::now();
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = c;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
        m_load.fetch_sub(1, std::memory_order_relaxed);
        return; // the connection closes with owned
    }
    c->events = EPOLLIN;
    m_connections.emplace(c, std::move(owned));
}

void HttpServer::Loop::pauseAccepting()
{
    if (::epoll_ctl(m_epoll, EPOLL_CTL_DEL, m_server.m_listen, nullptr) != 0)
        return;
    m_accepting = false;
    m_acceptAgain = Clock::now() + kSweepEvery;
}

void HttpServer::Loop::want(Connection *c, uint32_t events)
{
    if (c->events == events)
        return;
    epoll_event event{};
    event.events = events;
    event.data.ptr = c;
    ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, c->fd, &event);
    c->events = events;
}

void HttpServer::Loop::log(Connection *c)
{
    if (c->loggedStatus) {
        m_server.m_logger(c->logged, c->loggedStatus);
        c->loggedStatus = 0;
        m_logged = true;
    }
}

void HttpServer::Loop::drop(Connection *c)
{
    log(c); // a reply cut short is logged as well
    m_paced.erase(c);
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, c->fd, nullptr);
    m_connections.erase(c);
    m_load.fetch_sub(1, std::memory_order_relaxed);
}

bool HttpServer::Loop::readSome(Connection *c, bool *drained)
{
    char buffer[kReadChunk];
    const ssize_t n = ::recv(c->fd, buffer, sizeof buffer, 0);
    if (n > 0) {
        if (drained)
            *drained = size_t(n) < sizeof buffer;
        if (c->state == Connection::State::Head && !c->headBegun) {
            c->headBegun = true;
            c->since = Clock::now();
        }
        c->in.append(buffer, size_t(n));
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        want(c, EPOLLIN);
        return false;
    }
    drop(c); // the peer went
    return false;
}

void HttpServer::Loop::pump(Connection *c)
{
    // Pipelined requests answered in one turn, before the others get theirs.
    int answered = 0;
    // Once a read left the socket empty, the next bytes are waited for in
    // epoll (level-triggered, so none are missed) rather than by a read that
    // would only find nothing: one system call less per keep-alive request.
    bool drained = false;
    for (;;) {
        switch (c->state) {
        case Connection::State::Head: {
            if (!c->in.empty() && answered >= 16) {
                want(c, EPOLLOUT); // level-triggered: the next turn comes at once
                return;
            }
            if (!c->in.empty()) {
                HttpRequest request;
                size_t used = 0;
                switch (HttpRequest::parse(c->in.data(), c->in.size(), &request, &used)) {
                case HttpRequest::Parse::Complete: {
                    c->in.erase(0, used);
                    const QByteArray length = request.header("Content-Length");
                    const qint64 body = length.isEmpty() ? 0 : length.toLongLong();
                    c->bodyUnread = request.hasHeader("Transfer-Encoding");
                    if (body > kMaxBody) {
                        refuse(c, 413);
                        continue;
                    }
                    c->discard = body;
                    const qint64 now = std::min<qint64>(body, qint64(c->in.size()));
                    c->in.erase(0, size_t(now));
                    c->discard -= now;
                    if (c->discard > 0) {
                        // Rare: the request waits for its body before it is answered.
                        c->state = Connection::State::Body;
                        c->pending = request;
                        continue;
                    }
                    dispatch(c, request);
                    ++answered;
                    continue;
                }
                case HttpRequest::Parse::Bad:
                    refuse(c, 400);
                    continue;
                case HttpRequest::Parse::UriTooLong:
                    refuse(c, 414);
                    continue;
                case HttpRequest::Parse::TooLarge:
                    refuse(c, 431);
                    continue;
                case HttpRequest::Parse::Incomplete:
                    break;
                }
            }
            if (drained) {
                want(c, EPOLLIN);
                return;
            }
            if (!readSome(c, &drained))
                return;
            break;
        }
        case Connection::State::Body: {
            if (c->in.empty() && !readSome(c))
                return;
            const qint64 now = std::min<qint64>(c->discard, qint64(c->in.size()));
            c->in.erase(0, size_t(now));
            c->discard -= now;
            if (c->discard == 0)
                dispatch(c, c->pending);
            break;
        }
        case Connection::State::Reply:
            switch (writeSome(c)) {
            case Sent::Done:
                log(c);
                if (c->file >= 0) {
                    ::close(c->file);
                    c->file = -1;
                }
                c->out.clear();
                c->body.clear();
                c->outSent = 0;
                if (c->closeAfter) {
                    ::shutdown(c->fd, SHUT_WR);
                    c->state = Connection::State::Linger;
                    c->since = Clock::now();
                    c->in.clear();
                    want(c, EPOLLIN);
                    break;
                }
                c->state = Connection::State::Head;
                c->headBegun = !c->in.empty();
                c->since = Clock::now();
                break;
            case Sent::Wait:
                want(c, EPOLLOUT);
                return;
            case Sent::Paced:
                want(c, 0);
                c->waiting = true;
                m_paced.insert(c);
                return;
            case Sent::Yield:
                want(c, EPOLLOUT); // level-triggered: the next turn comes at once
                return;
            case Sent::Failed:
                drop(c);
                return;
            }
            break;
        case Connection::State::Linger: {
            char buffer[kReadChunk];
            const ssize_t n = ::recv(c->fd, buffer, sizeof buffer, 0);
            if (n > 0 && (c->lingered += n) < kLingerBytes)
                break;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return;
            drop(c);
            return;
        }
        }
    }
}

void HttpServer::Loop::dispatch(Connection *c, const HttpRequest &request)
{
    HttpReply reply;
    try {
        m_server.m_handler(request, &reply);
    } catch (...) {
        reply = HttpReply();
        reply.status = 500;
        reply.close = true;
    }
    ++c->served;
    const bool keep = request.http10 ? request.hasToken("Connection", "keep-alive")
                                     : !request.hasToken("Connection", "close");
    if (!keep || c->bodyUnread || c->served >= kKeepAliveRequests)
        reply.close = true;
    c->head = request.method == "HEAD";
    c->logged.method = request.method;
    c->logged.target = request.target;
    c->loggedStatus = reply.status;
    startReply(c, reply);
}

void HttpServer::Loop::refuse(Connection *c, int status)
{
    HttpReply reply;
    reply.status = status;
    reply.close = true;
    c->head = false;
    startReply(c, reply);
}

void HttpServer::Loop::startReply(Connection *c, HttpReply &reply)
{
    const bool fromFile = reply.file >= 0;
    const qint64 length = fromFile ? reply.fileLength : qint64(reply.body.size());
    reply.headers.emplace_back("Content-Length", std::to_string(length));
    if (reply.close)
        reply.headers.emplace_back("Connection", "close");
    else
        reply.headers.emplace_back("Keep-Alive", "timeout=5, max=1000");
    std::stable_sort(reply.headers.begin(), reply.headers.end(),
                     [](const auto &a, const auto &b) {
                         return ::strcasecmp(a.first.c_str(), b.first.c_str()) < 0;
                     });
    std::string &out = c->out;
    out.clear();
    out += "HTTP/1.1 ";
    out += std::to_string(reply.status);
    out += ' ';
    out += reason(reply.status);
    out += "\r\n";
    for (const auto &h : reply.headers) {
        out += h.first;
        out += ": ";
        out += h.second;
        out += "\r\n";
    }
    out += "\r\n";
    c->body.clear();
    if (!c->head && !fromFile)
        c->body = std::move(reply.body);
    c->outSent = 0;
    if (fromFile && !c->head) {
        c->file = reply.file;
        c->fileOffset = reply.fileOffset;
        c->fileLeft = reply.fileLength;
    } else {
        if (fromFile)
            ::close(reply.file);
        c->file = -1;
        c->fileLeft = 0;
    }
    reply.file = -1;
    c->pace = reply.pace;
    c->paceStart = reply.paceStart;
    c->paceSent = 0;
    c->paceBegan = Clock::now();
    c->closeAfter = reply.close;
    c->state = Connection::State::Reply;
    c->since = Clock::now();
}

HttpServer::Loop::Sent HttpServer::Loop::writeSome(Connection *c)
{
    qint64 budget = kTurnBytes;
    const size_t total = c->out.size() + size_t(c->body.size());
    while (c->outSent < total) {
        // Head and body in one call, without copying the body behind the head.
        iovec parts[2];
        msghdr message{};
        message.msg_iov = parts;
        if (c->outSent < c->out.size()) {
            parts[message.msg_iovlen++] = {c->out.data() + c->outSent,
                                           c->out.size() - c->outSent};
        }
        const size_t bodySent = c->outSent > c->out.size() ? c->outSent - c->out.size() : 0;
        if (bodySent < size_t(c->body.size())) {
            parts[message.msg_iovlen++] = {const_cast<char *>(c->body.constData()) + bodySent,
                                           size_t(c->body.size()) - bodySent};
        }
        const int more = c->fileLeft > 0 && c->pace <= 0 ? MSG_MORE : 0;
        const ssize_t n = ::sendmsg(c->fd, &message, MSG_NOSIGNAL | more);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? Sent::Wait : Sent::Failed;
        }
        c->outSent += size_t(n);
        c->since = Clock::now();
    }
    while (c->fileLeft > 0) {
        qint64 allowed = c->fileLeft;
        if (c->pace > 0) {
            const std::chrono::duration<double> elapsed = Clock::now() - c->paceBegan;
            const qint64 total = c->paceStart + qint64(elapsed.count() * c->pace);
            allowed = std::min(allowed, total - c->paceSent);
            if (allowed <= 0) {
                const double wait = double(c->paceSent - total + 1024) / c->pace;
                c->wakeAt = Clock::now()
                    + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(std::min(wait, 0.2)));
                return Sent::Paced;
            }
        }
        if (budget <= 0)
            return Sent::Yield;
        off_t offset = off_t(c->fileOffset);
        const ssize_t n = ::sendfile(c->fd, c->file, &offset, size_t(std::min(allowed, budget)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? Sent::Wait : Sent::Failed;
        }
        if (n == 0)
            return Sent::Failed; // the file shrank under us: end the connection
        c->fileOffset += n;
        c->fileLeft -= n;
        c->paceSent += n;
        budget -= n;
        c->since = Clock::now();
    }
    return Sent::Done;
}

HttpServer::HttpServer(Handler handler, Logger logger, TurnEnd turnEnd)
    : m_handler(std::move(handler)), m_logger(std::move(logger)), m_turnEnd(std::move(turnEnd))
{
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

HttpServer::~HttpServer()
{
    if (m_listen >= 0)
        ::close(m_listen);
    if (m_wake >= 0)
        ::close(m_wake);
}

int HttpServer::bind(const std::string &address, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0) {
        errno = 0;
        return -1;
    }
    int error = 0;
    for (addrinfo *a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                a->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        // SO_REUSEADDR lets a restarted site take its port back while the
        // connections of the last one linger in TIME_WAIT; SO_REUSEPORT is
        // left off, so that a second site on a port in use fails to bind.
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
            sockaddr_storage bound{};
            socklen_t size = sizeof bound;
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &size);
            ::freeaddrinfo(found);
            m_listen = fd;
            return bound.ss_family == AF_INET6
                ? ntohs(reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port)
                : ntohs(reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
        }
        error = errno;
        ::close(fd);
    }
    ::freeaddrinfo(found);
    errno = error;
    return -1;
}

bool HttpServer::serve(int loops)
{
    if (m_listen < 0 || m_wake < 0)
        return false;
    std::vector<std::unique_ptr<Loop>> all;
    for (int i = 0; i < std::max(1, loops); ++i) {
        all.push_back(std::make_unique<Loop>(*this));
        if (!all.back()->open())
            return false;
    }
    for (auto &loop : all)
        m_loops.push_back(loop.get());
    std::vector<std::thread> threads;
    for (auto &loop : all)
        threads.emplace_back([&loop] { loop->run(); });
    for (std::thread &t : threads)
        t.join();
    m_loops.clear();
    return true;
}

void HttpServer::stop()
{
    m_stopping = true;
    const uint64_t one = 1;
    if (m_wake >= 0)
        (void)!::write(m_wake, &one, sizeof one);
}
