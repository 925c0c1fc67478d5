// The real tunvale-site binary on the demo library, fetched over the loopback.

#include "resultshape.h"

#include "core/text.h"
#include "support/loopbackserver.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "search/resultparser.h"

namespace ResultParser {
// googletest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of Candidate. Decoding the title from GBK makes a failed comparison of candidate lists readable
// on a UTF-8 terminal.
void PrintTo(const Candidate &c, std::ostream *os)
{
    *os << '{' << Text::fromGbk(c.title).toStdString() << ", " << c.address.toStdString() << '}';
}
} // namespace ResultParser

namespace {

// Ends at "word=", so a test appends the percent-encoded word and then "&lm=-1". As a plain char
// array it can be joined with + only to a QByteArray, which is why some callers wrap their literal
// in one.
const char kSearch[] = "/m?f=ms&tn=baidump3&ct=134217728&lf=&rn=&word=";
const char kLyric[] = "/m?rn=10&tn=baidump3lyric&ct=150994944&word=";

// Works on bytes and knows nothing of their encoding, so the same word can be sent as GBK or as
// UTF-8. A space becomes %20 and an ampersand %26, which keeps "rock & roll" inside the one word
// parameter.
QByteArray percent(const QByteArray &bytes)
{
    return bytes.toPercentEncoding();
}

// The media name of a demo library file: the site names a song by the first
// 12 hex digits of the SHA-1 of its path in the library, so that a remembered
// address never comes to name another song.
QString mediaName(const QString &relativePath)
{
    // The hash covers the path text and not the file's content, so a path that no file has still
    // gives a well-formed name. The extension is taken from the last dot on, so relativePath must
    // hold one: "03-blue-lanterns.mp3" gives 12 hex digits and ".mp3".
    return QString::fromLatin1(
               QCryptographicHash::hash(relativePath.toUtf8(), QCryptographicHash::Sha1)
                   .toHex()
                   .left(12))
        + relativePath.mid(relativePath.lastIndexOf('.'));
}

QByteArray mediaPath(const QString &relativePath)
{
    return "/media/" + mediaName(relativePath).toLatin1();
}

// The site binary on a free port, with its standard error collected.
class SiteProcess
{
public:
    // Ends the site also when a failed ASSERT leaves a test early, so no site outlives the object
    // that started it.
    ~SiteProcess() { stop(); }

    // SIGTERM, then SIGKILL when the site has not ended within 5 s.
    void stop()
    {
        // Makes a second call harmless: some tests call stop() themselves and the destructor then
        // calls it again.
        if (running()) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            // After a kill this wait lets QProcess take notice of the end; after a normal end it
            // returns at once.
            m_process.waitForFinished(2000);
        }
    }

    // Starts the site on 127.0.0.1:port (0: a free port) and waits until it
    // listens; false when it ended or did not listen within 10 s.
    bool start(const QString &library, const QStringList &options = {}, int port = 0)
    {
        // With port 0 the system picks a free port, so parallel runs do not collide. The number
        // chosen is then known only from the site's own log line.
        m_process.start(QStringLiteral(TUNVALE_SITE_BINARY),
                        QStringList{"--library", library, "--listen",
                                    QStringLiteral("127.0.0.1:%1").arg(port)}
                            + options);
        // This tells that the program was launched, not that it listens; the log line awaited
        // below tells that.
        if (!m_process.waitForStarted(5000))
            return false;
        static const QRegularExpression listening("listening on http://127\\.0\\.0\\.1:(\\d+)/");
        // Watching for the end of the process as well keeps a site that fails at once from costing
        // the full 10 s.
        waitUntil([this] { return listening.match(log()).hasMatch() || !running(); }, 10000);
        // Without a match captured(1) is empty and toInt() gives 0, so m_port > 0 is also the test
        // for success. A site that ended before it listened thus leaves the port at 0.
        m_port = listening.match(log()).captured(1).toInt();
        return m_port > 0;
    }

    bool running() const { return m_process.state() != QProcess::NotRunning; }

    // The exit code once the site has ended by itself within the time, else -1.
    int exitCode(int milliseconds)
    {
        // The state is asked first because waitForFinished() also returns false for a process that
        // has already ended, which would look like a timeout here.
        if (running() && !m_process.waitForFinished(milliseconds))
            return -1;
        // A site ended by a signal has no exit code of its own, so it gives -1 like a timeout. A
        // caller that expects a value above 0 therefore rules out a crash, a hang and a clean exit
        // at once.
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    int port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }

