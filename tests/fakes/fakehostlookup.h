#pragma once

#include "hosted/hostlookup.h"

#include <QRegularExpression>
#include <QStringList>

// A lookup that answers when the test calls answer(). Like the real one, the
// port of a host text is dropped, a dotted IPv4 or a bracketed IPv6 address
// answers 0 at once inside start(), and only the newest pending lookup reports.
class FakeHostLookup : public HostLookup
{
    Q_OBJECT
public:
    using HostLookup::HostLookup;

    QStringList started;
    bool pending = false;

    void start(const QString &host) override
    {
        started << host;
        static const QRegularExpression dotted(
            QStringLiteral("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
        const QString name = hostName(host);
        const bool bracketed = host.startsWith(QLatin1Char('[')) && name != host;
        if (dotted.match(name).hasMatch() || bracketed) {
            pending = false;
            emit lookupDone(0);
            return;
        }
        pending = true;
    }
    // Reports the pending lookup's outcome; does nothing when none is pending.
    void answer(int error)
    {
        if (!pending)
            return;
        pending = false;
        emit lookupDone(error);
    }
    QString lastHost() const { return started.isEmpty() ? QString() : started.last(); }
};
