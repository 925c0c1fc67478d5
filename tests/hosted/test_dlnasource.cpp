/*
 * Drives DlnaSource against scripted HTTP servers and checks what a single search or test reports.
 * FakeDirectory answers the SOAP calls from containers that a test puts into its tree, and small
 * string builders assemble the descriptions, envelopes, faults and listings. A test fills the
 * fake, creates a source on its description and calls the search or test helper, which runs the
 * event loop until a signal arrives. The fake answers on the HTTP server's threads, so its call
 * records are locked or atomic, and the tests change its answers only while no search is running.
 */
#include "hosted/dlnasource.h"
#include "hosted/safexml.h"
#include "support/faultserver.h"
#include "support/loopbackserver.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTcpServer>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace {

// The services go in as they stand, so a caller passes whole service elements and can build a
// description that lacks a ContentDirectory.
std::string descriptionXml(const std::string &services)
{
    return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
           "<deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>"
           "<friendlyName>Fake NAS</friendlyName><serviceList>"
         + services + "</serviceList></device></root>";
}

// The control address is relative, so the source has to resolve it against the address of the
// description.
const std::string kDirectoryService =
    "<service><serviceType>urn:schemas-upnp-org:service:ContentDirectory:1</serviceType>"
    "<controlURL>/ctl</controlURL></service>";

// A listing travels as text inside Result, so its markup is escaped once more: "<item" becomes
// "&lt;item", and an "&amp;" already in it becomes "&amp;amp;".
std::string escaped(const std::string &text)
{
    return QString::fromStdString(text).toHtmlEscaped().toStdString();
}

std::string envelope(const std::string &body)
{
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/"
           "envelope/\"><s:Body>"
         + body + "</s:Body></s:Envelope>";
}

// Builds the body alone; the handlers set the HTTP status 500 that goes with it.
std::string fault(int code)
{
    return envelope("<s:Fault><detail><UPnPError><errorCode>" + std::to_string(code)
                    + "</errorCode></UPnPError></detail></s:Fault>");
}

// The address is used as the object's id as well as its res, so two items with one address are the
// same object in both respects. Nothing is escaped here: a title with an ampersand has to be
// passed as "T &amp; U".
std::string didlItem(const std::string &title, const std::string &artist,
                     const std::string &address,
                     const std::string &upnpClass = "object.item.audioItem.musicTrack")
{
    return "<item id=\"" + address + "\"><dc:title>" + title + "</dc:title><upnp:artist>" + artist
         + "</upnp:artist><upnp:class>" + upnpClass
         + "</upnp:class><res protocolInfo=\"http-get:*:audio/mpeg:*\">" + address
         + "</res></item>";
}

// The id doubles as the title and is the key under which FakeDirectory looks up the children.
std::string didlContainer(const std::string &id)
{
    return "<container id=\"" + id + "\"><dc:title>" + id
         + "</dc:title><upnp:class>object.container</upnp:class></container>";
}

std::string didl(const std::string &objects)
{
    return "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\">" + objects
         + "</DIDL-Lite>";
}

// Takes the text between the opening and closing tag of an argument. The tag must have no prefix
// or attributes; an argument that is absent gives an empty string. Entities are not decoded, which
// the plain ids and numbers of these tests do not need.
std::string argument(const std::string &body, const char *name)
{
    const QRegularExpression pattern(QStringLiteral("<%1>([^<]*)</%1>").arg(name));
    return pattern.match(QString::fromStdString(body)).captured(1).toStdString();
}

// A ContentDirectory server of the test's own making. Browse serves the
// containers of tree, at most two objects an answer, whatever was asked for.
class FakeDirectory
{
public:
    // Sent as the SearchCaps of the server. Left empty it says that the server cannot search.
    std::string caps;
    std::string searchAnswer; // the whole body; a fault when it is empty
    // Maps a container's id to its children, each a finished XML object, in the order in which
    // they are served. "0" is where a walk starts.
    std::map<std::string, std::vector<std::string>> tree;
    // Listings served as they stand for these containers, in place of the tree's.
    std::map<std::string, std::string> listings;

