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

    // Takes the host text unchanged (with its port text when there is one) and
    // returns at once. A dotted IPv4 text reports 0 at once, inside start().
    // A pending lookup is cancelled silently.
    virtual void start(const QString &host) = 0;

signals:
    // 0: the host was found; any other number: not found or failed.
    void lookupDone(int error);
};
