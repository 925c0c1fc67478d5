/*
 * Runs one HTTP request and reports its result as a single value. The two factories differ in
 * headers and redirect policy, then share a constructor that wires the reply's signals and starts
 * a deadline. Body data is gathered as it arrives, under a size cap. Success, overflow, time-out
 * and network failure all meet in finish(), which releases the reply and queues the signal. After
 * that the reply pointer is null, so the handlers test m_done before touching it.
 */
#include "hosted/upnpcall.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>

namespace {

// finish() compares the error text with this constant to decide whether to pass on the refused
// digest, so a handshake failure must be reported with exactly this string.
const QString kUntrusted = QStringLiteral("证书不受信任");

const QByteArray kUserAgent = QByteArrayLiteral("Tunvale UPnP/1.0 DLNADOC/1.50");

QNetworkRequest requestFor(const QUrl &url, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    request.setTransferTimeout(timeoutMs);
    return request;
}

QString transportError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
    // Qt reports an expired transfer time-out as a cancelled operation. The aborts made by this
    // class come after disconnecting, so they do not arrive here.
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("连接超时");
    case QNetworkReply::SslHandshakeFailedError:
        return kUntrusted;
    default:
        return QStringLiteral("无法连接");
    }
}

} // namespace

UpnpCall *UpnpCall::get(QNetworkAccessManager *manager, const QUrl &url, qint64 maxBytes,
                        int timeoutMs, QObject *parent)
{
    QNetworkRequest request = requestFor(url, timeoutMs);
    // Qt follows these to http and https only, never to a local file.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(3);
    return new UpnpCall(manager->get(request), url, maxBytes, timeoutMs, parent);
}

UpnpCall *UpnpCall::post(QNetworkAccessManager *manager, const QUrl &url,
                         const QByteArray &soapAction, const QByteArray &body, qint64 maxBytes,
                         int timeoutMs, QObject *parent)
{
    QNetworkRequest request = requestFor(url, timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // The SOAPACTION value below is sent as given, so soapAction must already contain its
    // surrounding quotes.
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("text/xml; charset=\"utf-8\""));
    request.setRawHeader("SOAPACTION", soapAction);
    return new UpnpCall(manager->post(request, body), url, maxBytes, timeoutMs, parent);
}

UpnpCall::UpnpCall(QNetworkReply *reply, const QUrl &url, qint64 maxBytes, int timeoutMs,
                   QObject *parent)
    : QObject(parent), m_reply(reply), m_url(url), m_maxBytes(maxBytes)
{
    // Qt's own buffer is bounded too, so a fast server cannot push far past the cap.
    m_reply->setReadBufferSize(64 * 1024);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpnpCall::readAvailable);
    connect(m_reply, &QNetworkReply::finished, this, &UpnpCall::onFinished);
    connect(m_reply, &QNetworkReply::sslErrors, this, &UpnpCall::onSslErrors);
    // The transfer time-out only covers a stall; this covers a server that drips.
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { finish(QStringLiteral("连接超时")); });
    // The deadline is not restarted by incoming data: with 5000 ms, a server sending one byte a
    // second is still cut off after five seconds.
    m_deadline.start(timeoutMs);
}

UpnpCall::~UpnpCall()
{
    // The reply is still set only if the request has not ended. Disconnecting comes first because
    // abort() emits finished(), which would otherwise call into an object being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void UpnpCall::setTrustedCertificate(const QByteArray &sha256)
{
    // The digest is compared as raw bytes, not as hex text.
    m_trusted = sha256;
}

void UpnpCall::onSslErrors(const QList<QSslError> &errors)
{
    QSslCertificate peer = m_reply->sslConfiguration().peerCertificate();
    if (peer.isNull() && !errors.isEmpty())
        peer = errors.first().certificate();
    const QByteArray digest =
        peer.isNull() ? QByteArray() : peer.digest(QCryptographicHash::Sha256);
    // The emptiness test matters: without a peer certificate the digest is empty too, and would
    // equal an unset m_trusted. Errors not ignored during this signal make the handshake fail.
    if (!m_trusted.isEmpty() && digest == m_trusted)
        m_reply->ignoreSslErrors(errors);
    else
        m_refused = digest;
}

void UpnpCall::readAvailable()
{
    if (m_done)
        return;
    // Checked before reading, so m_body cannot pass the cap. With a cap of 100 and 60 bytes held,
    // 40 more are accepted and 41 end the call.
    const qint64 room = m_maxBytes - m_body.size();
    if (m_reply->bytesAvailable() > room) {
        finish(QStringLiteral("回答太大"));
        return;
    }
    m_body.append(m_reply->readAll());
}

void UpnpCall::onFinished()
{
    if (m_done)
        return;
    // Collects the bytes that came with the end of the reply. This can itself finish the call as
    // too large, hence the second test of m_done.
    readAvailable();
    if (m_done)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An HTTP error status still brings an answer: a SOAP fault comes with 500.
    const QNetworkReply::NetworkError error = m_reply->error();
    // Error codes up to UnknownProxyError concern the connection or proxy, and those above it the
    // HTTP answer. A 404 therefore passes as an answer, while a connection lost halfway fails even
    // if status 200 had arrived.
    if (status == 0
        || (error != QNetworkReply::NoError && error <= QNetworkReply::UnknownProxyError)) {
        finish(transportError(error));
        return;
    }
    finish(QString());
}

void UpnpCall::finish(const QString &error)
{
    m_done = true;
    m_deadline.stop();
    Answer answer;
    answer.error = error;
    if (error == kUntrusted)
        answer.refusedCertificate = m_refused;
    if (error.isEmpty()) {
        answer.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = m_body;
        answer.url = m_reply->url().isValid() ? m_reply->url() : m_url;
    }
    // Status and address had to be read before this point. Disconnecting first keeps abort() from
    // re-entering onFinished().
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
    m_body.clear();
    // Queued so that receivers do not run inside one of the reply's own signals. If the object is
    // deleted first, Qt drops the pending call and nothing is emitted.
    QMetaObject::invokeMethod(
        this,
        [this, answer] {
            emit done(answer);
            deleteLater();
        },
        Qt::QueuedConnection);
}
