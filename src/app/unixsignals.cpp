/*
 * Carries signals from handler context into the Qt event loop through a socket pair. handle()
 * writes the signal number as one byte to one end; the notifier on the other end wakes drain(),
 * which emits received() for each byte. The static handler has no object to work with, so it finds
 * the descriptor in g_writeFd.
 */
#include "app/unixsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// m_previous is filled and put back by the same index, so both arrays need the same length and
// order.
constexpr int Handled[3] = {SIGTERM, SIGINT, SIGHUP};

// The handler may read only objects of this kind.
volatile sig_atomic_t g_writeFd = -1;
UnixSignals *g_instance = nullptr;

// Non-blocking ends keep the handler from stalling on a full buffer and let drain() stop when no
// byte is left. Close-on-exec keeps started programs from inheriting them.
void setFlags(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

} // namespace

UnixSignals::UnixSignals(QObject *parent)
    : QObject(parent)
{
    if (g_instance)
        throw std::logic_error("UnixSignals exists already");
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        throw std::runtime_error("socketpair failed");
    m_readFd = fds[0];
    m_writeFd = fds[1];
    setFlags(m_readFd);
    setFlags(m_writeFd);
    g_instance = this;
    // Set before the handlers are installed, so that the first signal finds its descriptor.
    g_writeFd = m_writeFd;

    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignals::drain);

    struct sigaction action = {};
    action.sa_handler = &UnixSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(Handled[i], &action, &m_previous[i]);
}

UnixSignals::~UnixSignals()
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // The handlers go first and the descriptors are closed last, so that no handler writes to a
    // closed one.
    for (int i = 0; i < 3; ++i)
        ::sigaction(Handled[i], m_ignoreAtEnd ? &ignore : &m_previous[i], nullptr);
    g_writeFd = -1;
    g_instance = nullptr;
    delete m_notifier;
    ::close(m_readFd);
    ::close(m_writeFd);
}

void UnixSignals::handle(int signalNumber)
{
    // write() may change errno, which the interrupted code could be about to read.
    const int savedErrno = errno;
    const int fd = g_writeFd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void UnixSignals::drain()
{
    unsigned char bytes[64];
    for (;;) {
        const ssize_t got = ::read(m_readFd, bytes, sizeof bytes);
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got; ++i)
            emit received(bytes[i]);
    }
}
