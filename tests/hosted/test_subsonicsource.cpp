#include "core/text.h"
#include "hosted/subsonicsource.h"
#include "search/candidatelist.h"
#include "search/sourcerequest.h"
#include "support/loopbackserver.h"
#include "support/selfsignedserver.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <mutex>

namespace {

std::string envelope(const std::string &version, const std::string &inner)
{
    return R"({"subsonic-response":{"status":"ok","version":")" + version + "\"" + inner + "}}";
}

std::string failure(int code, const std::string &version = "1.16.1")
{
    return R"({"subsonic-response":{"status":"failed","version":")" + version
        + R"(","error":{"code":)" + std::to_string(code) + R"(,"message":"no"}}})";
}

std::string songs(const std::string &list)
{
    return R"(,"searchResult3":{"song":)" + list + "}";
}

// A Subsonic server on the loopback whose answers a case gives; it keeps the
// query of every authenticated call.
struct FakeSubsonic
{
    LoopbackServer http;
    std::string version = "1.16.1";
    std::function<std::string(const httplib::Request &)> search;
    std::string contentType = "application/json";
    std::mutex mutex;
    std::vector<httplib::Params> calls;

    FakeSubsonic()
    {
        http.server().Get("/rest/ping.view", [this](const httplib::Request &request,
                                                    httplib::Response &response) {
            if (!request.has_param("u"))
                response.set_content(failure(10, version), "application/json");
            else
                response.set_content(envelope(version, ""), "application/json");
        });
        http.server().Get("/rest/search3.view", [this](const httplib::Request &request,
                                                       httplib::Response &response) {
            {
                const std::lock_guard lock(mutex);
                calls.push_back(request.params);
            }
            response.set_content(search(request), contentType);
        });
        http.start();
    }
};

// What the candidate window shows after one request to the source: the
// titles of the candidates, or the one line about the source.
struct Shown
{
    QStringList titles;
    QStringList addresses;
    QString status;
};

Shown requestThroughList(SubsonicSource &source, const QString &type = QStringLiteral("mp3"))
{
    CandidateList list;
    SourceRequest request(list);
    request.setSources({{QStringLiteral("家"), &source}});
    bool done = false;
    QObject::connect(&request, &SourceRequest::finished, [&] { done = true; });
    request.start(QStringLiteral("歌 & C++"), type);
    request.siteDone();
    EXPECT_TRUE(waitUntil([&] { return done; }, 8000));
    Shown shown;
    for (int r = 1; r < list.rows(); ++r) {
        if (list.isSourceLine(r)) {
            shown.status = list.status(r);
        } else if (!list.address(r).isEmpty()) {
            shown.titles << list.title(r);
            shown.addresses << list.address(r);
        }
    }
    return shown;
}

} // namespace

