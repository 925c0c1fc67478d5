#pragma once

#include <httplib.h>

#include <QString>

#include <memory>
#include <thread>

// An HTTP server on 127.0.0.1 with a free port, serving from its own thread
// for the life of the object. Register handlers on server() before start().
class LoopbackServer
{
public:
    LoopbackServer();
    ~LoopbackServer();

    httplib::Server &server() { return m_server; }
    // Binds and starts serving; returns the port.
    int start();
    int port() const { return m_port; }
    // "http://127.0.0.1:PORT" followed by path.
    QString url(const QString &path) const;

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

// Runs the Qt event loop until done() is true or timeoutMs pass; returns done().
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000);