    // Reading drains the pipe, so the bytes are gathered in m_log and every call returns the whole
    // log since the start. Decoding the whole anew keeps a UTF-8 character intact when its bytes
    // arrived in two reads.
    QString log()
    {
        m_log += m_process.readAllStandardError();
        return QString::fromUtf8(m_log);
    }

    // Waits until the log holds text (the server logs after it replied).
    bool logged(const QString &text)
    {
        // The log is cumulative, so a line from an earlier request satisfies this too. A test that
        // must prove a new request was logged needs a target not used before.
        return waitUntil([&] { return log().contains(text); }, 5000);
    }

private:
    QProcess m_process;
    QByteArray m_log;
    int m_port = 0;
};

// Both parts stay empty when no connection was made. The body stays empty as well when the reply
// ended before the blank line after its headers.
struct Raw
{
    QByteArray statusLine;
    QByteArray body;
};

// Sends request bytes exactly as given and reads one reply (up to its
// Content-Length, or to the end of the connection).
Raw rawRequest(int port, const QByteArray &requestLine)
{
    // A bare socket is used because an HTTP client may encode or tidy a target before it sends it,
    // and the malformed targets must arrive unchanged. The line is given without its line end;
    // QByteArray counts its length, so a NUL byte inside it is sent too.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(requestLine + "\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    static const QRegularExpression lengthHeader("\r\nContent-Length: (\\d+)\r\n",
                                                 QRegularExpression::CaseInsensitiveOption);
    QByteArray reply;
    // Tells whether the reply has arrived in full. Keeping headEnd + 2 bytes leaves the line end
    // of the last header in place, which the pattern needs when Content-Length comes last. With
    // headEnd at 34 and a length of 5, the reply is complete from 34 + 4 + 5 = 43 bytes on.
    auto complete = [&reply] {
        const qsizetype headEnd = reply.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        const auto m = lengthHeader.match(QString::fromLatin1(reply.left(headEnd + 2)));
        // Without a Content-Length this stays false, and the loop below runs until the site closes
        // the connection or is silent for 5 s.
        return m.hasMatch() && reply.size() - headEnd - 4 >= m.captured(1).toLongLong();
    };
    while (!complete() && socket.state() == QAbstractSocket::ConnectedState
           && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    // The loop also ends when the site closes the connection, and bytes may then still lie in the
    // socket's buffer; without this read the end of a reply could be lost.
    reply += socket.readAll();
    const qsizetype headEnd = reply.indexOf("\r\n\r\n");
    return Raw{reply.left(reply.indexOf("\r\n")),
               headEnd < 0 ? QByteArray() : reply.mid(headEnd + 4)};
}

} // namespace

