#include "siteserver.h"

#include "byterange.h"
#include "compression.h"
#include "infopages.h"
#include "mediaconditions.h"
#include "safefile.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string_view>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Seconds of a paced song sent at once, for the player's first look at it.
constexpr double kPaceHeadStart = 1.0;

// The target as one printable line: bytes outside printable ASCII as %XX.
std::string printable(const QByteArray &text)
{
    if (text.isEmpty())
        return "-";
    std::string out;
    char escaped[4];
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c > 0x20 && c < 0x7f) {
            out += char(c);
        } else {
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

// The lines a loop logged in its current turn. They go out at the end of the
// turn (flushLog), so that the loops do not take the log file's lock once per
// request; a line is written before its loop waits again.
thread_local std::string t_logLines;

void logRequest(const HttpRequest &request, int status)
{
    t_logLines += printable(request.method) + ' ' + printable(request.target) + ' '
        + std::to_string(status) + '\n';
}

// Writes in pieces of whole lines of at most PIPE_BUF bytes where lines allow:
// a pipe takes such a piece at once, so lines of several loops never mix.
void flushLog()
{
    std::string_view left = t_logLines;
    while (!left.empty()) {
        size_t piece = left.size();
        if (piece > PIPE_BUF) {
            const size_t end = left.rfind('\n', PIPE_BUF - 1);
            piece = end == std::string_view::npos ? left.find('\n') + 1 : end + 1;
            if (piece == 0) // find gave npos: no line end at all
                piece = left.size();
        }
        const ssize_t n = ::write(STDERR_FILENO, left.data(), piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        left.remove_prefix(size_t(n));
    }
    t_logLines.clear();
}

void setContent(HttpReply *reply, const QByteArray &body, const std::string &contentType)
{
    reply->body = body;
    reply->headers.emplace_back("Content-Type", contentType);
}

void setPage(HttpReply *reply, const Page &page)
{
    reply->status = page.status;
    setContent(reply, page.body, page.contentType.toStdString());
}

// Text bodies in the coding the request asks for.
void encode(const HttpRequest &request, HttpReply *reply)
{
    if (reply->file >= 0 || reply->body.isEmpty())
        return;
    const auto type = std::find_if(reply->headers.cbegin(), reply->headers.cend(),
                                   [](const auto &h) { return h.first == "Content-Type"; });
    if (type == reply->headers.cend() || !Compression::compressible(type->second))
        return;
    const Compression::Coding coding = Compression::choose(request.header("Accept-Encoding"));
    const std::string_view body(reply->body.constData(), size_t(reply->body.size()));
    std::string packed;
    if (coding == Compression::Coding::Identity || !Compression::compress(coding, body, &packed))
        return;
    reply->body = QByteArray(packed.data(), qsizetype(packed.size()));
    reply->headers.emplace_back("Content-Encoding", Compression::name(coding));
}

} // namespace

SiteServer::SiteServer(const Library &library)
    : m_library(library),
      m_server([this](const HttpRequest &request,
                      HttpReply *reply) { handle(request, reply); },
               logRequest, flushLog)
{
}

int SiteServer::bind(const std::string &address, int port)
{
    const int bound = m_server.bind(address, port);
    if (bound <= 0)
        return -1;
    const QString host = QString::fromStdString(address).contains(QLatin1Char(':'))
        ? QStringLiteral("[%1]:%2").arg(QString::fromStdString(address)).arg(bound)
        : QStringLiteral("%1:%2").arg(QString::fromStdString(address)).arg(bound);
    m_router = std::make_unique<SiteRouter>(m_library, host);
    return bound;
}

bool SiteServer::serve()
{
    // One loop per core (at most 16): the pages are built on the loops' threads.
    const int loops = int(std::clamp(std::thread::hardware_concurrency(), 2u, 16u));
    return m_router && m_server.serve(loops);
}

void SiteServer::stop()
{
    m_server.stop();
}

void SiteServer::handle(const HttpRequest &request, HttpReply *reply) const
{
    if (request.method != "GET" && request.method != "HEAD") {
        reply->status = 405;
        reply->headers.emplace_back("Allow", "GET, HEAD");
        reply->close = true;
        setContent(reply, QByteArrayLiteral("Method not allowed\n"), "text/plain");
        encode(request, reply);
        return;
    }
    const SiteReply site = m_router->route(request.target, request.header("Host"));
    if (site.media) {
        sendMedia(request, reply, site);
        return;
    }
    if (site.validators) {
        // A page that stands for a file (a cover) is revalidated as media are.
        reply->headers.emplace_back("ETag", site.validators->etag.toStdString());
        reply->headers.emplace_back("Last-Modified",
                                    site.validators->lastModified.toStdString());
        if (site.validators->notModified(request.header("If-None-Match"),
                                         request.header("If-Modified-Since"))) {
            reply->status = 304;
            return;
        }
    }
    setPage(reply, site.page);
    // As the site always answered HEAD for a page.
    if (request.method == "HEAD")
        reply->headers.emplace_back("Accept-Ranges", "bytes");
    encode(request, reply);
}

void SiteServer::sendMedia(const HttpRequest &request, HttpReply *reply,
                           const SiteReply &site) const
{
    // The song's file as it is now, opened inside the library (see SafeFile).
    const Song &song = *site.media;
    struct stat status;
    const int fd = SafeFile::openInside(
        song.filePath.left(song.filePath.size() - song.relativePath.size()), song.filePath,
        &status);
    if (fd < 0) {
        setPage(reply, InfoPages::notFound());
        return;
    }
    const qint64 size = status.st_size;
    const MediaValidators validators = MediaValidators::of(
        size, qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000);
    reply->headers.emplace_back("Accept-Ranges", "bytes");
    reply->headers.emplace_back("ETag", validators.etag.toStdString());
    reply->headers.emplace_back("Last-Modified", validators.lastModified.toStdString());
    if (validators.notModified(request.header("If-None-Match"),
                               request.header("If-Modified-Since"))) {
        // "Content-Length: 0": the file's own length would be the stricter
        // form, but some clients then wait for a body that a 304 never has.
        ::close(fd);
        reply->status = 304;
        return;
    }
    const QByteArray rangeHeader = validators.rangeApplies(request.header("If-Range"))
        ? request.header("Range")
        : QByteArray();
    const ByteRange range = ByteRange::fromHeader(rangeHeader, size);
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        ::close(fd);
        reply->status = 416;
        reply->headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        setContent(reply, QByteArrayLiteral("Requested range not satisfiable\n"), "text/plain");
        return;
    }
    if (range.kind == ByteRange::Kind::Partial) {
        reply->status = 206;
        reply->headers.emplace_back("Content-Range",
                                    "bytes " + std::to_string(range.start) + '-'
                                        + std::to_string(range.start + range.length - 1) + '/'
                                        + std::to_string(size));
    } else {
        reply->status = 200;
    }
    reply->headers.emplace_back("Content-Type", site.page.contentType.toStdString());
    reply->file = fd;
    reply->fileOffset = range.start;
    reply->fileLength = range.length;
    // Paced: bytes per second at which the song plays.
    if (m_paced && song.seconds > 0) {
        reply->pace = double(size) / song.seconds;
        reply->paceStart = qint64(kPaceHeadStart * reply->pace);
    }
}
