#pragma once

#include "hosted/pageloader.h"

#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// The hidden page loader, on Qt Network. Loads http and https pages only (the
// scheme table's fetch schemes); another scheme, or an address that does not
// parse, fails the load.
//
// A navigation ends in exactly one documentComplete(), delivered through the
// event loop, never inside a call: after the page, or after a failure with
// the body of whatever arrived (often nothing). stop() and a newer navigate()
// end a navigation without completion, also when its completion is already
// on its way. bodyMarkup() and address() change only when documentComplete()
// is emitted; busy() is already false then. A page of up to 256 KiB is
// decoded into its body markup and completed at once, in the turn of the
// event loop that saw its last byte (its decoding takes a few milliseconds at
// most); a larger one is decoded on a worker thread, so a page at the size
// cap never stalls the user-interface thread.
//
// progressChange(received, total) follows the transfer in bytes, clamped to
// int; total is 0 while the size is unknown.
//
// A page is capped in size (what came before the cap is kept) and redirects
// are capped. A load fails when no byte moves for the stall time-out, and in
// any case when the deadline passes, so a page that drips a byte at a time
// cannot hold a search.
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
    void setDeadline(int milliseconds);       // 60 s for the whole load

private:
    // Takes what has arrived; false when the load ended or was replaced meanwhile.
    bool readAvailable();
    void onFinished();
    void onDeadline();
    // Direct: the completion is emitted inside this call (the caller is a
    // slot of the reply or of the deadline); Queued: through the event loop.
    enum class Delivery { Direct, Queued };
    void endLoad(Delivery delivery);
    // One trace line for the load that ends now (before its reply is dropped).
    void traceEnd() const;
    void deliver(quint64 navigation, const QByteArray &markup, const QString &address);
    void dropReply();

    QNetworkAccessManager *m_manager;
    QNetworkReply *m_reply = nullptr;
    QTimer m_deadlineTimer;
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
    int m_deadline = 60000;
};