// A table of answers, each with what the candidate window shows: the errors
// the API names, a wrong version, HTML where JSON belongs, an answer past the
// size bound, and songs with and without a suffix.
TEST(SubsonicSource, AnswersAndWhatTheCandidateWindowShows)
{
    const std::string mp3 = R"({"id":"1","title":"一","artist":"甲","suffix":"mp3"})";
    const std::string flac = R"({"id":"2","title":"二","suffix":"flac"})";
    const std::string byPath = R"({"id":"3","title":"三","path":"a/b/three.MP3"})";
    const std::string byType = R"({"id":"4","title":"四","contentType":"audio/mpeg"})";
    const std::string neither = R"({"id":"5","title":"五"})";
    const std::string folder = R"({"id":"6","title":"六","isDir":true,"suffix":"mp3"})";
    const struct Case
    {
        const char *name;
        std::string version;
        std::string body;
        std::string contentType;
        QStringList titles;
        QString status;
    } cases[] = {
        {"songs of the type", "1.16.1", envelope("1.16.1", songs("[" + mp3 + "," + flac + "]")),
         "application/json", {"一 - 甲"}, {}},
        {"no suffix: path, content type, neither", "1.16.1",
         envelope("1.16.1",
                  songs("[" + byPath + "," + byType + "," + neither + "," + folder + "]")),
         "application/json", {"三", "四"}, {}},
        {"one song as an object", "1.16.1", envelope("1.16.1", songs(mp3)), "application/json",
         {"一 - 甲"}, {}},
        {"nothing found", "1.16.1", envelope("1.16.1", R"(,"searchResult3":{})"),
         "application/json", {}, {}},
        {"error 10", "1.16.1", failure(10), "application/json", {}, "服务器说缺少参数（错误 10）"},
        {"error 40", "1.16.1", failure(40), "application/json", {}, "用户名或密码错误"},
        {"error 50", "1.16.1", failure(50), "application/json", {}, "没有权限（错误 50）"},
        {"error 70", "1.16.1", failure(70), "application/json", {}, "没有找到（错误 70）"},
        {"server too old", "1.16.1", failure(30), "application/json", {},
         "服务器版本过旧，不兼容（错误 30）"},
        {"no version", "1.16.1", R"({"subsonic-response":{"status":"ok"}})", "application/json",
         {}, "不是 Subsonic 服务器"},
        {"wrong version text", "1.16.1",
         R"({"subsonic-response":{"status":"ok","version":"latest"}})", "application/json", {},
         "不是 Subsonic 服务器"},
        {"HTML in place of JSON", "1.16.1", "<html><body>Welcome</body></html>", "text/html", {},
         "不是 Subsonic 服务器"},
        {"10 MB answer", "1.16.1",
         envelope("1.16.1", songs("[" + mp3 + "]") + std::string(10 * 1024 * 1024, ' ')),
         "application/json", {}, "回答过大"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSubsonic server;
        server.version = c.version;
        server.search = [&](const httplib::Request &) { return c.body; };
        server.contentType = c.contentType;
        SubsonicSource source(server.http.url(QString()), QStringLiteral("alice"));
        source.setPassword(QStringLiteral("s3cret"));
        const Shown shown = requestThroughList(source);
        EXPECT_EQ(shown.titles, c.titles);
        EXPECT_EQ(shown.status, c.status);
        for (const QString &address : shown.addresses) {
            EXPECT_TRUE(address.startsWith(server.http.url("/rest/stream.view?id=")));
            EXPECT_FALSE(address.contains("&t=") || address.contains("&p="))
                << address.toStdString();
        }
    }
}

// From API 1.13 on the salted token authenticates, a new salt each time, and
// the request text travels whole; a server that refuses tokens for the user
// (41) gets the hex-encoded password; an older server gets that at once. The
// stream address is made afresh from the remembered form.
TEST(SubsonicSource, TokenOrHexPasswordByTheServersVersion)
{
    FakeSubsonic server;
    server.search = [](const httplib::Request &request) {
        if (request.has_param("t") && request.get_param_value("u") == "bob")
            return failure(41);
        return envelope("1.16.1", songs(R"([{"id":"a b","title":"t","suffix":"mp3"}])"));
    };
    SubsonicSource source(server.http.url("/"), QStringLiteral("alice"));
    source.setPassword(QStringLiteral("pw"));
    ASSERT_EQ(requestThroughList(source).titles, QStringList{"t"});
    ASSERT_EQ(server.calls.size(), 1u);
    const httplib::Params &call = server.calls[0];
    const std::string salt = call.find("s")->second;
    EXPECT_GE(salt.size(), 6u);
    EXPECT_EQ(call.find("t")->second,
              QCryptographicHash::hash("pw" + QByteArray::fromStdString(salt),
                                       QCryptographicHash::Md5).toHex().toStdString());
    EXPECT_EQ(call.count("p"), 0u);
    EXPECT_EQ(call.find("query")->second, "歌 & C++");
    EXPECT_EQ(call.find("f")->second, "json");

    const QString remembered = source.rememberedAddress(QStringLiteral("a b"));
    EXPECT_EQ(remembered, server.http.url("/rest/stream.view?id=a%20b"));
    const QUrlQuery first(QUrl(source.streamAddress(remembered)));
    const QUrlQuery second(QUrl(source.streamAddress(remembered)));
    EXPECT_EQ(first.queryItemValue("id"), QStringLiteral("a b"));
    EXPECT_NE(first.queryItemValue("s"), second.queryItemValue("s"));
    // What the status line shows as the type holds no credential.
    EXPECT_EQ(Text::fileExtension(source.streamAddress(remembered)), QStringLiteral(".1"));
    EXPECT_TRUE(source.streamAddress(QStringLiteral("http://elsewhere/rest/stream.view?id=1"))
                    .isEmpty());

    SubsonicSource ldap(server.http.url(QString()), QStringLiteral("bob"));
    ldap.setPassword(QStringLiteral("pw"));
    server.calls.clear();
    EXPECT_EQ(requestThroughList(ldap).titles, QStringList{"t"});
    ASSERT_EQ(server.calls.size(), 2u);
    EXPECT_EQ(server.calls[1].find("p")->second, "enc:7077");
    EXPECT_TRUE(ldap.streamAddress(remembered).contains("p=enc:7077"));

    FakeSubsonic old;
    old.version = "1.10.2";
    old.search = [](const httplib::Request &) {
        return envelope("1.10.2", songs(R"([{"id":"1","title":"t","suffix":"mp3"}])"));
    };
    SubsonicSource oldSource(old.http.url(QString()), QStringLiteral("alice"));
    oldSource.setPassword(QStringLiteral("pw"));
    EXPECT_EQ(requestThroughList(oldSource).titles, QStringList{"t"});
    ASSERT_EQ(old.calls.size(), 1u);
    EXPECT_EQ(old.calls[0].find("p")->second, "enc:7077");
    EXPECT_EQ(old.calls[0].count("t"), 0u);
    EXPECT_EQ(old.calls[0].find("v")->second, "1.10.2");
}

// A server that is not there, and an address of a scheme that may not be
// fetched, each end in one failure; the test says what it found.
TEST(SubsonicSource, TestAndUnreachableServers)
{
    FakeSubsonic server;
    SubsonicSource source(server.http.url(QString()), QStringLiteral("alice"));
    source.setPassword(QStringLiteral("pw"));
    std::optional<std::pair<bool, QString>> result;
    QObject::connect(&source, &MusicSource::tested,
                     [&](bool ok, const QString &message) { result = {ok, message}; });
    source.test();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->first);
    EXPECT_EQ(result->second, QStringLiteral("可用：Subsonic API 1.16.1"));

    LoopbackServer closed;
    const int port = closed.start();
    closed.server().stop();
    SubsonicSource gone(QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("a"));
    EXPECT_EQ(requestThroughList(gone).status, QStringLiteral("无法连接"));
    SubsonicSource local(QStringLiteral("file:///etc"), QStringLiteral("a"));
    EXPECT_EQ(requestThroughList(local).status, QStringLiteral("地址无效"));
}

