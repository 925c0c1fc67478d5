// The real tunvale-site binary on the demo library, fetched over the loopback.

#include "resultshape.h"

#include "core/text.h"
#include "support/loopbackserver.h"

#include <httplib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

#include "search/resultparser.h"

namespace ResultParser {
void PrintTo(const Candidate &c, std::ostream *os)
{
    *os << '{' << Text::fromGbk(c.title).toStdString() << ", " << c.address.toStdString() << '}';
}
} // namespace ResultParser

namespace {

const char kSearch[] = "/m?f=ms&tn=baidump3&ct=134217728&lf=&rn=&word=";
const char kLyric[] = "/m?rn=10&tn=baidump3lyric&ct=150994944&word=";

QByteArray percent(const QByteArray &bytes)
{
    return bytes.toPercentEncoding();
}

// The site binary on a free port, with its standard error collected.
class SiteProcess
{
public:
    ~SiteProcess() { stop(); }

    // SIGTERM, then SIGKILL when the site has not ended within 5 s.
    void stop()
    {
        if (running()) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    // Starts the site on 127.0.0.1:port (0: a free port) and waits until it
    // listens; false when it ended or did not listen within 10 s.
    bool start(const QString &library, const QStringList &options = {}, int port = 0)
    {
        m_process.start(QStringLiteral(TUNVALE_SITE_BINARY),
                        QStringList{"--library", library, "--listen",
                                    QStringLiteral("127.0.0.1:%1").arg(port)}
                            + options);
        if (!m_process.waitForStarted(5000))
            return false;
        static const QRegularExpression listening("listening on http://127\\.0\\.0\\.1:(\\d+)/");
        waitUntil([this] { return listening.match(log()).hasMatch() || !running(); }, 10000);
        m_port = listening.match(log()).captured(1).toInt();
        return m_port > 0;
    }

    bool running() const { return m_process.state() != QProcess::NotRunning; }

    // The exit code once the site has ended by itself within the time, else -1.
    int exitCode(int milliseconds)
    {
        if (running() && !m_process.waitForFinished(milliseconds))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    int port() const { return m_port; }

    QString log()
    {
        m_log += m_process.readAllStandardError();
        return QString::fromUtf8(m_log);
    }

    // Waits until the log holds text (the server logs after it replied).
    bool logged(const QString &text)
    {
        return waitUntil([&] { return log().contains(text); }, 5000);
    }

private:
    QProcess m_process;
    QByteArray m_log;
    int m_port = 0;
};

struct Raw
{
    QByteArray statusLine;
    QByteArray body;
};

// Sends request bytes exactly as given and reads one reply (up to its
// Content-Length, or to the end of the connection).
Raw rawRequest(int port, const QByteArray &requestLine)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(requestLine + "\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    static const QRegularExpression lengthHeader("\r\nContent-Length: (\\d+)\r\n",
                                                 QRegularExpression::CaseInsensitiveOption);
    QByteArray reply;
    auto complete = [&reply] {
        const qsizetype headEnd = reply.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        const auto m = lengthHeader.match(QString::fromLatin1(reply.left(headEnd + 2)));
        return m.hasMatch() && reply.size() - headEnd - 4 >= m.captured(1).toLongLong();
    };
    while (!complete() && socket.state() == QAbstractSocket::ConnectedState
           && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    reply += socket.readAll();
    const qsizetype headEnd = reply.indexOf("\r\n\r\n");
    return Raw{reply.left(reply.indexOf("\r\n")),
               headEnd < 0 ? QByteArray() : reply.mid(headEnd + 4)};
}

} // namespace

class SiteServerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // One demo library in the build folder serves every run (the script does
        // nothing when it is there); the lock keeps parallel runs from making it
        // at the same time. The tests only read it.
        s_library = QDir::cleanPath(QStringLiteral(TUNVALE_PROGRAM_DIR "/../site-test-library"));
        QLockFile lock(s_library + QStringLiteral(".lock"));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(120000))
            return;
        QProcess script;
        script.start(QStringLiteral("bash"),
                     {QStringLiteral(TUNVALE_SOURCE_DIR "/scripts/make-demo-library.sh"),
                      s_library});
        script.waitForFinished(120000);
        lock.unlock();
        s_site = std::make_unique<SiteProcess>();
        s_started = script.exitCode() == 0 && s_site->start(s_library);
    }

    static void TearDownTestSuite()
    {
        s_site.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_started) << "the demo library or the site did not start";
        m_client = std::make_unique<httplib::Client>("127.0.0.1", s_site->port());
        m_client->set_url_encode(false);
    }

    httplib::Result get(const QByteArray &target, const httplib::Headers &headers = {})
    {
        return m_client->Get(target.toStdString(), headers);
    }

    QByteArray file(const char *name) const
    {
        QFile f(s_library + QLatin1Char('/') + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static QString s_library;
    static std::unique_ptr<SiteProcess> s_site;
    static bool s_started;
    std::unique_ptr<httplib::Client> m_client;
};

QString SiteServerTest::s_library;
std::unique_ptr<SiteProcess> SiteServerTest::s_site;
bool SiteServerTest::s_started = false;

TEST_F(SiteServerTest, SearchFindsTitlesAndSingersInEveryEncoding)
{
    const QString host = QStringLiteral("http://127.0.0.1:%1/media/").arg(s_site->port());
    const struct { QByteArray word; QStringList media; } cases[] = {
        {percent(Text::toGbk(QStringLiteral("晨光小调"))), {"1.mp3"}},
        {percent(QStringLiteral("晨光小调").toUtf8()), {"1.mp3"}},
        {percent(Text::toGbk(QStringLiteral("星空"))), {"5.wma"}},
        {"blue+lanterns", {"3.mp3"}},
        {"BLUE%20Lanterns", {"3.mp3"}},
        {"rock%20%26%20roll", {"4.wma"}},
        {"Mira%20Stone", {"3.mp3", "6.wma"}},
        {"nothing", {}},
        {"", {}},
    };
    for (const auto &c : cases) {
        const auto res = get(kSearch + c.word + "&lm=-1");
        ASSERT_TRUE(res) << c.word.constData();
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=GBK");
        const ResultShape shape = resultShape(QByteArray::fromStdString(res->body));
        EXPECT_TRUE(shape.hasMarkers) << c.word.constData();
        QStringList media;
        for (const QByteArray &address : shape.addresses) {
            EXPECT_TRUE(address.startsWith(host.toLatin1())) << address.constData();
            media << QString::fromLatin1(address.mid(host.size()));
        }
        EXPECT_EQ(media, c.media) << c.word.constData();
        if (shape.addresses.size() > 1) {
            EXPECT_GE(shape.smallestGap, 800);
        }
    }
    // The chart links search on their own path.
    const auto chartLink = get("/zsmp3?word=" + Text::toGbk(QStringLiteral("海边的风")));
    ASSERT_TRUE(chartLink);
    EXPECT_EQ(resultShape(QByteArray::fromStdString(chartLink->body)).addresses.size(), 1);
}

TEST_F(SiteServerTest, MediaWithByteRanges)
{
    const QByteArray mp3 = file("01-chenguang.mp3");
    ASSERT_GT(mp3.size(), 1000);
    const auto whole = get("/media/1.mp3");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Content-Type"), "audio/mpeg");
    EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
    EXPECT_EQ(QByteArray::fromStdString(whole->body), mp3);

    const auto tail = get("/media/1.mp3", {{"Range", "bytes=100-"}});
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->status, 206);
    EXPECT_EQ(QByteArray::fromStdString(tail->body), mp3.mid(100));
    EXPECT_EQ(tail->get_header_value("Content-Range"),
              QStringLiteral("bytes 100-%1/%2").arg(mp3.size() - 1).arg(mp3.size()).toStdString());

    const QByteArray wma = file("05-xingkong.wma");
    const auto middle = get("/media/5.wma", {{"Range", "bytes=1000-1099"}});
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->status, 206);
    EXPECT_EQ(middle->get_header_value("Content-Type"), "audio/x-ms-wma");
    EXPECT_EQ(QByteArray::fromStdString(middle->body), wma.mid(1000, 100));

    const auto beyond = get("/media/5.wma", {{"Range", "bytes=99999999-"}});
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->status, 416);
    EXPECT_EQ(beyond->get_header_value("Content-Range"),
              QStringLiteral("bytes */%1").arg(wma.size()).toStdString());
}

