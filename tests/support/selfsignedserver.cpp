/*
 * Serves canned JSON over TLS with a key and certificate that the openssl tool makes anew in a
 * temporary folder. start() loads them into the server's configuration, connects the request
 * handler and only then listens, so base() and fingerprint() are of use only after it returned
 * true. Each connection gathers its request until the headers end, and the answer depends on
 * whether the text u= occurs in what has arrived.
 */
#include "support/selfsignedserver.h"

#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>

#include <memory>

bool SelfSignedServer::start()
{
    const QString key = folder.filePath("key.pem");
    const QString cert = folder.filePath("cert.pem");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                              "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1"});
    // Covers a missing openssl too: the wait returns false when the process never started.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return false;
    QFile keyFile(key);
    QFile certFile(cert);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
        return false;
    certificate = QSslCertificate(certFile.readAll());
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    server.setSslConfiguration(configuration);
    // This signal comes once a connection is queued, which for QSslServer is after the TLS
    // handshake, so there is a socket to take.
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [this] {
        auto *socket = static_cast<QSslSocket *>(server.nextPendingConnection());
        // Headers may arrive in several pieces; the handler owns this buffer, which goes when the
        // socket is deleted.
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QSslSocket::readyRead, [socket, request] {
            request->append(socket->readAll());
            if (!request->contains("\r\n\r\n"))
                return;
            const QByteArray body = request->contains("u=")
                ? R"({"subsonic-response":{"status":"ok","version":"1.16.1"}})"
                : R"({"subsonic-response":{"status":"failed","version":"1.16.1",)"
                  R"("error":{"code":10}}})";
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                          "Connection: close\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            // Bytes still waiting to be sent go out before the connection closes.
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    });
    return server.listen(QHostAddress::LocalHost);
}

QString SelfSignedServer::base() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort());
}

QString SelfSignedServer::fingerprint() const
{
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
}