// The fixture shares one library and one running site among its tests, because starting them for
// each test would be slow. A test that needs other options, a restart or a changed library starts
// a SiteProcess of its own, so the shared one keeps its state and port for the tests that follow.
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
        // By default QLockFile takes a lock older than 30 s as stale. Making the library may take
        // longer, and another run would then break in on it; 0 turns off the check by age.
        lock.setStaleLockTime(0);
        // Returning here leaves s_started false, so SetUp() fails each test with a message and
        // none runs against a half-made library.
        if (!lock.tryLock(120000))
            return;
        QProcess script;
        script.start(QStringLiteral("bash"),
                     {QStringLiteral(TUNVALE_SOURCE_DIR "/scripts/make-demo-library.sh"),
                      s_library});
        script.waitForFinished(120000);
        // Other runs may go on from here: the library is complete and the site is started on it
        // without the lock.
        lock.unlock();
        s_site = std::make_unique<SiteProcess>();
        s_started = script.exitCode() == 0 && s_site->start(s_library);
    }

    static void TearDownTestSuite()
    {
        // Runs the destructor of SiteProcess, which ends the site now and not during the
        // destruction of static objects at program exit.
        s_site.reset();
    }

    void SetUp() override
    {
        // A fatal failure in SetUp() makes googletest skip the test body, so tests may use s_site
        // and m_client without checking them.
        ASSERT_TRUE(s_started) << "the demo library or the site did not start";
        m_client = std::make_unique<httplib::Client>("127.0.0.1", s_site->port());
        // The targets are already encoded where they need it, and some carry raw GBK bytes on
        // purpose. The client's own encoding would change what the site gets to see.
        m_client->set_url_encode(false);
    }

    // The result is false when no reply came at all, so tests assert it before they look at the
    // status or the body.
    httplib::Result get(const QByteArray &target, const httplib::Headers &headers = {})
    {
        return m_client->Get(target.toStdString(), headers);
    }

    // Gives an empty array when the file can't be opened. Comparing with that could pass without
    // proving anything, so a test may have to check the size first.
    QByteArray file(const char *name) const
    {
        QFile f(s_library + QLatin1Char('/') + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static QString s_library;
    static std::unique_ptr<SiteProcess> s_site;
    static bool s_started;
    // Made anew for each test, so no connection or setting of one test carries over to the next.
    std::unique_ptr<httplib::Client> m_client;
};

QString SiteServerTest::s_library;
std::unique_ptr<SiteProcess> SiteServerTest::s_site;
bool SiteServerTest::s_started = false;

TEST_F(SiteServerTest, SearchFindsTitlesAndSingersInEveryEncoding)
{
    const QString host = QStringLiteral("http://127.0.0.1:%1/media/").arg(s_site->port());
    // The media lists are compared in order, so they pin the ranking as well as the hits. The same
    // title is asked for in GBK and in UTF-8, a plus sign has to work as a space, and letter case
    // must not matter. The last two cases expect a regular page without hits.
    const struct { QByteArray word; QStringList media; } cases[] = {
        {percent(Text::toGbk(QStringLiteral("晨光小调"))), {mediaName("01-chenguang.mp3")}},
        {percent(QStringLiteral("晨光小调").toUtf8()), {mediaName("01-chenguang.mp3")}},
        {percent(Text::toGbk(QStringLiteral("星空"))), {mediaName("05-xingkong.wma")}},
        {"blue+lanterns", {mediaName("03-blue-lanterns.mp3")}},
        {"BLUE%20Lanterns", {mediaName("03-blue-lanterns.mp3")}},
        {"rock%20%26%20roll", {mediaName("04-rock-and-roll.wma")}},
        {"Mira%20Stone", {mediaName("03-blue-lanterns.mp3"), mediaName("06-quiet-harbor.wma")}},
        {"nothing", {}},
        {"", {}},
    };
    for (const auto &c : cases) {
        const auto res = get(kSearch + c.word + "&lm=-1");
        ASSERT_TRUE(res) << c.word.constData();
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=GBK");
        const ResultShape shape = resultShape(QByteArray::fromStdString(res->body));
        // Checked for the cases without hits too: an empty result must still be a page with its
        // markers.
        EXPECT_TRUE(shape.hasMarkers) << c.word.constData();
        QStringList media;
        for (const QByteArray &address : shape.addresses) {
            EXPECT_TRUE(address.startsWith(host.toLatin1())) << address.constData();
            media << QString::fromLatin1(address.mid(host.size()));
        }
        EXPECT_EQ(media, c.media) << c.word.constData();
        // A gap needs two addresses, so of these cases only the one with two songs gets here.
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
    // Rules out a missing file, which file() gives as an empty array, and makes sure that the
    // range from byte 100 on has something to return.
    ASSERT_GT(mp3.size(), 1000);
    const auto whole = get(mediaPath("01-chenguang.mp3"));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Content-Type"), "audio/mpeg");
    EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
    EXPECT_EQ(QByteArray::fromStdString(whole->body), mp3);

    const auto tail = get(mediaPath("01-chenguang.mp3"), {{"Range", "bytes=100-"}});
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->status, 206);
    EXPECT_EQ(QByteArray::fromStdString(tail->body), mp3.mid(100));
    // Byte positions count from 0 and the last one is inclusive, so a file of 5000 bytes gives
    // "bytes 100-4999/5000".
    EXPECT_EQ(tail->get_header_value("Content-Range"),
              QStringLiteral("bytes 100-%1/%2").arg(mp3.size() - 1).arg(mp3.size()).toStdString());

    const QByteArray wma = file("05-xingkong.wma");
    // Both ends of a range are inclusive: 1000-1099 is 100 bytes, hence mid(1000, 100) below.
    const auto middle = get(mediaPath("05-xingkong.wma"), {{"Range", "bytes=1000-1099"}});
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->status, 206);
    EXPECT_EQ(middle->get_header_value("Content-Type"), "audio/x-ms-wma");
    EXPECT_EQ(QByteArray::fromStdString(middle->body), wma.mid(1000, 100));

    const auto beyond = get(mediaPath("05-xingkong.wma"), {{"Range", "bytes=99999999-"}});
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->status, 416);
    EXPECT_EQ(beyond->get_header_value("Content-Range"),
              QStringLiteral("bytes */%1").arg(wma.size()).toStdString());
}