    FakeDirectory()
    {
        // The handlers are registered before start(), so no request can arrive ahead of them.
        auto &server = m_server.server();
        server.Get("/desc.xml", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(descriptionXml(kDirectoryService), "text/xml");
        });
        server.Post("/ctl", [this](const httplib::Request &req, httplib::Response &res) {
            const std::string action = req.get_header_value("SOAPACTION");
            // Held for the whole call, because a Browse appends to browsed and may also add an
            // entry to tree.
            std::lock_guard lock(m_mutex);
            // Actions are told apart by the text after the "#". With the "#" included, "#Search"
            // does not match inside "#GetSearchCapabilities".
            if (action.find("#GetSearchCapabilities") != std::string::npos) {
                res.set_content(envelope("<u:GetSearchCapabilitiesResponse><SearchCaps>" + caps
                                         + "</SearchCaps></u:GetSearchCapabilitiesResponse>"),
                                "text/xml");
            } else if (action.find("#Search") != std::string::npos) {
                // Counted before the answer is chosen, so a refused search counts as well.
                ++searches;
                if (searchAnswer.empty()) {
                    res.status = 500;
                    res.set_content(fault(708), "text/xml");
                } else {
                    res.set_content(searchAnswer, "text/xml");
                }
            } else if (action.find("#Browse") != std::string::npos) {
                const std::string id = argument(req.body, "ObjectID");
                // The leading zero keeps stoul from throwing when the argument is absent: "" is
                // read as "0", while "2" becomes "02" and still gives 2.
                const size_t start = std::stoul("0" + argument(req.body, "StartingIndex"));
                // One entry for each page asked for, such as "A@2" for container A from its third
                // child on.
                browsed.push_back(id + "@" + std::to_string(start));
                // An id that is not in the tree gets an empty entry here and is answered as a
                // container without children.
                const auto &children = tree[id];
                std::string objects;
                size_t returned = 0;
                // With three children a start of 0 returns two and a start of 2 returns the last
                // one. A start past the end returns none.
                for (size_t i = start; i < children.size() && returned < 2; ++i, ++returned)
                    objects += children[i];
                // A fixed listing replaces only the Result; the two counts below still come from
                // the tree. A container that is in listings alone is therefore served with both
                // counts at zero.
                const auto listing = listings.find(id);
                if (listing != listings.end())
                    objects = listing->second;
                else
                    objects = didl(objects);
                // TotalMatches is the size of the whole container, not of the page, which is how a
                // client can tell that more pages follow.
                res.set_content(envelope("<u:BrowseResponse><Result>" + escaped(objects)
                                         + "</Result><NumberReturned>" + std::to_string(returned)
                                         + "</NumberReturned>"
                                           "<TotalMatches>"
                                         + std::to_string(children.size())
                                         + "</TotalMatches></u:BrowseResponse>"),
                                "text/xml");
            } else {
                res.status = 500;
                res.set_content(fault(401), "text/xml");
            }
        });
        m_server.start();
    }

    QString description() const { return m_server.url(QStringLiteral("/desc.xml")); }
    // Returns a copy made under the lock, so the test can compare it while the server goes on
    // running.
    std::vector<std::string> browsedPages()
    {
        std::lock_guard lock(m_mutex);
        return browsed;
    }

    // Read by the tests without the mutex, hence atomic.
    std::atomic<int> searches = 0;

private:
    std::mutex m_mutex;
    std::vector<std::string> browsed;
    // Declared last and so destroyed first, while the mutex and the list that its handlers use
    // still exist.
    LoopbackServer m_server;
};

// Songs stay unset after a failure, which keeps a failed search apart from one with an empty
// result.
struct Report
{
    std::optional<QList<SourceSong>> songs;
    QString failure;
    int reports = 0;
};

// Searches once; the report counts every signal, so a second one shows.
Report search(MusicSource &source, const QString &text, const QString &type = "a")
{
    Report report;
    // Ends both connections on return, so that a later search on the same source cannot write to
    // this report.
    QObject context;
    QObject::connect(&source, &MusicSource::found, &context, [&](const QList<SourceSong> &s) {
        report.songs = s;
        ++report.reports;
    });
    QObject::connect(&source, &MusicSource::failed, &context, [&](const QString &why) {
        report.failure = why;
        ++report.reports;
    });
    source.search(text, type);
    // The signal has to come through the event loop, not from within the call.
    EXPECT_EQ(report.reports, 0) << "reported inside search()";
    EXPECT_TRUE(waitUntil([&] { return report.reports > 0; }, 15000));
    // The condition never holds, so this just runs the event loop for 50 ms. A second signal sent
    // shortly after the first would raise the count to 2 and fail the next check.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(report.reports, 1);
    return report;
}

// Gives "title|address" for each song, so one comparison covers both as well as the order. A
// failed search gives an empty list.
QStringList shown(const Report &report)
{
    QStringList lines;
    for (const SourceSong &song : report.songs.value_or(QList<SourceSong>()))
        lines.append(song.title + QLatin1Char('|') + song.address);
    return lines;
}