// Nothing but an indexed song by its id ever reaches a file.
TEST_F(SiteServerTest, BadTargetsGet404Or400AndNoFile)
{
    const QByteArray charts = file("charts.txt");
    const QByteArray mp3Head = file("01-chenguang.mp3").left(64);
    const QByteArray targets[] = {
        "/media/../01-chenguang.mp3", "/media/..%2F01-chenguang.mp3", "/media%2F1.mp3",
        "/..%2f..%2fetc%2fpasswd",    "/%2e%2e/%2e%2e/etc/passwd",    "/charts.txt",
        "/01-chenguang.mp3",          "/media/1.wma",                 "/media/1.mp3%00.txt",
        QByteArray("/media/1.mp3\0x", 14), "/a%zz",                   "/media/-1.mp3",
        "/m?word=%FF%FF%FF",
    };
    for (const QByteArray &target : targets) {
        const Raw reply = rawRequest(s_site->port(), "GET " + target + " HTTP/1.1");
        const bool refused = reply.statusLine.startsWith("HTTP/1.1 404")
            || reply.statusLine.startsWith("HTTP/1.1 400");
        EXPECT_TRUE(refused) << target.constData() << ": " << reply.statusLine.constData();
        EXPECT_FALSE(reply.body.contains(mp3Head)) << target.constData();
        EXPECT_FALSE(!charts.isEmpty() && reply.body.contains(charts)) << target.constData();
    }
}

