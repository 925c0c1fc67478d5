#pragma once

#include "hosted/hostlookup.h"

// The host lookup on QHostInfo (the system resolver, in the background).
// A dotted IPv4 text reports 0 inside start(); an empty text reports an error
// through the event loop; every other text, a port text included, goes to the
// resolver as it is. A newer start() aborts the pending lookup, whose answer is
// then never reported. Error numbers other than 0 are QHostInfo's.
class QtHostLookup : public HostLookup
{
    Q_OBJECT
public:
    explicit QtHostLookup(QObject *parent = nullptr);
    ~QtHostLookup() override;

    void start(const QString &host) override;

    // Four decimal numbers of 0 to 255, joined by dots.
    static bool isDottedIpv4(const QString &host);

private:
    void cancelPending();

    int m_lookupId = -1;
    // Counts starts; an answer for an older start is dropped.
    quint64 m_generation = 0;
};
