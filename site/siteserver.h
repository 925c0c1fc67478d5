#pragma once

#include "library.h"
#include "siterouter.h"

#include <httplib.h>

#include <memory>
#include <string>

// The HTTP side of Tunvale's local site: serves what SiteRouter answers,
// streams media files with byte ranges, and logs one line per request to
// standard error ("GET /m?word=... 200"). Requests are served on the server's
// own worker threads; the library must outlive the server and not change.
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
    void handle(const httplib::Request &request, httplib::Response &response) const;
    void sendMedia(const httplib::Request &request, httplib::Response &response,
                   const SiteReply &reply) const;

    const Library &m_library;
    httplib::Server m_server;
    std::unique_ptr<SiteRouter> m_router;
    bool m_paced = false;
};
