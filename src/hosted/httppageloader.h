#pragma once

#include "hosted/pageloader.h"

#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// The hidden page loader, on Qt Network. Loads http and https pages only (the
// scheme table's fetch schemes); another scheme, or an address that does not parse, fails the load.
//
// Every navigate() ends in exactly one documentComplete(), delivered through
// the event loop, never inside a call: after the page, after a failure (with
// the body of whatever arrived, often nothing), after stop() (with the part
// that had arrived). A navigate() that comes before that delivery replaces the
// earlier load, which then completes no more. bodyMarkup() and address()
// change only when documentComplete() is emitted; busy() is already false then.
//
// progressChange(received, total) follows the transfer in bytes, clamped to
// int; total is 0 while the size is unknown.
//
// A page is capped in size (what came before the cap is kept), redirects are
// capped, and a load that moves no byte for the time-out fails.
class HttpPageLoader : public PageLoader
{
    Q_OBJECT
public:
    explicit HttpPageLoader(QObject *parent = nullptr);
    ~HttpPageLoader() override;

    void navigate(const QString &address) override;
    void stop() override;
    bool busy() const override;
    QByteArray bodyMarkup() const override;
    QString address() const override;

    // Limits, used from the next navigate() on.
    void setSizeLimit(qint64 bytes);          // 8 MiB
    void setRedirectLimit(int redirects);     // 10
    void setTimeout(int milliseconds);        // 30 s without a byte moving

private:
    // Takes what has arrived; false when the load ended or was replaced meanwhile.
    bool readAvailable();
    void onFinished();
    void endLoad();
    void deliver(quint64 navigation, const QByteArray &markup, const QString &address);
    void dropReply();

    QNetworkAccessManager *m_manager;
    QNetworkReply *m_reply = nullptr;
    QUrl m_url;
    QByteArray m_received;
    // Counts navigations, so that a queued completion of a replaced load is dropped.
    quint64 m_navigation = 0;
    bool m_busy = false;
    QByteArray m_bodyMarkup;
    QString m_address;
    qint64 m_sizeLimit = 8 * 1024 * 1024;
    int m_redirectLimit = 10;
    int m_timeout = 30000;
};