// Nothing but an indexed song by its id ever reaches a file.
TEST_F(SiteServerTest, BadTargetsGet404Or400AndNoFile)
{
    const QByteArray charts = file("charts.txt");
    // The first 64 bytes serve as a fingerprint: a reply that holds them has given out the song,
    // whatever its status says.
    const QByteArray mp3Head = file("01-chenguang.mp3").left(64);
    // The targets try to climb out of the library with plain and encoded dots and slashes, to name
    // files by their real names, and to use ids, extensions and escapes that fit no song. The one
    // with a NUL byte needs its length of 14, as the constructor would otherwise stop at the NUL.
    // The last two are well-formed media paths, one for a file that isn't there and one in
    // capitals.
    const QByteArray targets[] = {
        "/media/../01-chenguang.mp3", "/media/..%2F01-chenguang.mp3", "/media%2F1.mp3",
        "/..%2f..%2fetc%2fpasswd",    "/%2e%2e/%2e%2e/etc/passwd",    "/charts.txt",
        "/01-chenguang.mp3",          "/media/1.wma",                 "/media/1.mp3%00.txt",
        QByteArray("/media/1.mp3\0x", 14), "/a%zz",                   "/media/-1.mp3",
        "/m?word=%FF%FF%FF",          mediaPath("01-chenguang.wma"),
        mediaPath("01-chenguang.mp3").toUpper(),
    };
    for (const QByteArray &target : targets) {
        const Raw reply = rawRequest(s_site->port(), "GET " + target + " HTTP/1.1");
        const bool refused = reply.statusLine.startsWith("HTTP/1.1 404")
            || reply.statusLine.startsWith("HTTP/1.1 400");
        EXPECT_TRUE(refused) << target.constData() << ": " << reply.statusLine.constData();
        EXPECT_FALSE(reply.body.contains(mp3Head)) << target.constData();
        // An empty array is contained in every other, so without the isEmpty() check a missing
        // charts.txt would fail each target for the wrong reason.
        EXPECT_FALSE(!charts.isEmpty() && reply.body.contains(charts)) << target.constData();
    }
}

TEST_F(SiteServerTest, LyricPagesHoldBlocksFromUtf8AndGbkFiles)
{
    const auto lrc = get(kLyric + percent(Text::toGbk(QStringLiteral("晨光"))) + "&lm=-1");
    ASSERT_TRUE(lrc);
    EXPECT_EQ(lrc->get_header_value("Content-Type"), "text/html; charset=GBK");
    // The page is decoded from GBK before the comparison, since the literals here are Unicode. One
    // unbroken text pins the heading, the order of the lyric lines and the <BR> after each of
    // them.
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
    // The heading's tag opens a lyric block, so its absence shows that the song was left out and
    // not listed with an empty lyric.
    EXPECT_EQ(none->body.find("<FONT size=+1>"), std::string::npos);
}

