#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpServer>

// A server on the loopback that answers every request, once its headers have
// arrived, with the same raw bytes and then closes the connection: the end of
// the connection is the end of a body without a length. Runs on the thread
// that made it, through its event loop.
class RawServer
{
public:
    explicit RawServer(const QByteArray &answer);

    // An address on this server; the path does not change the answer.
    QString url(const char *path = "/a.mp3") const;

private:
    QTcpServer m_server;
};
