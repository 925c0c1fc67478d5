#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>

class QNetworkAccessManager;
class UpnpCall;

// Finds the media servers of the network: sends an SSDP M-SEARCH for
// urn:schemas-upnp-org:device:MediaServer:1, collects the LOCATION of each
// answer for the window (at most WindowMs), and reads each description found
// there (each read bounded in time and size). Lives on the thread of its
// network manager, which it does not own.
//
// start() reports nothing inside the call. found() comes once for each
// location whose description names a ContentDirectory service, with the
// server's friendlyName (its host when it has none); finished() follows once
// the window has passed and every read has ended. stop() and a new start()
// end a discovery without finished().
class SsdpDiscovery : public QObject
{
    Q_OBJECT
public:
    static constexpr int WindowMs = 3000;
    static constexpr int ReadTimeoutMs = 2000;
    static constexpr int MaxServers = 32;

    explicit SsdpDiscovery(QNetworkAccessManager *manager, QObject *parent = nullptr);
    ~SsdpDiscovery() override;

    // Where the M-SEARCH goes: the SSDP group 239.255.255.250 port 1900 unless
    // set. A unicast address is asked directly (a loopback one by the tests).
    void setTarget(const QHostAddress &address, quint16 port);
    // How long answers are collected, from 1 to WindowMs milliseconds.
    void setWindow(int milliseconds);

    void start();
    void stop();
    bool isRunning() const;

    // The M-SEARCH sent.
    static QByteArray searchMessage();
    // The LOCATION of an SSDP answer for a media server: an http or https
    // address naming a host; empty for anything else (another status or
    // search target, no location, a malformed datagram).
    static QUrl locationOf(const QByteArray &datagram);

signals:
    void found(const QString &address, const QString &name);
    void finished();

private:
    void send();
    void readAnswers();
    void read(const QUrl &location);
    void endWindow();
    void finishIfDone();

    QNetworkAccessManager *m_manager;
    QUdpSocket m_socket;
    QTimer m_window;
    QTimer m_repeat;
    QHostAddress m_target{QStringLiteral("239.255.255.250")};
    quint16 m_port = 1900;
    int m_windowMs = WindowMs;
    bool m_running = false;
    QSet<QUrl> m_locations;
    QList<QPointer<UpnpCall>> m_reads;
};