TEST_F(SiteServerTest, ChartAndSingerPages)
{
    // The number is how often a chart link occurs in the whole page. Titles and singers can both
    // be such links, so it is not the number of songs.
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
    // The word stands in the link as plain characters, which are GBK bytes in the page. The search
    // test sends such an unescaped word to /zsmp3 for the same reason.
    EXPECT_TRUE(huaijiu.contains(QStringLiteral("data-word=\"zsmp3?word=海边的风\">海边的风</a> - "
                                                "<a href=\"/m?")));
    EXPECT_TRUE(huaijiu.contains(QStringLiteral("data-word=\"zsmp3?word=陈远航\">")));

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
    // The singer's id is read from the page and not worked out here, so the test follows the link
    // as a visitor would and depends only on its form of 12 hex digits.
    const QRegularExpression singerLink("/pigmp3/singer\\.php\\?id=([0-9a-f]{12})\">Mira Stone<");
    const QRegularExpressionMatch m = singerLink.match(west);
    ASSERT_TRUE(m.hasMatch());
    const QString singer = Text::fromGbk(QByteArray::fromStdString(
        get("/pigmp3/singer.php?id=" + m.captured(1).toLatin1())->body));
    EXPECT_TRUE(singer.contains(QString::fromLatin1(mediaPath("03-blue-lanterns.mp3"))));
    EXPECT_TRUE(singer.contains(QString::fromLatin1(mediaPath("06-quiet-harbor.wma"))));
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
    // Kept in a variable because the log must show the target exactly as it was sent, still
    // percent-encoded.
    const QByteArray search = kSearch + QByteArray("quiet&lm=-1");
    ASSERT_TRUE(get(search));
    ASSERT_TRUE(get(mediaPath("06-quiet-harbor.wma"), {{"Range", "bytes=5-"}}));
    ASSERT_TRUE(get("/no/such/page"));
    // The line end after the status is part of the text, so the status has to close the log line
    // and can't be the start of a longer number.
    EXPECT_TRUE(s_site->logged(QStringLiteral("GET ") + QString::fromLatin1(search) + " 200\n"));
    EXPECT_TRUE(s_site->logged("GET " + QString::fromLatin1(mediaPath("06-quiet-harbor.wma"))
                               + " 206\n"));
    EXPECT_TRUE(s_site->logged(QStringLiteral("GET /no/such/page 404\n")));
}

// Two sites on one port would share its requests between them: the second
// must fail to listen, say so and end, and the first goes on answering.
TEST_F(SiteServerTest, ASecondSiteOnTheSamePortCannotListen)
{
    SiteProcess second;
    // start() returns false as soon as the process ends without its "listening on" line, so this
    // normally doesn't take the full 10 s.
    EXPECT_FALSE(second.start(s_library, {}, s_site->port()));
    // A value above 0 means the site ended by itself and reported an error; a hang or a crash
    // would give -1.
    EXPECT_GT(second.exitCode(10000), 0) << second.log().toStdString();
    const QString listen = QStringLiteral("127.0.0.1:%1").arg(s_site->port());
    EXPECT_TRUE(second.log().contains("tunvale-site: cannot listen on " + listen))
        << second.log().toStdString();
    EXPECT_FALSE(second.log().contains(QStringLiteral("listening on")));
    // Every new connection reaches the first site (the client does not keep
    // connections open between requests).
    for (int i = 0; i < 8; ++i) {
        // The number makes each target new to the cumulative log, so each line found below proves
        // that this very request reached the first site. With two listeners sharing the port, some
        // of the eight would go astray.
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
        // Reads until the site closes and does not close from this side, because TIME_WAIT falls
        // to the end that closes first. If the client closed first, the site's port would not be
        // held and the test would prove nothing.
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
            socket.readAll();
        // The loop also ends after 5 s of silence with the connection still open; this makes sure
        // that the site really closed it.
        ASSERT_EQ(socket.state(), QAbstractSocket::UnconnectedState);
    }
    first.stop();
    SiteProcess next;
    // Binding the same port fails here if the lingering connection still blocks it, and start()
    // then returns false.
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
    const auto res = client.Get(mediaPath("06-quiet-harbor.wma").constData()); // 3 s
    ASSERT_TRUE(res);
    // The first second of the 3 s song may come at once, so the rest needs about 2 s; 1800 ms
    // leaves 200 ms for inexact timing. There is no upper bound, since a busy machine may be
    // slower.
    EXPECT_GE(timer.elapsed(), 1800);
    EXPECT_EQ(QByteArray::fromStdString(res->body), file("06-quiet-harbor.wma"));
}

