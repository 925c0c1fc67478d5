/*
 * Checks how DlnaSource treats an https server whose certificate is self-signed. TlsDirectory has
 * openssl make a key and certificate, listens with them on the loopback and answers the few
 * requests that a source's test needs. It shares the test's thread, so requests are served only
 * while testOnce runs the event loop. start() has to succeed before its address and digest are of
 * use. The test then goes from no accepted certificate, through a wrong digest, to the right one.
 */
#include "hosted/dlnasource.h"
#include "support/loopbackserver.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

#include <optional>

namespace {

// An https media server on the loopback with a self-signed certificate made
// by openssl for the test: the description and a ContentDirectory that knows
// GetSearchCapabilities. Serves through the test's event loop.
class TlsDirectory
{
public:
    // Stops at the first step that fails and returns false. It needs the openssl command; if that
    // cannot be started, waitForFinished() returns false and the same branch handles it.
    bool start()
    {
        const QDir dir(m_dir.path());
        QProcess openssl;
        // Puts the error output into the same channel, so that readAll() below can show why
        // openssl failed.
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-keyout",
                       dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            ADD_FAILURE() << "openssl: " << openssl.readAll().toStdString();
            return false;
        }
        QFile certFile(dir.filePath("cert.pem"));
        QFile keyFile(dir.filePath("key.pem"));
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return false;
        const QSslCertificate certificate(&certFile, QSsl::Pem);
        const QSslKey key(&keyFile, QSsl::Ec, QSsl::Pem);
        if (certificate.isNull() || key.isNull())
            return false;
        // The same SHA-256 digest is later compared with the one the source reports and is given
        // to it as the accepted one.
        m_digest = certificate.digest(QCryptographicHash::Sha256);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate);
        configuration.setPrivateKey(key);
        m_server.setSslConfiguration(configuration);
        // The loop takes every connection that is waiting, since more than one may be queued by
        // the time the signal is handled.
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
        // Port 0 lets the system choose a free one, which description() then reads back.
        return m_server.listen(QHostAddress::LocalHost, 0);
    }

    QString description() const
    {
        return QStringLiteral("https://127.0.0.1:%1/desc.xml").arg(m_server.serverPort());
    }
    QByteArray digest() const { return m_digest; }

private:
    void serve(QTcpSocket *socket)
    {
        // Both lambdas share this buffer, and it has to outlive serve(), so it is on the heap and
        // freed on disconnect. The socket goes through deleteLater() because it is still emitting
        // the signal at that moment.
        auto *received = new QByteArray;
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, received] {
            delete received;
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, received] {
            // A request may arrive in several pieces. They are collected until the blank line
            // after the headers and then the whole body are there; until then the handler returns
            // and waits for the next signal.
            received->append(socket->readAll());
            const qsizetype end = received->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Lower case lets the header name match however the client writes it, which is why the
            // request line below is compared in lower case too.
            const QByteArray head = received->left(end).toLower();
            const qsizetype length = head.indexOf("content-length:");
            // "content-length:" has 15 characters, so "content-length: 42" leaves " 42", which is
            // trimmed and read as 42. A request without the header, such as a GET, has a body of 0
            // bytes.
            const qsizetype bodySize =
                length < 0 ? 0 : head.mid(length + 15).split('\r').first().trimmed().toInt();
            // The 4 stands for the line breaks that end the headers: with end at 200 and a body of
            // 42 bytes, 246 bytes are needed.
            if (received->size() < end + 4 + bodySize)
                return;
            // Anything but a request for the description is answered as GetSearchCapabilities,
            // without looking at the action.
            const QByteArray body =
                head.startsWith("get /desc.xml")
                    ? "<root><device><friendlyName>TLS NAS</friendlyName><serviceList><service>"
                      "<serviceType>urn:schemas-upnp-org:service:ContentDirectory:1"
                      "</serviceType><controlURL>/ctl</controlURL></service></serviceList>"
                      "</device></root>"
                    : "<s:Envelope><s:Body><u:GetSearchCapabilitiesResponse><SearchCaps>"
                      "</SearchCaps></u:GetSearchCapabilitiesResponse></s:Body></s:Envelope>";
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n"
                          "Content-Length: "
                          + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            // Closes only after the pending data has been written. Each connection thus serves one
            // request, as the Connection header announces.
            socket->disconnectFromHost();
        });
    }

    QTemporaryDir m_dir;
    QSslServer m_server;
    QByteArray m_digest;
};

std::pair<bool, QString> testOnce(DlnaSource &source)
{
    std::optional<std::pair<bool, QString>> result;
    QObject context;
    QObject::connect(&source, &MusicSource::tested, &context, [&](bool ok, const QString &message) {
        result = {ok, message};
    });
    source.test();
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 15000));
    return result.value_or(std::pair<bool, QString>{false, "no answer"});
}

// A self-signed server is refused with the digest of its certificate, so the
// user can be shown it; once that digest is trusted the server is used, and
// no other certificate is trusted in its place.
TEST(DlnaSourceTls, SelfSignedServerNeedsItsCertificateAccepted)
{
    // Without TLS support neither side could make a connection, so the test is skipped instead of
    // failing.
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS back end";
    TlsDirectory server;
    ASSERT_TRUE(server.start());
    QNetworkAccessManager manager;
    DlnaSource source(&manager, server.description());
    EXPECT_EQ(testOnce(source), std::make_pair(false, QStringLiteral("证书不受信任")));
    // The digest has to be available after the refusal, since it is what a user would be asked to
    // accept.
    EXPECT_EQ(source.refusedCertificate(), server.digest());

    // A digest of the right length but of other data: having some accepted certificate must not
    // let this one through.
    source.setTrustedCertificate(QCryptographicHash::hash("another", QCryptographicHash::Sha256));
    EXPECT_EQ(testOnce(source), std::make_pair(false, QStringLiteral("证书不受信任")));

    source.setTrustedCertificate(server.digest());
    EXPECT_EQ(testOnce(source), std::make_pair(true, QStringLiteral("可用：TLS NAS")));
    // A successful test also clears the digest left by the two refusals before it.
    EXPECT_TRUE(source.refusedCertificate().isEmpty());
}

} // namespace
