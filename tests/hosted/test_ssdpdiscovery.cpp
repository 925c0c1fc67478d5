/*
 * Tests the search for media servers on two levels: reading one answer datagram, and a whole
 * discovery over loopback sockets. In the full run a UDP responder answers the search with
 * addresses of descriptions, an HTTP server supplies those descriptions, and the discovery reports
 * each accepted server through found() and its end through finished(). Target and window are set
 * before start(), which keeps the search on the loopback and the wait short. The signals arrive
 * through the event loop, so the tests wait with waitUntil() before they judge.
 */
#include "hosted/ssdpdiscovery.h"
#include "support/loopbackserver.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <algorithm>
#include <utility>

namespace {

// Builds a search answer with CRLF line ends and the closing blank line. The target goes into both
// ST and USN, so a case that changes it stays consistent, and the defaults make an acceptable
// answer of which a case spoils one part.
QByteArray answer(const QByteArray &location,
                  const QByteArray &target = "urn:schemas-upnp-org:device:MediaServer:1",
                  const QByteArray &status = "HTTP/1.1 200 OK")
{
    return status + "\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\nLOCATION: " + location
         + "\r\nSERVER: Linux UPnP/1.0\r\nST: " + target + "\r\nUSN: uuid:x::" + target
         + "\r\n\r\n";
}

TEST(SsdpDiscovery, ReadsTheLocationOfAMediaServerAnswer)
{
    const struct
    {
        const char *name;
        QByteArray datagram;
        QString location; // empty: the datagram is no media server's answer
    } cases[] = {
        {"minidlna's form", answer("http://192.168.1.5:8200/rootDesc.xml"),
         "http://192.168.1.5:8200/rootDesc.xml"},
        {"header names in any case, bare LF",
         "HTTP/1.1 200 OK\nst: urn:schemas-upnp-org:device:MediaServer:2\nLocation: "
         "http://h:1/d.xml\n\n",
         "http://h:1/d.xml"},
        {"another device",
         answer("http://h/d.xml", "urn:schemas-upnp-org:device:MediaRenderer:1"),
         {}},
        {"another status",
         answer("http://h/d.xml", "urn:schemas-upnp-org:device:MediaServer:1", "HTTP/1.1 404 No"),
         {}},
        {"a notification",
         "NOTIFY * HTTP/1.1\r\nLOCATION: http://h/d.xml\r\nNT: "
         "urn:schemas-upnp-org:device:MediaServer:1\r\n\r\n",
         {}},
        {"a local file", answer("file:///etc/passwd"), {}},
        {"another scheme", answer("ftp://h/d.xml"), {}},
        {"no host", answer("http:///d.xml"), {}},
        {"no location", answer({}), {}},
        {"garbage", QByteArray(300, '\x01'), {}},
        {"too long", answer("http://h/" + QByteArray(5000, 'a')), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SsdpDiscovery::locationOf(c.datagram).toString(), c.location);
    }
}

// A responder on the loopback stands in for the network's servers: it
// answers the M-SEARCH with good, duplicate and useless answers.
TEST(SsdpDiscovery, FindsTheServersThatAnswer)
{
    LoopbackServer http;
    // Both variants claim to be a MediaServer and differ in the service alone, so a server left
    // out of the result was left out for lacking ContentDirectory.
    const auto description = [](const char *name, bool directory) {
        return std::string("<root><device><deviceType>urn:schemas-upnp-org:device:MediaServer:1"
                           "</deviceType><friendlyName>")
             + name + "</friendlyName><serviceList><service><serviceType>"
             + (directory ? "urn:schemas-upnp-org:service:ContentDirectory:1"
                          : "urn:schemas-upnp-org:service:ConnectionManager:1")
             + "</serviceType><controlURL>/ctl</controlURL></service></serviceList></device>"
               "</root>";
    };
    http.server().Get("/one.xml", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(description("书房 NAS", true), "text/xml");
    });
    http.server().Get("/two.xml", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(description("", true), "text/xml");
    });
    http.server().Get("/nocd.xml", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(description("Renderer", false), "text/xml");
    });
    http.start();

    QUdpSocket responder;
    // Port 0 lets the system pick a free port, which setTarget() gets from localPort() below.
    ASSERT_TRUE(responder.bind(QHostAddress::LocalHost, 0));
    QList<QByteArray> searches;
    QObject::connect(&responder, &QUdpSocket::readyRead, [&] {
        // One readyRead can stand for several datagrams, and Qt holds back the next signal until
        // the pending ones are read, so the loop empties the socket.
        while (responder.hasPendingDatagrams()) {
            const QNetworkDatagram search = responder.receiveDatagram();
            searches.append(search.data());
            // The repeated /one.xml must be reported once, /nocd.xml lacks the directory service,
            // and /none.xml has no handler, so its description cannot be fetched.
            for (const char *path : {"/one.xml", "/one.xml", "/two.xml", "/nocd.xml", "/none.xml"})
                responder.writeDatagram(search.makeReply(answer(http.url(path).toUtf8())));
            responder.writeDatagram(search.makeReply(answer("file:///etc/passwd")));
        }
    });

    QNetworkAccessManager manager;
    SsdpDiscovery discovery(&manager);
    discovery.setTarget(QHostAddress::LocalHost, responder.localPort());
    discovery.setWindow(600);
    QList<std::pair<QString, QString>> found;
    int finished = 0;
    QObject::connect(&discovery, &SsdpDiscovery::found,
                     [&](const QString &address, const QString &name) {
                         found.append({address, name});
                     });
    QObject::connect(&discovery, &SsdpDiscovery::finished, [&] { ++finished; });
    discovery.start();
    EXPECT_TRUE(discovery.isRunning());
    ASSERT_TRUE(waitUntil([&] { return finished > 0; }));
    // The condition is never true, so this waits out the full time and gives a second finished()
    // the chance to show itself.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(discovery.isRunning());

    ASSERT_FALSE(searches.isEmpty());
    EXPECT_EQ(searches.first(), SsdpDiscovery::searchMessage());
    EXPECT_TRUE(searches.first().contains("ST: urn:schemas-upnp-org:device:MediaServer:1\r\n"));
    EXPECT_TRUE(searches.first().contains("MAN: \"ssdp:discover\"\r\n"));
    // The order of the reports depends on which description arrives first; sorting by address puts
    // /one.xml before /two.xml.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (QList<std::pair<QString, QString>>{
                         {http.url("/one.xml"), QStringLiteral("书房 NAS")},
                         {http.url("/two.xml"), QStringLiteral("127.0.0.1")}}));
}

// With nobody answering, finished() still comes, once the window has passed;
// stop() ends a discovery without it.
TEST(SsdpDiscovery, FinishesAloneAndStops)
{
    QUdpSocket silent;
    ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, 0));
    QNetworkAccessManager manager;
    SsdpDiscovery discovery(&manager);
    discovery.setTarget(QHostAddress::LocalHost, silent.localPort());
    discovery.setWindow(200);
    int finished = 0;
    QObject::connect(&discovery, &SsdpDiscovery::finished, [&] { ++finished; });
    discovery.start();
    // Even with a short window, finished() must not come from inside start().
    EXPECT_EQ(finished, 0);
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));

    discovery.start();
    discovery.stop();
    // Waits for twice the window of 200, so a finished() that stop() failed to prevent would raise
    // the count to 2.
    waitUntil([] { return false; }, 400);
    EXPECT_EQ(finished, 1);
    // The silent socket reads nothing, so what was sent is still queued: the search did go out,
    // and finished() came without any answer.
    EXPECT_TRUE(silent.hasPendingDatagrams());
}

} // namespace