// Tunvale's own result parser reads the site's pages for every media type.
TEST_F(SiteServerTest, ResultParserReadsTheSearchPages)
{
    const QByteArray media =
        QStringLiteral("http://127.0.0.1:%1/media/").arg(s_site->port()).toLatin1();
    using Candidates = QList<ResultParser::Candidate>;
    auto at = [&media](const char *file) { return media + mediaName(file).toLatin1(); };
    // Candidates hold their titles as GBK bytes. ASCII is the same in GBK, so the other titles can
    // be plain literals.
    const ResultParser::Candidate chenguang{Text::toGbk(QStringLiteral("晨光小调")),
                                            at("01-chenguang.mp3")};
    const ResultParser::Candidate lanterns{"blue lanterns", at("03-blue-lanterns.mp3")};
    const ResultParser::Candidate rock{"rock & roll tonight", at("04-rock-and-roll.wma")};
    const ResultParser::Candidate harbor{"quiet harbor", at("06-quiet-harbor.wma")};
    // Each word is parsed for mp3, for wma and for all types, and the last list keeps the order of
    // the page. For "o" the titles "rock & roll tonight" and "quiet harbor" match, while "blue
    // lanterns" has no o and is found through its singer, so it comes last.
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

// Range, conditional and method rules for media, on the real site.
TEST_F(SiteServerTest, RangeConditionalAndMethodCases)
{
    const QByteArray wma = file("06-quiet-harbor.wma");
    const std::string path = mediaPath("06-quiet-harbor.wma").toStdString();
    // HEAD must give the headers of a full reply without its body. The ETag and the date read here
    // feed the conditional requests below, so both are asserted to be there first.
    const auto head = m_client->Head(path.c_str());
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_TRUE(head->body.empty());
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(wma.size()));
    const std::string etag = head->get_header_value("ETag");
    const std::string modified = head->get_header_value("Last-Modified");
    ASSERT_FALSE(etag.empty());
    ASSERT_FALSE(modified.empty());

    // Names the part of the file a reply must carry, so that the table needs no bytes; the loop
    // turns it into the expected array.
    enum Body { Whole, First10, Last10, None };
    // A Range that is malformed, reversed or multiple is ignored and the whole file sent, while a
    // valid one past the end gives 416. If-None-Match outweighs If-Modified-Since: another tag
    // with a matching date still gives 200. If-Range keeps the range only for the current strong
    // tag or date; a stale or weak tag ("W/") gets the whole file with 200.
    const struct { httplib::Headers headers; int status; Body body; } cases[] = {
        {{{"Range", "bytes=abc"}}, 200, Whole},          // malformed: ignored
        {{{"Range", "items=0-5"}}, 200, Whole},          // another unit
        {{{"Range", "bytes=5-3"}}, 200, Whole},
        {{{"Range", "bytes=0-1,5-6"}}, 200, Whole},      // several ranges: not served
        {{{"Range", "bytes=0-9"}}, 206, First10},
        {{{"Range", "bytes=-10"}}, 206, Last10},
        {{{"Range", "bytes=99999999-"}}, 416, None},
        {{{"If-None-Match", etag}}, 304, None},
        {{{"If-None-Match", "\"other\", " + etag}}, 304, None},
        {{{"If-None-Match", "\"other\""}, {"If-Modified-Since", modified}}, 200, Whole},
        {{{"If-Modified-Since", modified}}, 304, None},
        {{{"If-Modified-Since", "Sun, 06 Nov 1994 08:49:37 GMT"}}, 200, Whole},
        {{{"If-Modified-Since", "yesterday"}}, 200, Whole},
        {{{"If-Range", etag}, {"Range", "bytes=0-9"}}, 206, First10},
        {{{"If-Range", modified}, {"Range", "bytes=0-9"}}, 206, First10},
        {{{"If-Range", "\"stale\""}, {"Range", "bytes=0-9"}}, 200, Whole},
        {{{"If-Range", "W/" + etag}, {"Range", "bytes=0-9"}}, 200, Whole},
    };
    for (const auto &c : cases) {
        const std::string what = c.headers.begin()->first + ": " + c.headers.begin()->second;
        const auto res = m_client->Get(path.c_str(), c.headers);
        ASSERT_TRUE(res) << what << ": " << httplib::to_string(res.error());
        EXPECT_EQ(res->status, c.status) << what;
        const QByteArray body = QByteArray::fromStdString(res->body);
        const QByteArray expected = c.body == Whole ? wma
            : c.body == First10                     ? wma.left(10)
            : c.body == Last10                      ? wma.right(10)
                                                    : QByteArray();
        // A 416 reply may carry an error text and need not have the tag. A 304 is still checked:
        // its body must be empty and its ETag the current one.
        if (c.status != 416) {
            // Sizes are compared first and the bytes through a plain bool, so a failure prints two
            // numbers and not a whole media file.
            EXPECT_EQ(body.size(), expected.size()) << what;
            EXPECT_TRUE(body == expected) << what;
            EXPECT_EQ(res->get_header_value("ETag"), etag) << what;
        }
    }

    const struct { const char *method; } methods[] = {
        {"POST"}, {"PUT"}, {"DELETE"}, {"OPTIONS"}, {"PATCH"},
    };
    for (const auto &m : methods) {
        for (const std::string target : {std::string("/"), path}) {
            // The request is built by hand so that one loop can send any method. The malformed
            // Range goes along to show that the refusal of the method does not depend on the
            // headers.
            httplib::Request request;
            request.method = m.method;
            request.path = target;
            request.headers = {{"Range", "bytes=abc"}};
            const auto res = m_client->send(request);
            ASSERT_TRUE(res) << m.method;
            EXPECT_EQ(res->status, 405) << m.method << ' ' << target;
            EXPECT_EQ(res->get_header_value("Allow"), "GET, HEAD") << m.method;
        }
    }
}

