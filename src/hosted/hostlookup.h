#pragma once

#include <QObject>
#include <QString>

// An asynchronous host-name lookup. Only the newest lookup reports.
class HostLookup : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~HostLookup() override = default;

    // Takes the host part of an address (with its port text when there is one)
    // and returns at once. The name looked up is hostName(host): the port is
    // no part of it. A dotted IPv4 address or a bracketed IPv6 address needs
    // no lookup and reports 0 at once, inside start(). A pending lookup is
    // cancelled silently.
    virtual void start(const QString &host) = 0;

    // The name of a host text: "NAME:PORT" is NAME, "[ADDRESS]:PORT" and
    // "[ADDRESS]" are ADDRESS; a text with several ":" outside brackets (an
    // IPv6 address written bare) and every other text stay as they are.
    static QString hostName(const QString &host)
    {
        if (host.startsWith(QLatin1Char('['))) {
            const qsizetype close = host.indexOf(QLatin1Char(']'));
            if (close > 0
                && (close + 1 == host.size() || host.at(close + 1) == QLatin1Char(':')))
                return host.mid(1, close - 1);
            return host;
        }
        const qsizetype colon = host.indexOf(QLatin1Char(':'));
        if (colon < 0 || host.indexOf(QLatin1Char(':'), colon + 1) >= 0)
            return host;
        return host.left(colon);
    }

signals:
    // 0: the host was found; any other number: not found or failed.
    void lookupDone(int error);
};
