#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// One HTTP request of a UPnP client, bounded in size and time: a GET that
// follows at most three redirects to http or https only, or a SOAP POST that
// follows none. Lives on the thread of its manager.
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
    };

    static UpnpCall *get(QNetworkAccessManager *manager, const QUrl &url, qint64 maxBytes,
                         int timeoutMs, QObject *parent);
    static UpnpCall *post(QNetworkAccessManager *manager, const QUrl &url,
                          const QByteArray &soapAction, const QByteArray &body, qint64 maxBytes,
                          int timeoutMs, QObject *parent);
    ~UpnpCall() override;

signals:
    void done(const UpnpCall::Answer &answer);

private:
    UpnpCall(QNetworkReply *reply, const QUrl &url, qint64 maxBytes, int timeoutMs,
             QObject *parent);
    void readAvailable();
    void onFinished();
    void finish(const QString &error);

    QNetworkReply *m_reply;
    QTimer m_deadline;
    QUrl m_url;
    QByteArray m_body;
    qint64 m_maxBytes;
    bool m_done = false;
};