namespace {

// The addresses the site's search page gives for word.
QStringList addressesFor(int port, const QByteArray &word)
{
    httplib::Client client("127.0.0.1", port);
    const auto res = client.Get((kSearch + percent(word) + "&lm=-1").constData());
    QStringList out;
    if (!res)
        return out;
    // Cuts off the scheme, host and port. Each site here gets its own free port, so only the part
    // from "/media/" on can be compared between two runs.
    for (const QByteArray &a : resultShape(QByteArray::fromStdString(res->body)).addresses)
        out << QString::fromLatin1(a.mid(a.indexOf("/media/")));
    return out;
}

} // namespace

// A remembered address names the same song after files are added (also ones
// that sort first) and the site restarts.
TEST_F(SiteServerTest, AddressesStayAcrossAdditionsAndRestarts)
{
    QTemporaryDir dir;
    // The shared library must stay as it is for the other tests, so this one works on a copy. The
    // "/." copies the contents into the existing folder and not the folder itself.
    ASSERT_EQ(QProcess::execute("cp", {"-a", s_library + "/.", dir.path()}), 0);
    const QList<QByteArray> words{Text::toGbk(QStringLiteral("晨光小调")), "Blue Lanterns",
                                  "Rock & Roll", "Quiet Harbor"};
    QList<QStringList> before;
    {
        // The block ends this site before files are added, so the next one has to build its index
        // from the changed folder.
        SiteProcess site;
        ASSERT_TRUE(site.start(dir.path()));
        for (const QByteArray &w : words) {
            before << addressesFor(site.port(), w);
            // One hit per word makes value(0) below stand for exactly that song.
            EXPECT_EQ(before.last().size(), 1);
        }
    }
    // "00-new.mp3" sorts before "01-chenguang.mp3", so names given by position would all shift by
    // one. The copy in the subfolder below adds a song whose path has a folder in it.
    ASSERT_TRUE(QFile::copy(dir.path() + "/02-haibian.mp3", dir.path() + "/00-new.mp3"));
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/a"));
    ASSERT_TRUE(QFile::copy(dir.path() + "/06-quiet-harbor.wma", dir.path() + "/a/x.wma"));
    SiteProcess site;
    ASSERT_TRUE(site.start(dir.path()));
    httplib::Client client("127.0.0.1", site.port());
    for (qsizetype i = 0; i < words.size(); ++i) {
        // Asks for contains() and not for equality, because an added copy may be found by the same
        // word next to the song it was copied from.
        EXPECT_TRUE(addressesFor(site.port(), words[i]).contains(before[i].value(0)))
            << words[i].constData();
    }
    const auto res = client.Get(before[0].value(0).toStdString());
    ASSERT_TRUE(res);
    EXPECT_TRUE(QByteArray::fromStdString(res->body) == file("01-chenguang.mp3"));
    // The second half of the promise: once the song is gone, its address must give 404 after a
    // restart and not pass to another song.
    ASSERT_TRUE(QFile::remove(dir.path() + "/01-chenguang.mp3"));
    site.stop();
    SiteProcess restarted;
    ASSERT_TRUE(restarted.start(dir.path()));
    httplib::Client again("127.0.0.1", restarted.port());
    const auto gone = again.Get(before[0].value(0).toStdString());
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 404);
}