// The counterpart of search() for the tested signal. If none arrives, the wait records a failure
// and the pair returned is one that no test expects.
std::pair<bool, QString> test(MusicSource &source)
{
    std::optional<std::pair<bool, QString>> result;
    QObject context;
    QObject::connect(&source, &MusicSource::tested, &context, [&](bool ok, const QString &message) {
        result = {ok, message};
    });
    source.test();
    EXPECT_FALSE(result.has_value()) << "reported inside test()";
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 15000));
    return result.value_or(std::pair<bool, QString>{false, "no answer"});
}

// A server without search capabilities is walked container by container:
// every page of a long container, each container once however often it is
// listed, matches by title or artist in any letter case, audio items only.
TEST(DlnaSource, BrowsesAServerThatCannotSearch)
{
    FakeDirectory server;
    // The root lists itself as its third child, so a walk that did not remember its containers
    // would go round for ever.
    server.tree["0"] = {didlContainer("A"), didlContainer("B"), didlContainer("0")};
    server.tree["A"] = {didlItem("Sunny Day", "X", "http://h/1.mp3"),
                        didlItem("Rain", "Y", "http://h/2.mp3"),
                        didlItem("sunNY again", "Z", "http://h/3.mp3")};
    // B repeats container A and the first song of A, neither of which may show up twice. It also
    // holds a song that matches by artist alone, and a video whose title matches but whose class
    // is not audio.
    server.tree["B"] = {didlContainer("A"), didlItem("Song", "The Sunny Band", "http://h/4.mp3"),
                        didlItem("Sunny film", "X", "http://h/5.mp3", "object.item.videoItem"),
                        didlItem("Sunny Day", "X", "http://h/1.mp3")};
    QNetworkAccessManager manager;
    DlnaSource source(&manager, server.description());
    const Report report = search(source, QStringLiteral("SUNNY"));
    EXPECT_EQ(shown(report),
              QStringList({"Sunny Day - X|http://h/1.mp3", "sunNY again - Z|http://h/3.mp3",
                           "Song - The Sunny Band|http://h/4.mp3"}))
        << report.failure.toStdString();
    // At two objects a page, the three children of "0" and of A and the four of B take two
    // requests each. The containers are visited in the order in which they were listed, with no
    // further visit to A or "0".
    EXPECT_EQ(server.browsedPages(),
              (std::vector<std::string>{"0@0", "0@2", "A@0", "A@2", "B@0", "B@2"}));
    EXPECT_EQ(server.searches, 0);
}

// A container whose listing is refused is left out of a walk; a walk that
// finds nothing says why.
TEST(DlnaSource, AWalkSaysWhyItFoundNothing)
{
    FakeDirectory server;
    server.tree["0"] = {didlContainer("bad"), didlContainer("good")};
    server.tree["good"] = {didlItem("Hit", "A", "http://h/1.mp3")};
    // The item inside is well formed apart from needing the declared entity, so the declaration
    // itself is what gets the listing refused.
    server.listings["bad"] =
        "<!DOCTYPE d [<!ENTITY x \"y\">]>" + didl(didlItem("&x;", "A", "http://h/x.mp3"));
    QNetworkAccessManager manager;
    DlnaSource source(&manager, server.description());
    // A hit in another container outweighs the refused one: the search succeeds and does not
    // mention it.
    EXPECT_EQ(shown(search(source, QStringLiteral("Hit"))), QStringList{"Hit - A|http://h/1.mp3"});
    // With no hit at all, the reason for the refused container is reported in place of an empty
    // list.
    const Report nothing = search(source, QStringLiteral("Miss"));
    EXPECT_FALSE(nothing.songs.has_value());
    EXPECT_EQ(nothing.failure, SafeXml::declarationRefused());
}

// A walk ends at its limit of requests, with what it found so far.
TEST(DlnaSource, BrowseIsBounded)
{
    FakeDirectory server;
    // Builds a chain: "0" holds c1, c1 holds c2, and so on, with one matching song at every step.
    // The two children fit on one page, so each request yields exactly one hit. The chain has to
    // be longer than MaxBrowseRequests for the limit to take effect.
    for (int i = 0; i < 200; ++i) {
        const std::string id = i == 0 ? "0" : "c" + std::to_string(i);
        server.tree[id] = {
            didlContainer("c" + std::to_string(i + 1)),
            didlItem("hit " + std::to_string(i), "A", "http://h/" + std::to_string(i) + ".mp3")};
    }
    QNetworkAccessManager manager;
    DlnaSource source(&manager, server.description());
    const Report report = search(source, QStringLiteral("hit"));
    ASSERT_TRUE(report.songs.has_value());
    // One request for each container makes the number of requests and the number of songs equal to
    // the limit.
    EXPECT_EQ(int(server.browsedPages().size()), DlnaSource::MaxBrowseRequests);
    EXPECT_EQ(int(report.songs->size()), DlnaSource::MaxBrowseRequests);
}