namespace {

std::pair<bool, QString> testOnce(SubsonicSource &source)
{
    std::optional<std::pair<bool, QString>> result;
    const QMetaObject::Connection connection = QObject::connect(
        &source, &MusicSource::tested, [&](bool ok, const QString &text) { result = {ok, text}; });
    source.test();
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    QObject::disconnect(connection);
    return result.value_or(std::pair<bool, QString>{false, "no answer"});
}

} // namespace

// A self-signed https server is refused with a clear message and its
// fingerprint offered; once that fingerprint is accepted for the source it
// answers, and another accepted fingerprint does not let it through.
TEST(SubsonicSource, SelfSignedServerOnlyWithItsAcceptedFingerprint)
{
    SelfSignedServer https;
    ASSERT_TRUE(https.start());
    SubsonicSource source(https.base(), QStringLiteral("alice"));
    source.setPassword(QStringLiteral("pw"));
    EXPECT_EQ(testOnce(source), (std::pair<bool, QString>{false, "证书不受信任"}));
    const QString fingerprint = https.fingerprint();
    EXPECT_EQ(source.refusedFingerprint(), fingerprint);

    source.setAcceptedFingerprint(QString(64, QLatin1Char('a')));
    EXPECT_FALSE(testOnce(source).first);
    // Accepted as the dialog shows it: upper case, in pairs with colons.
    QString shown;
    for (int i = 0; i < fingerprint.size(); i += 2)
        shown += (i ? ":" : "") + fingerprint.mid(i, 2).toUpper();
    source.setAcceptedFingerprint(shown);
    EXPECT_EQ(testOnce(source), (std::pair<bool, QString>{true, "可用：Subsonic API 1.16.1"}));
    EXPECT_TRUE(source.refusedFingerprint().isEmpty());
}