namespace {

// A loopback connection of our own (closed by the caller); -1 on failure.
int connectTo(int port)
{
    // A plain descriptor lets the load test hold many connections open without reading from them
    // or running any client logic on them.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return fd;
    // Reached when connect() failed on a valid descriptor; without the close, each failed attempt
    // would leak one.
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Makes a single send and counts a partial one as a failure, which is enough for requests this
// short on a fresh connection. MSG_NOSIGNAL makes a connection closed by the site an error result;
// otherwise SIGPIPE would end the whole test program.
bool sendAll(int fd, const QByteArray &bytes)
{
    return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// Gives -1 when the process has no status file and 0 when the file has no VmRSS line, so a usable
// reading is above 0.
qint64 residentKilobytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression rss("VmRSS:\\s*(\\d+) kB");
    return rss.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

} // namespace

// A bounded load run on a paced site: with 32 songs streaming and 32 idle
// connections open (half never sent a request, half keep their connection
// after one), searches are answered within 100 ms, and two such rounds leave
// the site's memory where the first left it.
TEST_F(SiteServerTest, SearchesStayQuickWhileStreamsPlayAndConnectionsIdle)
{
#ifdef TUNVALE_SANITIZE
    GTEST_SKIP() << "the sanitizers' allocator keeps freed memory, so the resident-memory bound "
                    "measures it and not the site server";
#endif
    SiteProcess site;
    ASSERT_TRUE(site.start(s_library, {"--paced"}));
    const QByteArray media = mediaPath("05-xingkong.wma"); // 6 s
    const QByteArray search = kSearch + QByteArray("Mira%20Stone&lm=-1");
    QList<qint64> latencies;
    QList<qint64> memory;
    for (int round = 0; round < 2; ++round) {
        QList<int> sockets;
        for (int i = 0; i < 32; ++i) {
            const int stream = connectTo(site.port());
            ASSERT_GE(stream, 0);
            // The replies are not read. Pacing keeps the 6 s song going for about 5 s after its
            // first second, so the streams are still being served while the searches below are
            // timed.
            ASSERT_TRUE(sendAll(stream, "GET " + media + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
            sockets << stream;
        }
        for (int i = 0; i < 32; ++i) {
            const int idle = connectTo(site.port());
            ASSERT_GE(idle, 0);
            // Odd numbers send one request without "Connection: close" and even ones send nothing,
            // which makes 16 connections of each idle kind.
            if (i % 2)
                ASSERT_TRUE(sendAll(idle, "GET /guestbook HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
            sockets << idle;
        }
        QThread::msleep(300); // every connection reaches the site
        httplib::Client client("127.0.0.1", site.port());
        for (int i = 0; i < 40; ++i) {
            QElapsedTimer timer;
            timer.start();
            const auto res = client.Get(search.constData());
            ASSERT_TRUE(res);
            ASSERT_EQ(res->status, 200);
            // Both rounds add to the same list, so the percentile is taken over 80 searches.
            latencies << timer.elapsed();
        }
        for (int fd : sockets)
            ::close(fd);
        // Gives the site time to notice the closed connections and release what belonged to them
        // before its memory is read.
        QThread::msleep(500);
        memory << residentKilobytes(site.pid());
    }
    std::sort(latencies.begin(), latencies.end());
    // With 80 sorted values the index is 80 * 95 / 100 = 76, the 77th smallest. Up to three slower
    // searches are thus tolerated as noise from the machine.
    const qint64 p95 = latencies.at(latencies.size() * 95 / 100);
    std::cout << "search latency under load: median " << latencies.at(latencies.size() / 2)
              << " ms, 95th percentile " << p95 << " ms, most " << latencies.last()
              << " ms; resident memory after each round " << memory[0] << " kB, " << memory[1]
              << " kB\n";
    EXPECT_LT(p95, 100);
    // Catches a failed reading of -1 or 0, with which the difference below would say nothing.
    ASSERT_GT(memory[0], 0);
    // The first round pays for memory the site takes once and keeps, so growth is measured from
    // there. The bound of 4096 kB leaves room for noise but not for keeping much per connection,
    // with 64 of them opened in a round.
    EXPECT_LT(memory[1] - memory[0], 4096);
}