TEST_F(SiteServerTest, LyricPagesHoldBlocksFromUtf8AndGbkFiles)
{
    const auto lrc = get(kLyric + percent(Text::toGbk(QStringLiteral("晨光"))) + "&lm=-1");
    ASSERT_TRUE(lrc);
    EXPECT_EQ(lrc->get_header_value("Content-Type"), "text/html; charset=GBK");
    EXPECT_TRUE(Text::fromGbk(QByteArray::fromStdString(lrc->body))
                    .contains(QStringLiteral("<P><FONT size=+1>晨光小调</FONT> - 林晓雨<BR>"
                                             "[ti:晨光小调]<BR>[ar:林晓雨]<BR>[al:山谷回声]<BR>"
                                             "[00:00.50]晨光照在山谷里<BR>[00:02.00]小河唱着歌<BR>"
                                             "[00:03.50]我们一起去远方<BR></P>")));
    const auto txt = get(kLyric + QByteArray("lanterns&lm=-1"));
    ASSERT_TRUE(txt);
    const QString text = Text::fromGbk(QByteArray::fromStdString(txt->body));
    EXPECT_TRUE(text.contains(QStringLiteral("Night ferry 夜航船 carries us home<BR></P>")));
    const auto none = get(kLyric + QByteArray("quiet&lm=-1")); // a song without lyrics
    ASSERT_TRUE(none);
    EXPECT_EQ(none->body.find("<FONT size=+1>"), std::string::npos);
}

TEST_F(SiteServerTest, ChartAndSingerPages)
{
    const struct { const char *path; int links; } charts[] = {
        {"/topsongs.php", 4},          {"/fenlei.php?fenlei=huaijiu", 4},
        {"/fenlei.php?fenlei=minge", 1}, {"/fenlei.php?fenlei=xiaoyuan", 2},
        {"/fenlei.php?fenlei=yaogun", 2}, {"/fenlei.php?fenlei=yingshi", 4},
    };
    for (const auto &c : charts) {
        const auto res = get(c.path);
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, 200) << c.path;
        const QString page = Text::fromGbk(QByteArray::fromStdString(res->body));
        EXPECT_EQ(page.count(QStringLiteral("zsmp3?word=")), c.links) << c.path;
    }
    const QString huaijiu =
        Text::fromGbk(QByteArray::fromStdString(get("/fenlei.php?fenlei=huaijiu")->body));
    EXPECT_TRUE(huaijiu.contains(QStringLiteral("zsmp3?word=海边的风\">海边的风</a> - "
                                                "<a href=\"/zsmp3?word=陈远航\">")));

    const QString index =
        Text::fromGbk(QByteArray::fromStdString(get("/pigmp3/pigmp3index.php")->body));
    for (const char *category : {"pigcmale", "pigcfemale", "pigcband", "pigjkmale",
                                 "pigjkfemale", "pigjkband", "pigwest"}) {
        const QByteArray path = QByteArray("/pigmp3/") + category + ".php";
        EXPECT_TRUE(index.contains(QString::fromLatin1(path))) << category;
        const auto res = get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200) << category;
    }
    const QString west = Text::fromGbk(QByteArray::fromStdString(get("/pigmp3/pigwest.php")->body));
    const QRegularExpression singerLink("/pigmp3/singer\\.php\\?id=(\\d+)\">Mira Stone<");
    const QRegularExpressionMatch m = singerLink.match(west);
    ASSERT_TRUE(m.hasMatch());
    const QString singer = Text::fromGbk(QByteArray::fromStdString(
        get("/pigmp3/singer.php?id=" + m.captured(1).toLatin1())->body));
    EXPECT_TRUE(singer.contains(QStringLiteral("/media/3.mp3")));
    EXPECT_TRUE(singer.contains(QStringLiteral("/media/6.wma")));
    EXPECT_TRUE(singer.contains(QStringLiteral("Night Ferry")));

    for (const char *path : {"/", "/guestbook"}) {
        const auto res = get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_TRUE(Text::fromGbk(QByteArray::fromStdString(res->body)).contains("Tunvale"));
    }
}

TEST_F(SiteServerTest, EachRequestIsLoggedWithItsStatus)
{
    const QByteArray search = kSearch + QByteArray("quiet&lm=-1");
    ASSERT_TRUE(get(search));
    ASSERT_TRUE(get("/media/6.wma", {{"Range", "bytes=5-"}}));
    ASSERT_TRUE(get("/no/such/page"));
    EXPECT_TRUE(s_site->logged(QStringLiteral("GET ") + QString::fromLatin1(search) + " 200\n"));
    EXPECT_TRUE(s_site->logged(QStringLiteral("GET /media/6.wma 206\n")));
    EXPECT_TRUE(s_site->logged(QStringLiteral("GET /no/such/page 404\n")));
}