// A remembered song played before any search: the hex form until the version
// is known, the token form once the background ping has learnt it.
TEST(SubsonicSource, LearnsTheVersionBeforeTheFirstSearch)
{
    FakeSubsonic server;
    SubsonicSource source(server.http.url(QString()), QStringLiteral("alice"));
    source.setPassword(QStringLiteral("pw"));
    const QString remembered = source.rememberedAddress(QStringLiteral("9"));
    EXPECT_TRUE(source.streamAddress(remembered).contains("&p=enc:7077"));
    source.learnVersion();
    ASSERT_TRUE(waitUntil([&] { return !source.apiVersion().isEmpty(); }));
    EXPECT_EQ(source.apiVersion(), QStringLiteral("1.16.1"));
    const QString address = source.streamAddress(remembered);
    EXPECT_TRUE(address.contains("&t=") && address.contains("&s=")) << address.toStdString();
    EXPECT_FALSE(address.contains("p=enc:"));
}

// A real server that takes the connection and never answers: at the request's
// own limit it is left out with one line and its transfer dropped, and the
// source after it, which answered at once, is in the list by then.
TEST(SubsonicSource, AHangingServerIsLeftAtTheLimit)
{
    QTcpServer hanging;
    ASSERT_TRUE(hanging.listen(QHostAddress::LocalHost));
    SubsonicSource slow(QStringLiteral("http://127.0.0.1:%1").arg(hanging.serverPort()),
                        QStringLiteral("alice"));
    FakeSubsonic server;
    server.search = [](const httplib::Request &) {
        return envelope("1.16.1", songs(R"([{"id":"1","title":"quick","suffix":"mp3"}])"));
    };
    SubsonicSource quick(server.http.url(QString()), QStringLiteral("alice"));
    CandidateList list;
    SourceRequest request(list);
    request.setSources({{QStringLiteral("慢"), &slow}, {QStringLiteral("快"), &quick}});
    int reports = 0;
    QObject::connect(&slow, &MusicSource::failed, [&] { ++reports; });
    QObject::connect(&slow, &MusicSource::found, [&] { ++reports; });
    bool done = false;
    QObject::connect(&request, &SourceRequest::finished, [&] { done = true; });
    request.start(QStringLiteral("x"), QStringLiteral("mp3"));
    request.siteDone();
    // The quick source's row waits for the one before it, which never answers.
    waitUntil([] { return false; }, 1000);
    EXPECT_EQ(list.title(1), QString());
    ASSERT_TRUE(waitUntil([&] { return done; }, SourceRequest::LimitMs + 3000));
    EXPECT_EQ(list.title(1), QStringLiteral("quick"));
    EXPECT_EQ(list.source(2), QStringLiteral("慢"));
    EXPECT_EQ(list.status(2), SourceRequest::timeoutText());
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(reports, 0); // the cancelled search reports nothing
}
