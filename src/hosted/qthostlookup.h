#pragma once

#include "hosted/hostlookup.h"

// The host lookup on QHostInfo (the system resolver, in the background).
// The port of a host text is dropped (HostLookup::hostName()). A dotted IPv4
// or an IPv6 address reports 0 inside start(); an empty name reports an error
// through the event loop; every other name goes to the resolver. A newer
// start() aborts the pending lookup, whose answer is then never reported. Error numbers other than 0 are QHostInfo's.
class QtHostLookup : public HostLookup
{
    Q_OBJECT
public:
    explicit QtHostLookup(QObject *parent = nullptr);
    ~QtHostLookup() override;

    void start(const QString &host) override;

    // Four decimal numbers of 0 to 255, joined by dots.
    static bool isDottedIpv4(const QString &host);
    // A dotted IPv4 address or an IPv6 address (without brackets): nothing to look up.
    static bool isAddress(const QString &name);

private:
    void cancelPending();

    int m_lookupId = -1;
    // Counts starts; an answer for an older start is dropped.
    quint64 m_generation = 0;
};
