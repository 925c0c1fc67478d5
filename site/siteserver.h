#pragma once

#include "httpserver.h"
#include "library.h"
#include "siterouter.h"

#include <memory>
#include <string>

// The HTTP side of Tunvale's local site: serves what SiteRouter answers,
// sends media files, and logs one line per request to standard error
// ("GET /m?word=... 200"). Connections are served by HttpServer's event
// loops; the library must outlive the server and not change.
//
// GET and HEAD only (else 405 with "Allow: GET, HEAD"). Pages and other text
// go out compressed when Accept-Encoding asks for br or gzip (see
// Compression). Media carry ETag and Last-Modified and answer If-None-Match /
// If-Modified-Since with 304; one byte range is served as 206 (416 when it
// starts past the end), a Range header that is malformed, of another unit or
// of several ranges is ignored, and so is any Range whose If-Range does not
// name the file as it is now. A media file is opened through SafeFile when
// asked for: one that is no longer a regular file inside the library is 404.
class SiteServer
{
public:
    explicit SiteServer(const Library &library);

    // Paced: media go out no faster than they play (after a head start of one
    // second), as from a real site on the network; a player whose audio output
    // is not real time then still plays a song for its length. Off by default.
    void setPaced(bool paced) { m_paced = paced; }

    // Binds address:port; port 0 takes a free port. Returns the bound port,
    // or -1 when binding failed (errno then tells why). A port that another
    // socket listens on fails, whatever options that socket was bound with.
    int bind(const std::string &address, int port);
    // Serves until stop() is called; returns false when it could not serve.
    bool serve();
    // Ends serve(); callable from any thread.
    void stop();

private:
    void handle(const HttpRequest &request, HttpReply *reply) const;
    void sendMedia(const HttpRequest &request, HttpReply *reply, const SiteReply &site) const;

    const Library &m_library;
    HttpServer m_server;
    std::unique_ptr<SiteRouter> m_router;
    bool m_paced = false;
};
