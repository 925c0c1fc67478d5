/*
 * Searches the local network for media servers in two overlapping phases: a timed window in which
 * UDP answers arrive, and the HTTP reads of the descriptions they point to. start() binds the
 * socket and starts the window; readAnswers() filters datagrams through locationOf() and hands
 * each new address to read(). Both the end of the window and the end of a read lead to
 * finishIfDone(), so whichever comes last ends the run. m_running, the window timer and m_reads
 * together hold the state of a run, and stop() resets them all without a signal.
 */
#include "hosted/ssdpdiscovery.h"

#include "hosted/upnpcall.h"
#include "hosted/upnpmessages.h"

#include <QNetworkDatagram>
#include <QVariant>

#include <algorithm>

namespace {

const QByteArray kMediaServer = QByteArrayLiteral("urn:schemas-upnp-org:device:MediaServer:");
// An SSDP answer is a few hundred bytes; anything longer is not one.
constexpr qint64 kMaxDatagram = 4096;

} // namespace

// Both timers fire once per start. endWindow() relies on this: m_window is no longer active when
// its timeout arrives, which finishIfDone() checks.
SsdpDiscovery::SsdpDiscovery(QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent), m_manager(manager)
{
    m_window.setSingleShot(true);
    connect(&m_window, &QTimer::timeout, this, &SsdpDiscovery::endWindow);
    m_repeat.setSingleShot(true);
    connect(&m_repeat, &QTimer::timeout, this, &SsdpDiscovery::send);
    connect(&m_socket, &QUdpSocket::readyRead, this, &SsdpDiscovery::readAnswers);
}

SsdpDiscovery::~SsdpDiscovery()
{
    stop();
}

void SsdpDiscovery::setTarget(const QHostAddress &address, quint16 port)
{
    m_target = address;
    m_port = port;
}

void SsdpDiscovery::setWindow(int milliseconds)
{
    m_windowMs = std::clamp(milliseconds, 1, WindowMs);
}

// Ending any earlier run first closes the socket, so that it can be bound again. Port 0 lets the
// system pick a free port, to which the servers answer.
void SsdpDiscovery::start()
{
    stop();
    m_running = true;
    const QHostAddress local = m_target.isLoopback() ? QHostAddress(QHostAddress::LocalHost)
                                                     : QHostAddress(QHostAddress::AnyIPv4);
    if (m_socket.bind(local, 0)) {
        m_socket.setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(2));
        // Sent once more a little later: datagrams get lost.
        QTimer::singleShot(0, this, [this] {
            if (m_running && m_window.isActive())
                send();
        });
        // With the full window of 3000 ms the second send comes after 500 ms; with a window of 200
        // ms it comes after 100 ms, still inside it.
        m_repeat.start(std::min(500, m_windowMs / 2));
    }
    // Without a socket the window still passes, so finished() comes as promised.
    m_window.start(m_windowMs);
}

void SsdpDiscovery::stop()
{
    m_running = false;
    m_window.stop();
    m_repeat.stop();
    m_socket.close();
    // The list is emptied before the calls are deleted, so nothing reached from a deletion sees it
    // half cleared. A call that is already gone reads as null, and deleting null does nothing.
    const QList<QPointer<UpnpCall>> reads = std::exchange(m_reads, {});
    for (const QPointer<UpnpCall> &call : reads)
        delete call;
    m_locations.clear();
}

bool SsdpDiscovery::isRunning() const
{
    return m_running;
}

QByteArray SsdpDiscovery::searchMessage()
{
    return QByteArrayLiteral("M-SEARCH * HTTP/1.1\r\n"
                             "HOST: 239.255.255.250:1900\r\n"
                             "MAN: \"ssdp:discover\"\r\n"
                             "MX: 2\r\n"
                             "ST: urn:schemas-upnp-org:device:MediaServer:1\r\n"
                             "USER-AGENT: Linux UPnP/1.0 Tunvale\r\n"
                             "\r\n");
}

QUrl SsdpDiscovery::locationOf(const QByteArray &datagram)
{
    if (datagram.size() > kMaxDatagram)
        return QUrl();
    // Splitting at the line feed and trimming each line copes with both CRLF and bare LF endings.
    const QList<QByteArray> lines = datagram.split('\n');
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    if (status.size() < 2 || !status.at(0).startsWith("HTTP/1.") || status.at(1) != "200")
        return QUrl();
    QByteArray location;
    QByteArray target;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toUpper();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "LOCATION" && location.isEmpty())
            location = value;
        else if (name == "ST" && target.isEmpty())
            target = value;
    }
    // Compared as a prefix without the version, so a server answering as MediaServer:2 is taken
    // too.
    if (!target.startsWith(kMediaServer))
        return QUrl();
    const QUrl url = QUrl::fromEncoded(location, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1StringView("http") && scheme != QLatin1StringView("https"))) {
        return QUrl();
    }
    return url;
}

void SsdpDiscovery::send()
{
    if (m_running && m_window.isActive())
        m_socket.writeDatagram(searchMessage(), m_target, m_port);
}

void SsdpDiscovery::readAnswers()
{
    while (m_socket.hasPendingDatagrams()) {
        // One byte more than the limit is read, so that locationOf() can tell an overlong datagram
        // from one of exactly 4096 bytes.
        const QNetworkDatagram datagram = m_socket.receiveDatagram(kMaxDatagram + 1);
        if (!m_running || !m_window.isActive())
            continue;
        const QUrl location = locationOf(datagram.data());
        // The search goes out twice, so a server may well answer twice; the set keeps it to one
        // read. MaxServers also bounds how many reads a run can start.
        if (location.isEmpty() || m_locations.contains(location)
            || m_locations.size() >= MaxServers) {
            continue;
        }
        m_locations.insert(location);
        read(location);
    }
}

void SsdpDiscovery::read(const QUrl &location)
{
    UpnpCall *call =
        UpnpCall::get(m_manager, location, Upnp::MaxDescriptionBytes, ReadTimeoutMs, this);
    m_reads.append(call);
    connect(call, &UpnpCall::done, this, [this, call, location](const UpnpCall::Answer &answer) {
        // Taken off the list before found() is emitted: a handler that calls stop() would
        // otherwise delete the call that is still emitting.
        m_reads.removeAll(call);
        if (answer.error.isEmpty() && answer.status == 200) {
            const Upnp::Description description = Upnp::parseDescription(answer.body, answer.url);
            if (description.ok()) {
                const QString name =
                    description.friendlyName.isEmpty() ? location.host() : description.friendlyName;
                emit found(QString::fromUtf8(location.toEncoded()), name);
                if (!m_running)
                    return; // a handler stopped the discovery
            }
        }
        finishIfDone();
    });
}

void SsdpDiscovery::endWindow()
{
    m_repeat.stop();
    m_socket.close();
    finishIfDone();
}

// m_running is cleared before the signal, so a handler of finished() sees the discovery as ended
// and may call start() again.
void SsdpDiscovery::finishIfDone()
{
    if (!m_running || m_window.isActive() || !m_reads.isEmpty())
        return;
    m_running = false;
    m_locations.clear();
    emit finished();
}
