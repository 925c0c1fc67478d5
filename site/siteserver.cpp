#include "siteserver.h"

#include "byterange.h"
#include "infopages.h"
#include "mediaconditions.h"
#include "workerpool.h"

#include <QFileInfo>

#include <QFile>

#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

constexpr qint64 kChunk = 64 * 1024;
// Workers: a few kept ready, one per connection up to the most (see WorkerPool).
constexpr int kMinWorkers = 8;
constexpr int kMaxWorkers = 512;
constexpr int kWorkerIdleSeconds = 30;
// A request line and headers must come within this of each read; an idle
// keep-alive connection is closed after kKeepAliveSeconds.
constexpr int kReadTimeoutSeconds = 5;
constexpr int kKeepAliveSeconds = 5;
constexpr int kKeepAliveRequests = 100;
// A player that stops reading for this long loses its stream.
constexpr int kWriteTimeoutSeconds = 30;
// Seconds of a paced song sent at once, for the player's first look at it.
constexpr double kPaceHeadStart = 1.0;

// The target as one printable line: bytes outside printable ASCII as %XX.
std::string printable(const std::string &text)
{
    if (text.empty())
        return "-";
    std::string out;
    char escaped[4];
    for (unsigned char c : text) {
        if (c > 0x20 && c < 0x7f) {
            out += char(c);
        } else {
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

void logRequest(const httplib::Request &request, const httplib::Response &response)
{
    static std::mutex mutex;
    const std::string line = printable(request.method) + ' ' + printable(request.target) + ' '
        + std::to_string(response.status) + '\n';
    std::lock_guard<std::mutex> lock(mutex);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

// The library's own options set SO_REUSEPORT, under which a second site on
// the same port binds as well and the kernel shares the connections between
// the two. SO_REUSEADDR alone still lets a restarted site take its port back
// while the connections of the last one linger in TIME_WAIT, but makes a port
// that a site listens on a failure to bind.
void listenOptions(socket_t socket)
{
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void refuseMethod(httplib::Response &response)
{
    response.status = 405;
    response.set_header("Allow", "GET, HEAD");
    response.set_header("Connection", "close");
    response.set_content("Method not allowed\n", "text/plain");
}

} // namespace

SiteServer::SiteServer(const Library &library)
    : m_library(library)
{
    m_server.new_task_queue = [] {
        return new WorkerPool(kMinWorkers, kMaxWorkers, kWorkerIdleSeconds);
    };
    m_server.set_read_timeout(kReadTimeoutSeconds, 0);
    m_server.set_write_timeout(kWriteTimeoutSeconds, 0);
    m_server.set_keep_alive_timeout(kKeepAliveSeconds);
    m_server.set_keep_alive_max_count(kKeepAliveRequests);
    m_server.set_logger(logRequest);
    m_server.set_socket_options(listenOptions);
    // Every method but GET and HEAD is refused before the library reads a body.
    m_server.set_pre_routing_handler([](const httplib::Request &request,
                                        httplib::Response &response) {
        if (request.method == "GET" || request.method == "HEAD")
            return httplib::Server::HandlerResponse::Unhandled;
        refuseMethod(response);
        return httplib::Server::HandlerResponse::Handled;
    });
    m_server.Get(R"([\s\S]*)", [this](const httplib::Request &request,
                                      httplib::Response &response) {
        handle(request, response);
    });
    // The library answers a Range header it cannot parse with 416 before any
    // handler runs; browsers and players expect such a header to be ignored,
    // so the request is served here as if it had none (SiteServer's own 416
    // always carries Content-Range).
    m_server.set_error_handler(httplib::Server::HandlerWithResponse(
        [this](const httplib::Request &request, httplib::Response &response) {
        if (response.status != 416 || response.has_header("Content-Range"))
            return httplib::Server::HandlerResponse::Unhandled;
        response = httplib::Response();
        if (request.method == "GET" || request.method == "HEAD")
            handle(request, response);
        else
            refuseMethod(response);
        return httplib::Server::HandlerResponse::Handled;
    }));
}

int SiteServer::bind(const std::string &address, int port)
{
    const int bound = port == 0 ? m_server.bind_to_any_port(address)
                                : (m_server.bind_to_port(address, port) ? port : -1);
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
    return m_router && m_server.listen_after_bind();
}

void SiteServer::stop()
{
    m_server.stop();
}

void SiteServer::handle(const httplib::Request &request, httplib::Response &response) const
{
    // The site answers byte ranges itself (it checks them against the file);
    // the request object belongs to the server's worker and is not const there,
    // so clearing the parsed ranges keeps the library from slicing the reply
    // a second time.
    const_cast<httplib::Request &>(request).ranges.clear();

    const SiteReply reply = m_router->route(QByteArray::fromStdString(request.target),
                                            QByteArray::fromStdString(
                                                request.get_header_value("Host")));
    if (reply.media) {
        sendMedia(request, response, reply);
        return;
    }
    if (reply.validators) {
        response.set_header("ETag", reply.validators->etag.toStdString());
        response.set_header("Last-Modified", reply.validators->lastModified.toStdString());
        if (reply.validators->notModified(
                QByteArray::fromStdString(request.get_header_value("If-None-Match")),
                QByteArray::fromStdString(request.get_header_value("If-Modified-Since")))) {
            response.status = 304;
            return;
        }
    }
    response.status = reply.page.status;
    response.set_content(reply.page.body.toStdString(), reply.page.contentType.toStdString());
}

void SiteServer::sendMedia(const httplib::Request &request, httplib::Response &response,
                           const SiteReply &reply) const
{
    auto file = std::make_shared<QFile>(reply.media->filePath);
    if (!file->open(QIODevice::ReadOnly)) {
        const Page missing = InfoPages::notFound();
        response.status = missing.status;
        response.set_content(missing.body.toStdString(), missing.contentType.toStdString());
        return;
    }
    const QFileInfo info(*file);
    const qint64 size = file->size();
    const MediaValidators validators =
        MediaValidators::of(size, info.lastModified().toMSecsSinceEpoch());
    response.set_header("Accept-Ranges", "bytes");
    response.set_header("ETag", validators.etag.toStdString());
    response.set_header("Last-Modified", validators.lastModified.toStdString());
    if (validators.notModified(
            QByteArray::fromStdString(request.get_header_value("If-None-Match")),
            QByteArray::fromStdString(request.get_header_value("If-Modified-Since")))) {
        // The library writes "Content-Length: 0" here. The file's own length
        // would be the stricter form, but some clients then wait for a body that
        // a 304 never has.
        response.status = 304;
        return;
    }
    const QByteArray rangeHeader =
        validators.rangeApplies(QByteArray::fromStdString(request.get_header_value("If-Range")))
        ? QByteArray::fromStdString(request.get_header_value("Range"))
        : QByteArray();
    const ByteRange range = ByteRange::fromHeader(rangeHeader, size);
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        response.set_content("Requested range not satisfiable\n", "text/plain");
        return;
    }
    if (range.kind == ByteRange::Kind::Partial) {
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(range.start) + '-'
                                                 + std::to_string(range.start + range.length - 1)
                                                 + '/' + std::to_string(size));
    } else {
        response.status = 200;
    }
    const qint64 start = range.start;
    // Paced: bytes per second at which the song plays, else 0 (as fast as can be).
    const double rate = m_paced && reply.media->seconds > 0
        ? double(size) / reply.media->seconds
        : 0.0;
    const auto began = std::chrono::steady_clock::now();
    response.set_content_provider(
        size_t(range.length), reply.page.contentType.toStdString(),
        [file, start, rate, began](size_t offset, size_t length, httplib::DataSink &sink) {
            qint64 want = qMin(qint64(length), kChunk);
            if (rate > 0) {
                const std::chrono::duration<double> elapsed =
                    std::chrono::steady_clock::now() - began;
                const qint64 allowed = qint64((elapsed.count() + kPaceHeadStart) * rate);
                if (qint64(offset) >= allowed) {
                    // Nothing written: the server calls again after the nap.
                    const double wait = (double(offset) - double(allowed)) / rate + 0.01;
                    std::this_thread::sleep_for(std::chrono::duration<double>(qMin(wait, 0.2)));
                    return true;
                }
                want = qMin(want, allowed - qint64(offset));
            }
            if (!file->seek(start + qint64(offset)))
                return false;
            const QByteArray chunk = file->read(want);
            if (chunk.isEmpty())
                return false; // the file shrank under us: end the connection
            sink.write(chunk.constData(), size_t(chunk.size()));
            return true;
        });
}