// Two sites on one port would share its requests between them: the second
// must fail to listen, say so and end, and the first goes on answering.
TEST_F(SiteServerTest, ASecondSiteOnTheSamePortCannotListen)
{
    SiteProcess second;
    EXPECT_FALSE(second.start(s_library, {}, s_site->port()));
    EXPECT_GT(second.exitCode(10000), 0) << second.log().toStdString();
    const QString listen = QStringLiteral("127.0.0.1:%1").arg(s_site->port());
    EXPECT_TRUE(second.log().contains("tunvale-site: cannot listen on " + listen))
        << second.log().toStdString();
    EXPECT_FALSE(second.log().contains(QStringLiteral("listening on")));
    // Every new connection reaches the first site (the client does not keep
    // connections open between requests).
    for (int i = 0; i < 8; ++i) {
        const QByteArray target = "/guestbook?try=" + QByteArray::number(i);
        const Raw reply = rawRequest(s_site->port(), "GET " + target + " HTTP/1.1");
        EXPECT_TRUE(reply.statusLine.startsWith("HTTP/1.1 200")) << i;
        EXPECT_TRUE(s_site->logged("GET " + QString::fromLatin1(target) + " 200\n")) << i;
    }
}

// A site that ended frees its port for the next one at once, even while the
// connections it closed itself linger in TIME_WAIT.
TEST_F(SiteServerTest, APortIsFreeAgainOnceItsSiteEnded)
{
    SiteProcess first;
    ASSERT_TRUE(first.start(s_library));
    const int port = first.port();
    {
        // The site closes first after a "Connection: close" request, when the
        // client waits for it to.
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
            socket.readAll();
        ASSERT_EQ(socket.state(), QAbstractSocket::UnconnectedState);
    }
    first.stop();
    SiteProcess next;
    ASSERT_TRUE(next.start(s_library, {}, port)) << next.log().toStdString();
    EXPECT_TRUE(rawRequest(port, "GET / HTTP/1.1").statusLine.startsWith("HTTP/1.1 200"));
}

// A paced site sends a song no faster than it plays, after a one-second start.
TEST_F(SiteServerTest, PacedMediaTakeAboutTheirPlayLength)
{
    SiteProcess paced;
    ASSERT_TRUE(paced.start(s_library, {"--paced"}));
    httplib::Client client("127.0.0.1", paced.port());
    QElapsedTimer timer;
    timer.start();
    const auto res = client.Get("/media/6.wma"); // 3 s
    ASSERT_TRUE(res);
    EXPECT_GE(timer.elapsed(), 1800);
    EXPECT_EQ(QByteArray::fromStdString(res->body), file("06-quiet-harbor.wma"));
}

// Tunvale's own result parser reads the site's pages for every media type.
TEST_F(SiteServerTest, ResultParserReadsTheSearchPages)
{
    const QByteArray media =
        QStringLiteral("http://127.0.0.1:%1/media/").arg(s_site->port()).toLatin1();
    using Candidates = QList<ResultParser::Candidate>;
    const ResultParser::Candidate chenguang{Text::toGbk(QStringLiteral("晨光小调")), media + "1.mp3"};
    const ResultParser::Candidate lanterns{"blue lanterns", media + "3.mp3"};
    const ResultParser::Candidate rock{"rock & roll tonight", media + "4.wma"};
    const ResultParser::Candidate harbor{"quiet harbor", media + "6.wma"};
    const struct { QByteArray word; Candidates mp3, wma, all; } cases[] = {
        {percent(Text::toGbk(QStringLiteral("晨光小调"))), {chenguang}, {}, {chenguang}},
        // Title matches come before singer matches.
        {"o", {lanterns}, {rock, harbor}, {rock, harbor, lanterns}},
        {"rock%20%26%20roll", {}, {rock}, {rock}},
        {"nothing", {}, {}, {}},
    };
    for (const auto &c : cases) {
        const auto res = get(kSearch + c.word + "&lm=-1");
        ASSERT_TRUE(res);
        // Tunvale reads the body element only.
        QByteArray body = QByteArray::fromStdString(res->body);
        body = body.mid(body.indexOf("<body"));
        EXPECT_EQ(ResultParser::parse(body, "mp3"), c.mp3) << c.word.constData();
        EXPECT_EQ(ResultParser::parse(body, "wma"), c.wma) << c.word.constData();
        EXPECT_EQ(ResultParser::parse(body, "a"), c.all) << c.word.constData();
    }
}
