// tunvale-site: Tunvale's own local site. Serves a folder of music as the
// search, lyric, chart and singer sites Tunvale reads, and the media files.
//
//   tunvale-site --library DIR [--listen ADDRESS:PORT] [--paced]
//
// ADDRESS:PORT defaults to 127.0.0.1:8631; port 0 takes a free port. --paced
// sends media no faster than they play (see SiteServer::setPaced). Once
// serving, one line "tunvale-site: listening on http://ADDRESS:PORT/" goes to
// standard error, then one line per request; before it, a large library gives
// "tunvale-site: scanning N songs" lines while it is read. SIGINT and SIGTERM
// end it within two seconds, whatever it is doing. A port that is taken (by
// another site too) is an error: one line "tunvale-site: cannot listen on
// ADDRESS:PORT: REASON" and exit status 1.

#include "libraryscanner.h"
#include "siteserver.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <sys/resource.h>

namespace {

constexpr auto kStopGrace = std::chrono::seconds(2);

std::mutex g_serverMutex;
SiteServer *g_server = nullptr; // while serving

// Each connection holds a descriptor: take every one the system allows.
void raiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void usage()
{
    std::fputs("usage: tunvale-site --library DIR [--listen ADDRESS:PORT] [--paced]\n"
               "  Serves DIR as Tunvale's local site (default 127.0.0.1:8631).\n"
               "  --paced: send media no faster than they play.\n",
               stderr);
}

bool parseListen(const QString &text, std::string *address, int *port)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    *port = text.mid(colon + 1).toInt(&ok);
    *address = host.toStdString();
    return ok && *port >= 0 && *port <= 65535 && !host.isEmpty();
}

} // namespace

int main(int argc, char **argv)
{
    QString library;
    QString listen = QStringLiteral("127.0.0.1:8631");
    bool paced = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--library") && i + 1 < argc) {
            library = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == QLatin1String("--listen") && i + 1 < argc) {
            listen = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == QLatin1String("--paced")) {
            paced = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            usage();
            return 0;
        } else {
            usage();
            return 2;
        }
    }
    std::string address;
    int port = 0;
    if (library.isEmpty() || !parseListen(listen, &address, &port)) {
        usage();
        return 2;
    }

    // Signals are taken by one thread of our own, so that stopping the server
    // never runs inside a signal handler. It runs from before the scan: a stop
    // asks the server to end, and the process ends at kStopGrace whatever is
    // still running (a scan stuck on a file, a reply still being sent).
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN); // a client that goes away is no reason to end
    raiseDescriptorLimit();
    std::thread([stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> lock(g_serverMutex);
                if (g_server)
                    g_server->stop();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::_Exit(0);
    }).detach();

    Library index;
    QStringList warnings;
    QString error;
    // A large folder says how far its scan is, for Tunvale's status line.
    const auto progress = [](qsizetype read) {
        std::fprintf(stderr, "tunvale-site: scanning %lld songs\n", static_cast<long long>(read));
        std::fflush(stderr);
    };
    if (!LibraryScanner::scan(library, &index, &warnings, &error, progress)) {
        std::fprintf(stderr, "tunvale-site: %s\n", qPrintable(error));
        return 1;
    }
    for (const QString &w : warnings)
        std::fprintf(stderr, "tunvale-site: warning: %s\n", qPrintable(w));

    SiteServer server(index);
    server.setPaced(paced);
    errno = 0;
    const int bound = server.bind(address, port);
    if (bound < 0) {
        // errno is that of the failed bind(), e.g. "Address already in use";
        // a host that does not resolve leaves it 0.
        const int reason = errno;
        std::fprintf(stderr, "tunvale-site: cannot listen on %s%s%s\n", qPrintable(listen),
                     reason ? ": " : "", reason ? std::strerror(reason) : "");
        return 1;
    }
    std::fprintf(stderr, "tunvale-site: %lld songs from %s\n",
                 static_cast<long long>(index.songs().size()), qPrintable(library));
    std::fprintf(stderr, "tunvale-site: listening on http://%s%s%s:%d/\n",
                 address.find(':') != std::string::npos ? "[" : "", address.c_str(),
                 address.find(':') != std::string::npos ? "]" : "", bound);
    std::fflush(stderr);

    {
        std::lock_guard<std::mutex> lock(g_serverMutex);
        g_server = &server;
    }
    const bool served = server.serve();
    {
        std::lock_guard<std::mutex> lock(g_serverMutex);
        g_server = nullptr;
    }
    // A stop that came before serve() began is repeated by the signal thread,
    // which serve() then sees at once.
    std::fflush(stderr);
    std::_Exit(served ? 0 : 1);
}