// Covers both ways a server with search capabilities is used: its Search answer is taken without
// any browsing, and a refused Search leads to a walk.
TEST(DlnaSource, SearchesWhereTheServerCan)
{
    FakeDirectory server;
    server.caps = "dc:title,upnp:artist,upnp:class";
    // The title is escaped twice on the wire, once in the listing and once as part of Result, and
    // has to come out as "T & U" after both are undone.
    server.searchAnswer = envelope("<u:SearchResponse><Result>"
                                   + escaped(didl(didlItem("T &amp; U", "A", "/rel/t.mp3")))
                                   + "</Result></u:SearchResponse>");
    // This song is reachable by browsing alone, so its address in a result shows that a walk took
    // place.
    server.tree["0"] = {didlItem("T", "A", "http://h/never.mp3")};
    QNetworkAccessManager manager;
    DlnaSource source(&manager, server.description());
    const Report report = search(source, QStringLiteral("T"));
    // A relative res is resolved against the server's own address.
    EXPECT_EQ(shown(report),
              QStringList{"T & U - A|" + server.description().replace("/desc.xml", "/rel/t.mp3")});
    EXPECT_EQ(server.searches, 1);
    EXPECT_TRUE(server.browsedPages().empty());

    // A server that refuses the criteria is walked instead.
    server.searchAnswer.clear();
    const Report walked = search(source, QStringLiteral("T"));
    EXPECT_EQ(shown(walked), QStringList{"T - A|http://h/never.mp3"});
    // The count rose from 1 to 2, so the Search was tried again before the source fell back to the
    // walk.
    EXPECT_EQ(server.searches, 2);
}

