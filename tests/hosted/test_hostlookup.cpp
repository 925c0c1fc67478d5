#include "hosted/qthostlookup.h"
#include "support/loopbackserver.h"

#include <QHostInfo>

#include <gtest/gtest.h>

namespace {

// Records every report of a lookup.
struct Reports
{
    explicit Reports(HostLookup &lookup)
    {
        QObject::connect(&lookup, &HostLookup::lookupDone,
                         [this](int error) { codes.append(error); });
    }
    bool waitForOne() { return waitUntil([this] { return !codes.isEmpty(); }); }
    QList<int> codes;
};

// Waits until the resolver has surely answered a lookup of name, then lets
// the event loop deliver whatever was going to be delivered.
void drainResolver(const QString &name)
{
    QHostInfo::fromName(name);
    waitUntil([] { return false; }, 100);
}

} // namespace

TEST(HostLookup, DottedIpv4Text)
{
    const struct
    {
        const char *text;
        bool dotted;
    } cases[] = {
        {"127.0.0.1", true},   {"10.255.0.9", true},  {"255.255.255.255", true},
        {"256.1.1.1", false},  {"1.2.3", false},      {"1.2.3.4.5", false},
        {"1..2.3", false},     {"1.2.3.4:80", false}, {" 1.2.3.4", false},
        {"a.b.c.d", false},    {"1234.1.1.1", false}, {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QtHostLookup::isDottedIpv4(QString::fromLatin1(c.text)), c.dotted) << c.text;
}

// A dotted address reports inside start(); names report through the event loop.
TEST(HostLookup, ReportsFoundAndNotFound)
{
    QtHostLookup lookup;
    Reports reports(lookup);
    lookup.start(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(reports.codes, QList<int>{0});

    const struct
    {
        const char *host;
        bool found;
    } cases[] = {
        {"localhost", true},
        {"no-such-host.invalid", false},
        {"localhost:8080", true}, // the port is no part of the name looked up
        {"no-such-host.invalid:8080", false},
        {"", false},
        {":8080", false},
    };
    for (const auto &c : cases) {
        reports.codes.clear();
        lookup.start(QString::fromLatin1(c.host));
        EXPECT_TRUE(reports.codes.isEmpty()) << c.host;
        ASSERT_TRUE(reports.waitForOne()) << c.host;
        EXPECT_EQ(reports.codes.first() == 0, c.found) << c.host;
    }
}

TEST(HostLookup, HostNameDropsThePort)
{
    const struct
    {
        const char *text;
        const char *name;
    } cases[] = {
        {"127.0.0.1:8631", "127.0.0.1"}, {"name:80", "name"},    {"name", "name"},
        {"[::1]:8080", "::1"},           {"[::1]", "::1"},       {"::1", "::1"},
        {"[::1", "[::1"},                {"[::1]x", "[::1]x"},   {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HostLookup::hostName(QString::fromLatin1(c.text)), c.name) << c.text;
}

// An address with or without its port is found at once, inside start(): no
// resolver is asked about an address.
TEST(HostLookup, AddressesWithPortsReportAtOnce)
{
    QtHostLookup lookup;
    Reports reports(lookup);
    for (const char *text : {"127.0.0.1:8631", "[::1]:8080", "[::1]", "10.0.0.1:1"}) {
        reports.codes.clear();
        lookup.start(QString::fromLatin1(text));
        EXPECT_EQ(reports.codes, QList<int>{0}) << text;
    }
}

TEST(HostLookup, OnlyTheNewestLookupReports)
{
    QtHostLookup lookup;
    Reports reports(lookup);
    lookup.start(QStringLiteral("no-such-host.invalid"));
    lookup.start(QStringLiteral("localhost"));
    ASSERT_TRUE(reports.waitForOne());
    drainResolver(QStringLiteral("no-such-host.invalid"));
    EXPECT_EQ(reports.codes, QList<int>{0});

    reports.codes.clear();
    lookup.start(QStringLiteral("no-such-host.invalid"));
    lookup.start(QString());
    lookup.start(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(reports.codes, QList<int>{0});
    drainResolver(QStringLiteral("no-such-host.invalid"));
    EXPECT_EQ(reports.codes, QList<int>{0});
}
