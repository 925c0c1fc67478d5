/*
 * Listens on a free loopback port and, for each connection, waits for the blank line that ends the
 * headers before it writes the stored answer and closes.
 */
#include "support/rawserver.h"

#include <QTcpSocket>

RawServer::RawServer(const QByteArray &answer)
{
    m_server.listen(QHostAddress::LocalHost);
    QObject::connect(&m_server, &QTcpServer::newConnection, [this, answer] {
        QTcpSocket *socket = m_server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [socket, answer] {
            // Peeking leaves a partial request in the buffer, so the next readyRead sees it from
            // its start.
            if (!socket->peek(4096).contains("\r\n\r\n"))
                return;
            socket->readAll();
            socket->write(answer);
            socket->disconnectFromHost();
        });
    });
}

QString RawServer::url(const char *path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}
