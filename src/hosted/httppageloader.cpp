#include "hosted/httppageloader.h"

#include "core/schemes.h"
#include "core/text.h"
#include "core/trace.h"
#include "hosted/bodymarkup.h"

#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

namespace {

const QByteArray kUserAgent = QByteArrayLiteral("Mozilla/5.0 (compatible; Tunvale)");

// Pages are text; a media file or a picture loaded by mistake has no body.
bool isMarkupType(const QByteArray &contentType)
{
    const QByteArray type = contentType.trimmed().toLower();
    return type.isEmpty() || type.startsWith("text/") || type.contains("html")
        || type.contains("xml");
}

int clampToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, 0, INT_MAX));
}

// Decoding takes about 17 us a KiB (140 ms for 8 MiB): a page up to this size
// is decoded on the user-interface thread within a few milliseconds, where
// the hop to a worker and back would cost more than the decoding itself.
constexpr qsizetype InlineDecodeBytes = 256 * 1024;

} // namespace

HttpPageLoader::HttpPageLoader(QObject *parent)
    : PageLoader(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &HttpPageLoader::onDeadline);
}

HttpPageLoader::~HttpPageLoader()
{
    dropReply();
}

void HttpPageLoader::navigate(const QString &address)
{
    ++m_navigation;
    dropReply();
    m_received.clear();
    m_busy = true;
    m_url = QUrl::fromEncoded(Text::percentEncodeAddress(address));
    if (Trace::enabled())
        Trace::line("page", QStringLiteral("start ") + address);
    if (!m_url.isValid() || !Schemes::allows(m_url.scheme(), Schemes::Use::Fetch)
        || m_url.host().isEmpty()) {
        endLoad(Delivery::Queued);
        return;
    }

    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    request.setRawHeader("Accept", "text/html,application/xhtml+xml,*/*;q=0.8");
    request.setRawHeader("Accept-Language", "zh-CN,zh;q=0.9,en;q=0.5");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(m_redirectLimit);
    request.setTransferTimeout(m_timeout);

    m_reply = m_manager->get(request);
    // Qt's own buffer is bounded too, so a fast server cannot push a page far
    // past the size cap into memory while the handlers of a read still run.
    m_reply->setReadBufferSize(256 * 1024);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpPageLoader::readAvailable);
    connect(m_reply, &QNetworkReply::finished, this, &HttpPageLoader::onFinished);
    m_deadlineTimer.start(m_deadline);
}

void HttpPageLoader::stop()
{
    // A new number drops a completion that is already on its way.
    ++m_navigation;
    dropReply();
    m_received.clear();
    m_busy = false;
}

bool HttpPageLoader::busy() const
{
    return m_busy;
}

QByteArray HttpPageLoader::bodyMarkup() const
{
    return m_bodyMarkup;
}

QString HttpPageLoader::address() const
{
    return m_address;
}

void HttpPageLoader::setSizeLimit(qint64 bytes)
{
    m_sizeLimit = std::max<qint64>(bytes, 0);
}

void HttpPageLoader::setRedirectLimit(int redirects)
{
    m_redirectLimit = std::max(redirects, 0);
}

void HttpPageLoader::setTimeout(int milliseconds)
{
    m_timeout = std::max(milliseconds, 1);
}

void HttpPageLoader::setDeadline(int milliseconds)
{
    m_deadline = std::max(milliseconds, 1);
}