// Serves unacceptable answers to a Search, one at a time, and expects a failure with the matching
// message and no songs.
TEST(DlnaSource, RefusesHostileAnswers)
{
    // An ordinary matching item, so in the two DOCTYPE cases nothing but the declaration can be
    // the cause of the refusal.
    const std::string item = didlItem("T", "A", "http://h/t.mp3");
    const struct
    {
        const char *name;
        std::string answer;
        QString failure;
    } cases[] = {
        {"a DOCTYPE around the SOAP answer",
         "<!DOCTYPE s [<!ENTITY a \"b\">]>"
             + envelope("<u:SearchResponse><Result>" + escaped(didl(item))
                        + "</Result></u:SearchResponse>"),
         SafeXml::declarationRefused()},
        {"a DOCTYPE in the escaped listing",
         envelope("<u:SearchResponse><Result>"
                  + escaped("<!DOCTYPE d [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + didl(item))
                  + "</Result></u:SearchResponse>"),
         SafeXml::declarationRefused()},
        {"a listing that is no listing",
         envelope("<u:SearchResponse><Result>&lt;html&gt;</Result></u:SearchResponse>"),
         SafeXml::unreadable()},
        {"an answer over the size cap",
         envelope("<u:SearchResponse><Result>" + std::string(5 * 1024 * 1024, 'x')
                  + "</Result></u:SearchResponse>"),
         QStringLiteral("回答太大")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new server and source for each case keep one case from affecting the next.
        FakeDirectory server;
        // The asterisk says that every property can be searched, so the source sends a Search and
        // receives the prepared answer.
        server.caps = "*";
        server.searchAnswer = c.answer;
        QNetworkAccessManager manager;
        DlnaSource source(&manager, server.description());
        const Report report = search(source, QStringLiteral("T"));
        EXPECT_FALSE(report.songs.has_value());
        EXPECT_EQ(report.failure, c.failure);
    }
}

// Pairs each kind of bad address or server with the message that the user gets, after checking
// that a good server is accepted by its friendly name.
TEST(DlnaSource, TestSaysWhyNot)
{
    FakeDirectory good;
    QNetworkAccessManager manager;
    {
        DlnaSource source(&manager, good.description());
        EXPECT_EQ(test(source), std::make_pair(true, QStringLiteral("可用：Fake NAS")));
    }

    // Listening on port 0 obtains a free port; closing the socket again leaves an address where a
    // connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString nobody = QStringLiteral("http://127.0.0.1:%1/desc.xml").arg(closed.serverPort());
    closed.close();

    LoopbackServer odd;
    // A valid description whose one service is not a ContentDirectory.
    odd.server().Get("/nocd.xml", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(descriptionXml("<service><serviceType>urn:schemas-upnp-org:service:"
                                       "ConnectionManager:1</serviceType><controlURL>/cm"
                                       "</controlURL></service>"),
                        "text/xml");
    });
    // A bare DOCTYPE without any entity is enough to be refused.
    odd.server().Get("/doctype.xml", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("<!DOCTYPE root>" + descriptionXml(kDirectoryService), "text/xml");
    });
    // The description is good here, so the failure comes one step later, when the control address
    // answers with a login page instead of SOAP.
    odd.server().Get("/badctl.xml", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(descriptionXml(kDirectoryService), "text/xml");
    });
    odd.server().Post("/ctl", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("<html>Login</html>", "text/html");
    });
    odd.server().Get("/file.xml", [](const httplib::Request &, httplib::Response &res) {
        res.set_redirect("file:///etc/passwd");
    });
    odd.start();

    FaultServer missing(FaultServer::Fault::NotFound, {}, "text/html");
    FaultServer page(FaultServer::Fault::Plain, "<html><body>Router</body></html>", "text/html");
    FaultServer huge(FaultServer::Fault::Huge, "<root>", "text/xml");
    huge.setHugeBytes(8 * 1024 * 1024);
    // This server never answers, so the source's own time limit has to run out within the 15
    // seconds that the helpers wait.
    FaultServer hanging(FaultServer::Fault::HangBeforeHeaders, {}, "text/xml");

    const struct
    {
        QString address;
        QString message;
    } cases[] = {
        {nobody, QStringLiteral("无法连接")},
        {missing.url("/desc.xml"), QStringLiteral("不是 DLNA 服务器")},
        {page.url("/desc.xml"), QStringLiteral("不是 DLNA 服务器")},
        {odd.url("/nocd.xml"), QStringLiteral("没有 ContentDirectory 服务")},
        {odd.url("/doctype.xml"), SafeXml::declarationRefused()},
        {odd.url("/badctl.xml"), SafeXml::unreadable()},
        // The redirect to a local file is not followed.
        {odd.url("/file.xml"), QStringLiteral("不是 DLNA 服务器")},
        {huge.url("/desc.xml"), QStringLiteral("回答太大")},
        {hanging.url("/desc.xml"), QStringLiteral("连接超时")},
        {QStringLiteral("file:///etc/passwd"), QStringLiteral("地址无效")},
        {QStringLiteral("not an address"), QStringLiteral("地址无效")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        DlnaSource source(&manager, c.address);
        // The source is used for the test first and then for a search, so the search also shows
        // that the earlier failure left it able to report again.
        EXPECT_EQ(test(source), std::make_pair(false, c.message));
        // A search says the same.
        EXPECT_EQ(search(source, QStringLiteral("x")).failure, c.message);
    }
}

// cancel() and a newer search drop the search before without a report.
TEST(DlnaSource, CancelAndReplace)
{
    FakeDirectory server;
    server.tree["0"] = {didlItem("One", "A", "http://h/1.mp3"),
                        didlItem("Two", "A", "http://h/2.mp3")};
    QNetworkAccessManager manager;
    DlnaSource source(&manager, server.description());
    int reports = 0;
    QList<SourceSong> last;
    QObject::connect(&source, &MusicSource::found, [&](const QList<SourceSong> &songs) {
        ++reports;
        last = songs;
    });
    QObject::connect(&source, &MusicSource::failed, [&] { ++reports; });
    source.search(QStringLiteral("One"), QStringLiteral("a"));
    // Cancelled before the event loop has run, so no answer can have been handled yet.
    source.cancel();
    // Gives a search that was not really dropped 300 ms in which to report.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(reports, 0);

    source.search(QStringLiteral("One"), QStringLiteral("a"));
    // The first search is still pending at this point. If it were not dropped, there would be two
    // reports, or a result with "One - A".
    source.search(QStringLiteral("Two"), QStringLiteral("a"));
    ASSERT_TRUE(waitUntil([&] { return reports > 0; }));
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(reports, 1);
    // Guards the call to first() below, which needs a list that is not empty.
    ASSERT_EQ(last.size(), 1);
    EXPECT_EQ(last.first().title, QStringLiteral("Two - A"));
}

} // namespace
