/*
 * Accepts loopback connections on one thread and answers each on its own thread with the fault
 * picked at construction. The acceptor records the client socket and its thread under the mutex;
 * serve() reads the request headers, sends the answer and takes the socket out again. Stopping
 * combines a flag, a condition variable and a shutdown of the open sockets, so that threads that
 * sleep, send or receive all come to an end and can be joined.
 */
#include "support/faultserver.h"

#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

// Gives the listening socket, or -1 on failure, when *port is left untouched.
int listenOnLoopback(int *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The port stays 0 from the zeroing, so the kernel picks a free one, which getsockname() reads
    // back after the bind.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

QByteArray errorPage(int status, const char *reason)
{
    // The page is built first because its size goes into the headers.
    const QByteArray page = "<html><head><title>" + QByteArray::number(status) + ' ' + reason
        + "</title></head><body><h1>" + reason + "</h1></body></html>";
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
        + "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(page.size())
        + "\r\nConnection: close\r\n\r\n" + page;
}

} // namespace

FaultServer::FaultServer(Fault fault, const QByteArray &body, const QByteArray &contentType)
    : m_fault(fault), m_body(body), m_contentType(contentType)
{
    // m_port is set before the acceptor starts, so the threads read it without a lock. If
    // listening fails, no thread starts and the port stays 0.
    m_listener = listenOnLoopback(&m_port);
    if (m_listener >= 0)
        m_acceptor = std::thread([this] { acceptLoop(); });
}

FaultServer::~FaultServer()
{
    {
        // Setting the flag under the mutex means pause() cannot miss the wake-up between its check
        // and its wait, and a socket being accepted is either in m_open here or closed by the
        // acceptor.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (const int socket : m_open)
            ::shutdown(socket, SHUT_RDWR); // wakes a blocked send or receive
    }
    m_wake.notify_all();
    if (m_acceptor.joinable())
        m_acceptor.join();
    // No thread is added once the acceptor has ended.
    for (std::thread &thread : m_threads)
        thread.join();
    // Closed only after the join, since the acceptor polls this descriptor.
    if (m_listener >= 0)
        ::close(m_listener);
}

QString FaultServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

void FaultServer::acceptLoop()
{
    while (!m_stopping) {
        // The 50 ms timeout lets the loop see m_stopping even when no client connects.
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        std::lock_guard lock(m_mutex);
        // Checked again under the lock: the destructor may have walked m_open already, and a
        // socket added now would never be shut down.
        if (m_stopping) {
            ::close(socket);
            break;
        }
        m_open.insert(socket);
        m_threads.emplace_back([this, socket] { serve(socket); });
    }
}

bool FaultServer::sendAll(int socket, const char *data, qint64 size)
{
    while (size > 0) {
        // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that
        // hung up into an error instead of a SIGPIPE that would end the test.
        const ssize_t sent = ::send(socket, data, size_t(size), MSG_NOSIGNAL);
        if (sent <= 0 || m_stopping)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

bool FaultServer::sendAll(int socket, const QByteArray &bytes)
{
    return sendAll(socket, bytes.constData(), bytes.size());
}

bool FaultServer::pause(int milliseconds)
{
    std::unique_lock lock(m_mutex);
    // wait_for() gives the predicate's value, so the negation is true after the full time and
    // false on stopping.
    return !m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                            [this] { return m_stopping.load(); });
}

void FaultServer::serve(int socket)
{
    QByteArray request;
    char buffer[4096];
    // Headers can arrive in pieces, so reading goes on to the blank line, the 64 KiB bound, or the
    // client's close.
    while (!request.contains("\r\n\r\n") && request.size() < 65536) {
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        request.append(buffer, got);
    }
    if (request.contains("\r\n\r\n")) {
        // Counted before the answer goes out, so a client that has its answer is already in
        // requests().
        ++m_requests;
        const QByteArray path = request.split(' ').value(1);
        const auto head = [this](qint64 length) {
            QByteArray text = "HTTP/1.1 200 OK\r\nContent-Type: " + m_contentType;
            // A negative length leaves the header out, and the close then marks the end of the
            // body.
            if (length >= 0)
                text += "\r\nContent-Length: " + QByteArray::number(length);
            return text + "\r\nConnection: close\r\n\r\n";
        };
        // Rounded down: a body of 5 bytes gives 2, and a body of 1 byte gives none.
        const QByteArray half = m_body.left(m_body.size() / 2);
        switch (m_fault) {
        case Fault::NotFound:
            sendAll(socket, errorPage(404, "Not Found"));
            break;
        case Fault::ServerError:
            sendAll(socket, errorPage(500, "Internal Server Error"));
            break;
        case Fault::HangBeforeHeaders:
            while (pause(1000)) {
            }
            break;
        case Fault::HangInBody:
            if (sendAll(socket, head(m_body.size()) + half)) {
                while (pause(1000)) {
                }
            }
            break;
        case Fault::ShortBody:
            sendAll(socket, head(m_body.size()) + half);
            break;
        case Fault::NoLength:
            sendAll(socket, head(-1) + m_body);
            break;
        case Fault::Plain:
            sendAll(socket, head(m_body.size()) + m_body);
            break;
        case Fault::RedirectLoop: {
            // Any path without "loop-b" goes to /loop-b.mp3, so /song.mp3 leads to loop-b, loop-a,
            // loop-b and so on.
            const QByteArray next = path.contains("loop-b") ? "/loop-a.mp3" : "/loop-b.mp3";
            sendAll(socket, "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:"
                                + QByteArray::number(m_port) + next
                                + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            break;
        }
        case Fault::Huge: {
            // An empty body is refused because its parts would be 0 bytes long and left would
            // never shrink.
            bool open = !m_body.isEmpty() && sendAll(socket, head(m_hugeBytes));
            for (qint64 left = m_hugeBytes; open && left > 0;) {
                // The last part is cut to fit: 10 bytes from a 4-byte body go out as 4, 4 and 2.
                const qint64 part = std::min<qint64>(left, m_body.size());
                open = sendAll(socket, m_body.constData(), part);
                left -= part;
            }
            break;
        }
        case Fault::Drip:
            if (sendAll(socket, head(m_body.size()))) {
                for (qsizetype i = 0; i < m_body.size(); ++i) {
                    // The pause follows the last byte too, so the close comes about a second after
                    // the body is complete.
                    if (!sendAll(socket, m_body.constData() + i, 1) || !pause(1000))
                        break;
                }
            }
            break;
        }
    }
    // The lock is held through the close, so the destructor never shuts down a descriptor number
    // that has been closed and reused.
    std::lock_guard lock(m_mutex);
    m_open.erase(socket);
    ::shutdown(socket, SHUT_WR);
    ::close(socket);
}

int closedLoopbackPort()
{
    int port = 0;
    const int fd = listenOnLoopback(&port);
    if (fd < 0)
        return 0;
    ::close(fd);
    return port;
}
