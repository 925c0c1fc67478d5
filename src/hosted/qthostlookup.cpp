/*
 * Answers whether a host name resolves, reporting 0 or an error number through lookupDone().
 * start() drops the previous request, then takes one of three paths: a literal address is answered
 * at once, an empty name through the event loop, and other names by QHostInfo. Pending work is
 * tracked by the resolver's lookup id, which allows an abort, and by a generation number that late
 * answers are compared with.
 */
#include "hosted/qthostlookup.h"

#include "core/trace.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QStringList>

QtHostLookup::QtHostLookup(QObject *parent)
    : HostLookup(parent)
{
}

QtHostLookup::~QtHostLookup()
{
    cancelPending();
}

bool QtHostLookup::isDottedIpv4(const QString &host)
{
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        // At most three digits keeps the number at 999 or below, so toInt() cannot overflow;
        // "1..2.3" fails here on its empty part.
        if (part.isEmpty() || part.size() > 3)
            return false;
        // toInt() alone would also accept a sign, as in "+1".
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

bool QtHostLookup::isAddress(const QString &name)
{
    if (isDottedIpv4(name))
        return true;
    // QHostAddress also takes shortened IPv4 forms ("127.1"); only IPv6 is asked of it.
    QHostAddress address;
    return name.contains(QLatin1Char(':')) && address.setAddress(name)
        && address.protocol() == QAbstractSocket::IPv6Protocol;
}

void QtHostLookup::start(const QString &text)
{
    cancelPending();
    // The queued answer for an empty name has no lookup id to abort, so only this number makes an
    // older one stale.
    const quint64 generation = ++m_generation;
    if (Trace::enabled())
        Trace::line("lookup", QStringLiteral("start ") + text);
    // "127.0.0.1:8080" names the address 127.0.0.1: the resolver knows no ports.
    const QString host = hostName(text);
    if (isAddress(host)) {
        if (Trace::enabled())
            Trace::line("lookup", host + QStringLiteral(": found (address)"));
        // This runs inside start(), so the receiver must be connected and ready before calling it.
        emit lookupDone(0);
        return;
    }
    if (host.isEmpty()) {
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation != m_generation)
                    return;
                if (Trace::enabled())
                    Trace::line("lookup", QStringLiteral("(empty host): not found"));
                emit lookupDone(QHostInfo::HostNotFound);
            },
            Qt::QueuedConnection);
        return;
    }
    m_lookupId = QHostInfo::lookupHost(host, this, [this, generation](const QHostInfo &info) {
        if (generation != m_generation)
            return;
        // Cleared before the signal, so a slot that calls start() again does not abort a finished
        // lookup, and the id of its new one is not overwritten afterwards.
        m_lookupId = -1;
        if (Trace::enabled()) {
            const QString outcome = info.error() != QHostInfo::NoError
                ? QStringLiteral("not found (%1)").arg(info.errorString())
                : info.addresses().isEmpty() ? QStringLiteral("not found (no address)")
                                             : QStringLiteral("found ")
                                                   + info.addresses().first().toString();
            Trace::line("lookup", info.hostName() + QStringLiteral(": ") + outcome);
        }
        if (info.error() != QHostInfo::NoError)
            emit lookupDone(info.error());
        else
            emit lookupDone(info.addresses().isEmpty() ? int(QHostInfo::HostNotFound) : 0);
    });
}

void QtHostLookup::cancelPending()
{
    if (m_lookupId < 0)
        return;
    QHostInfo::abortHostLookup(m_lookupId);
    m_lookupId = -1;
}