bool HttpPageLoader::readAvailable()
{
    const qint64 room = m_sizeLimit - m_received.size();
    // A reply that timed out is closed already, with nothing more to read.
    // The bytes go straight behind those received, with no copy in between.
    const qint64 wanted =
        room > 0 && m_reply->isOpen() ? std::min(room, m_reply->bytesAvailable()) : 0;
    qint64 got = 0;
    if (wanted > 0) {
        const qsizetype kept = m_received.size();
        m_received.resize(kept + wanted);
        got = std::max<qint64>(m_reply->read(m_received.data() + kept, wanted), 0);
        m_received.truncate(kept + got);
    }
    if (got > 0) {
        // Qt's own progress signal is throttled and silent for compressed pages,
        // so progress follows the bytes read. Qt drops the length of a
        // compressed page, which then counts as unknown.
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        const quint64 navigation = m_navigation;
        emit progressChange(clampToInt(m_received.size()),
                            length.isValid() ? clampToInt(length.toLongLong()) : 0);
        if (navigation != m_navigation || !m_reply)
            return false; // a handler navigated again or stopped
    }
    // At the cap the rest of the page is not fetched: the load ends with what came.
    if (m_received.size() >= m_sizeLimit) {
        endLoad(Delivery::Direct);
        return false;
    }
    return true;
}

void HttpPageLoader::onFinished()
{
    if (readAvailable())
        endLoad(Delivery::Direct);
}

// The load fails like a stalled one: it completes with what has arrived.
void HttpPageLoader::onDeadline()
{
    if (m_reply && readAvailable())
        endLoad(Delivery::Direct);
}

// Ends the load in progress with what has arrived.
void HttpPageLoader::endLoad(Delivery delivery)
{
    QByteArray contentType;
    QUrl url = m_url;
    if (Trace::enabled())
        traceEnd();
    if (m_reply) {
        contentType = m_reply->rawHeader("Content-Type");
        if (m_reply->url().isValid())
            url = m_reply->url();
        dropReply();
    }
    m_busy = false;
    const QString address = QString::fromLatin1(url.toEncoded());
    const quint64 navigation = m_navigation;
    if (!isMarkupType(contentType) || m_received.size() <= InlineDecodeBytes) {
        const QByteArray page = std::exchange(m_received, {});
        const QByteArray markup =
            isMarkupType(contentType) ? BodyMarkup::fromPage(page, contentType) : QByteArray();
        if (delivery == Delivery::Direct) {
            deliver(navigation, markup, address);
            return;
        }
        QMetaObject::invokeMethod(
            this, [this, navigation, markup, address] { deliver(navigation, markup, address); },
            Qt::QueuedConnection);
        return;
    }
    // A larger page, up to the size cap, takes longer than a user-interface
    // turn may, so it is decoded on a worker; the watcher goes with the
    // loader, so a result for a loader that is gone is dropped.
    auto promise = std::make_shared<QPromise<QByteArray>>();
    auto *watcher = new QFutureWatcher<QByteArray>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, navigation, address] {
        watcher->deleteLater();
        deliver(navigation, watcher->future().resultCount() > 0 ? watcher->result() : QByteArray(),
                address);
    });
    watcher->setFuture(promise->future());
    QThreadPool::globalInstance()->start(
        [promise, page = std::exchange(m_received, {}), contentType] {
            promise->start();
            promise->addResult(BodyMarkup::fromPage(page, contentType));
            promise->finish();
        });
}

void HttpPageLoader::traceEnd() const
{
    if (!m_reply) {
        Trace::line("page", QStringLiteral("failed ") + m_url.toString()
                                + QStringLiteral(": not a page address"));
        return;
    }
    const int code = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = m_reply->isFinished() && m_reply->error() == QNetworkReply::NoError;
    QString text = (ok ? QStringLiteral("done ") : QStringLiteral("failed "))
        + m_reply->url().toString() + QStringLiteral(": HTTP %1, %2 bytes").arg(code).arg(
              m_received.size());
    if (!m_reply->isFinished())
        text += QStringLiteral(", cut off (size cap or deadline)");
    else if (!ok)
        text += QStringLiteral(", ") + m_reply->errorString();
    Trace::line("page", text);
}

void HttpPageLoader::deliver(quint64 navigation, const QByteArray &markup,
                             const QString &address)
{
    if (navigation != m_navigation)
        return; // a newer navigation replaced this one
    m_bodyMarkup = markup;
    m_address = address;
    emit documentComplete();
}

void HttpPageLoader::dropReply()
{
    m_deadlineTimer.stop();
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}
