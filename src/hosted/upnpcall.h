#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QSslError;

// One HTTP request of a UPnP client, bounded in size and time: a GET that
// follows at most three redirects to http or https only, or a SOAP POST that
// follows none. Lives on the thread of its manager.
//
// An https server is checked against the system's certificates; one that does
// not pass is refused ("证书不受信任") unless its certificate is the one the
// caller trusts by its SHA-256 digest.
//
// Ends in exactly one done(), through the event loop, then deletes itself
// later. Deleting it before then ends the request without done(); that is how
// a caller cancels it.
class UpnpCall : public QObject
{
    Q_OBJECT
public:
    struct Answer
    {
        // Empty when an HTTP answer arrived whole (whatever its status); else
        // why not: "无法连接", "连接超时", "回答太大", "证书不受信任".
        QString error;
        int status = 0;
        QByteArray body;
        // The address the answer came from, after redirects.
        QUrl url;
        // The SHA-256 digest of the server certificate that was refused; empty
        // unless error is "证书不受信任".
        QByteArray refusedCertificate;
    };

    static UpnpCall *get(QNetworkAccessManager *manager, const QUrl &url, qint64 maxBytes,
                         int timeoutMs, QObject *parent);
    static UpnpCall *post(QNetworkAccessManager *manager, const QUrl &url,
                          const QByteArray &soapAction, const QByteArray &body, qint64 maxBytes,
                          int timeoutMs, QObject *parent);
    ~UpnpCall() override;

    // Trusts the server certificate of this SHA-256 digest (empty: none) for
    // this request, in place of the system's judgement; called right after
    // get() or post(), before the event loop runs.
    void setTrustedCertificate(const QByteArray &sha256);

signals:
    void done(const UpnpCall::Answer &answer);

private:
    UpnpCall(QNetworkReply *reply, const QUrl &url, qint64 maxBytes, int timeoutMs,
             QObject *parent);
    void readAvailable();
    void onFinished();
    void onSslErrors(const QList<QSslError> &errors);
    void finish(const QString &error);

    QNetworkReply *m_reply;
    QTimer m_deadline;
    QUrl m_url;
    QByteArray m_body;
    qint64 m_maxBytes;
    QByteArray m_trusted;
    QByteArray m_refused;
    bool m_done = false;
};
