#include "core/text.h"
#include "hosted/httppageloader.h"
#include "support/loopbackserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

const QString kTitlePage = QStringLiteral(
    "<html><head><title>月亮</title>%1</head>\r\n"
    "<Body BGCOLOR=#ffffff><table><tr><td>歌曲名</td></tr>\r\n"
    "<tr><td><a HREF=\"http://h/月亮.MP3\" Target=_blank>月亮代表我的心</a></td></tr>"
    "</table><br clear=all></body></html>");
const QString kTitleBody = QStringLiteral(
    "<BODY bgcolor=#ffffff><TABLE><TR><TD>歌曲名</TD></TR>\r\n"
    "<TR><TD><A href=\"http://h/月亮.MP3\" target=_blank>月亮代表我的心</A></TD></TR>"
    "</TABLE><BR clear=all></BODY>");

std::string bytes(const QByteArray &data)
{
    return data.toStdString();
}

// A loader on a loopback site, counting completions and keeping progress.
class PageLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QObject::connect(&loader, &PageLoader::documentComplete, [this] {
            ++completions;
            busyAtCompletion = loader.busy();
        });
        QObject::connect(&loader, &PageLoader::progressChange,
                         [this](int progress, int max) { progress_.append({progress, max}); });
    }
    void TearDown() override { release = true; }

    // Loads path and waits for its completion.
    bool load(const QString &address)
    {
        const int before = completions;
        loader.navigate(address);
        return waitUntil([&] { return completions > before; });
    }
    // Lets queued events run for a while, to see that nothing more arrives.
    static void settle() { waitUntil([] { return false; }, 200); }

    LoopbackServer site;
    HttpPageLoader loader;
    int completions = 0;
    bool busyAtCompletion = true;
    QList<QPair<int, int>> progress_;
    std::atomic<bool> release = false;
};

} // namespace

// Every charset route ends in the same GB18030 body markup.
TEST_F(PageLoaderTest, PagesArriveAsGb18030BodyMarkup)
{
    const QByteArray gbk = Text::toGbk(kTitlePage.arg(QString()));
    const QByteArray gbkMeta = Text::toGbk(kTitlePage.arg(QStringLiteral(
        "<META http-equiv=Content-Type content=\"text/html; charset=gb2312\">")));
    const QByteArray utf8 = kTitlePage.arg(QString()).toUtf8();
    const QByteArray utf8Meta = kTitlePage.arg(QStringLiteral("<meta charset=utf-8>")).toUtf8();
    const struct
    {
        const char *path;
        QByteArray page;
        const char *contentType;
        int status;
    } pages[] = {
        {"/gbk-header", gbk, "text/html; charset=GBK", 200},
        {"/gbk-meta", gbkMeta, "text/html", 200},
        {"/utf8-header", utf8, "text/html; charset=utf-8", 200},
        {"/utf8-meta", utf8Meta, "text/html", 200},
        {"/no-charset", gbk, "text/html", 200},
        {"/not-found", gbk, "text/html", 404},
    };
    for (const auto &p : pages) {
        site.server().Get(p.path, [&p](const httplib::Request &, httplib::Response &res) {
            res.status = p.status;
            res.set_content(bytes(p.page), p.contentType);
        });
    }
    site.start();
    for (const auto &p : pages) {
        ASSERT_TRUE(load(site.url(QString::fromLatin1(p.path)))) << p.path;
        EXPECT_EQ(loader.bodyMarkup(), Text::toGbk(kTitleBody)) << p.path;
        EXPECT_EQ(loader.address(), site.url(QString::fromLatin1(p.path)));
        EXPECT_FALSE(busyAtCompletion);
    }
}

TEST_F(PageLoaderTest, SendsItsAgentAndEncodesTheAddress)
{
    std::string agent, path, word;
    site.server().Get(".*", [&](const httplib::Request &req, httplib::Response &res) {
        agent = req.get_header_value("User-Agent");
        path = req.path;
        word = req.get_param_value("word");
        res.set_content("<body>ok</body>", "text/html");
    });
    site.start();
    ASSERT_TRUE(load(site.url(QStringLiteral("/歌 曲?word=月 亮&lm=-1"))));
    EXPECT_EQ(agent, "Mozilla/5.0 (compatible; Tunvale)");
    EXPECT_EQ(path, "/歌 曲"); // sent as UTF-8, percent-encoded
    EXPECT_EQ(word, bytes(Text::toGbk(QStringLiteral("月 亮")))); // sent as GBK
    EXPECT_EQ(loader.bodyMarkup(), "<BODY>ok</BODY>");
}

TEST_F(PageLoaderTest, ReportsProgressOfTheTransfer)
{
    const std::string page = "<body>" + std::string(200000, 'x') + "</body>";
    // A page given with its length is sent as it is; the chunked one is
    // compressed on the way, and Qt then drops the length.
    site.server().Get("/big", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(page.size(), "text/html",
                                 [&](size_t offset, size_t length, httplib::DataSink &sink) {
            return sink.write(page.data() + offset, std::min<size_t>(length, 16384));
        });
    });
    site.server().Get("/chunked", [&](const httplib::Request &, httplib::Response &res) {
        res.set_chunked_content_provider("text/html", [&](size_t, httplib::DataSink &sink) {
            sink.write(page.data(), page.size());
            sink.done();
            return true;
        });
    });
    site.start();
    ASSERT_TRUE(load(site.url("/big")));
    ASSERT_FALSE(progress_.isEmpty());
    const int size = int(page.size());
    EXPECT_EQ(progress_.last(), qMakePair(size, size));
    for (qsizetype i = 1; i < progress_.size(); ++i)
        EXPECT_LE(progress_[i - 1].first, progress_[i].first);
    EXPECT_EQ(loader.bodyMarkup().size(), qsizetype(page.size()));

    progress_.clear();
    ASSERT_TRUE(load(site.url("/chunked")));
    ASSERT_FALSE(progress_.isEmpty());
    for (const auto &step : progress_)
        EXPECT_EQ(step.second, 0); // no size announced
    EXPECT_EQ(progress_.last().first, int(page.size()));
    EXPECT_EQ(loader.bodyMarkup().size(), qsizetype(page.size()));
}

// Failures still complete exactly once, with an empty body, and never inside
// the call that started the load.
TEST_F(PageLoaderTest, FailedLoadsCompleteOnceWithNothing)
{
    site.server().Get("/loop", [](const httplib::Request &, httplib::Response &res) {
        res.set_redirect("/loop");
    });
    site.server().Get("/song.mp3", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("<body>ID3</body>", "audio/mpeg");
    });
    site.start();
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 refusedPort = closed.serverPort();
    closed.close();

    const QString addresses[] = {
        QStringLiteral("http://127.0.0.1:%1/").arg(refusedPort),
        site.url("/loop"),
        site.url("/song.mp3"),
        QStringLiteral("file:///etc/hostname"),
        QStringLiteral("not an address"),
    };
    for (const QString &address : addresses) {
        const int before = completions;
        loader.navigate(address);
        EXPECT_EQ(completions, before) << qPrintable(address);
        ASSERT_TRUE(waitUntil([&] { return completions > before; })) << qPrintable(address);
        settle();
        EXPECT_EQ(completions, before + 1) << qPrintable(address);
        EXPECT_TRUE(loader.bodyMarkup().isEmpty()) << qPrintable(address);
        EXPECT_FALSE(loader.busy());
    }
}

TEST_F(PageLoaderTest, FollowsARedirect)
{
    site.server().Get("/old", [](const httplib::Request &, httplib::Response &res) {
        res.set_redirect("/new");
    });
    site.server().Get("/new", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("<body>moved</body>", "text/html");
    });
    site.start();
    ASSERT_TRUE(load(site.url("/old")));
    EXPECT_EQ(loader.bodyMarkup(), "<BODY>moved</BODY>");
    EXPECT_EQ(loader.address(), site.url("/new"));
}

// A page of "first part" and then nothing until the test lets it go on.
class SlowPageTest : public PageLoaderTest
{
protected:
    static constexpr size_t kSlowSize = 100000;

    void SetUp() override
    {
        PageLoaderTest::SetUp();
        site.server().Get("/slow", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(kSlowSize, "text/html",
                                     [this](size_t offset, size_t, httplib::DataSink &sink) {
                const std::string head = "<html><body><p>first part";
                if (offset == 0)
                    return sink.write(head.data(), head.size());
                for (int i = 0; i < 250 && !release && sink.is_writable(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                const std::string rest(kSlowSize - offset, ' ');
                return sink.write(rest.data(), rest.size());
            });
        });
        site.server().Get("/fast", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("<body>fast</body>", "text/html");
        });
        site.start();
    }
};

// A search stopped while its page loads must not parse the first row that had
// arrived: no completion follows, also for a stop from the progress handler.
TEST_F(SlowPageTest, AStoppedLoadNeverCompletes)
{
    QObject::connect(&loader, &PageLoader::progressChange, &loader,
                     [this] { loader.stop(); }, Qt::SingleShotConnection);
    loader.navigate(site.url("/slow"));
    ASSERT_TRUE(waitUntil([&] { return !progress_.isEmpty(); }));
    EXPECT_EQ(progress_.last(), qMakePair(25, int(kSlowSize)));
    EXPECT_FALSE(loader.busy());
    settle();
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(progress_.size(), 1);
    EXPECT_TRUE(loader.bodyMarkup().isEmpty());

    loader.navigate(site.url("/slow"));
    ASSERT_TRUE(waitUntil([&] { return progress_.size() == 2; }));
    loader.stop();
    EXPECT_FALSE(loader.busy());
    settle();
    EXPECT_EQ(completions, 0);
    ASSERT_TRUE(load(site.url("/fast"))); // the loader goes on working
    EXPECT_EQ(loader.bodyMarkup(), "<BODY>fast</BODY>");
}

// Only the newest navigation completes, also when the replaced one was
// stopped and its completion was still on its way.
TEST_F(SlowPageTest, ANewerNavigationReplacesTheLoad)
{
    loader.navigate(site.url("/slow"));
    ASSERT_TRUE(load(site.url("/fast")));
    EXPECT_EQ(loader.bodyMarkup(), "<BODY>fast</BODY>");

    loader.navigate(site.url("/slow"));
    ASSERT_TRUE(waitUntil([&] { return !progress_.isEmpty(); }));
    loader.stop();
    ASSERT_TRUE(load(site.url("/fast")));
    settle();
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(loader.bodyMarkup(), "<BODY>fast</BODY>");
}

// A page over the cap is cut there; the part before it is delivered.
TEST_F(PageLoaderTest, CapsThePageSize)
{
    const std::string page = "<html><body>" + std::string(1 << 20, 'x') + "</body></html>";
    site.server().Get("/huge", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(page, "text/html");
    });
    site.start();
    loader.setSizeLimit(64 * 1024);
    ASSERT_TRUE(load(site.url("/huge")));
    settle();
    EXPECT_EQ(completions, 1);
    const QByteArray body = loader.bodyMarkup();
    EXPECT_TRUE(body.startsWith("<BODY>xxx"));
    EXPECT_TRUE(body.endsWith("xxx</BODY>"));
    EXPECT_EQ(body.size(), 64 * 1024 - qsizetype(strlen("<html>")) + qsizetype(strlen("</BODY>")));
}

// A page is decoded on a worker after its load has ended: a stop meanwhile, or
// the end of the loader, drops it as it drops any completion on its way.
TEST_F(PageLoaderTest, APageStillDecodingIsDroppedByAStopOrTheLoadersEnd)
{
    const std::string page = "<html><body>" + std::string(6 << 20, 'x') + "</body></html>";
    site.server().Get("/big", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(page, "text/html");
    });
    site.start();
    // Returns once the load has ended, while its page is being decoded.
    const auto loadUntilDecoding = [](HttpPageLoader &l, const QString &address) {
        l.navigate(address);
        QElapsedTimer timer;
        timer.start();
        while (l.busy() && timer.elapsed() < 20000)
            QCoreApplication::processEvents();
    };
    loadUntilDecoding(loader, site.url("/big"));
    loader.stop();
    settle();
    EXPECT_EQ(completions, 0);
    ASSERT_TRUE(load(site.url("/big"))); // the same page, not stopped, completes
    EXPECT_EQ(loader.bodyMarkup().size(), qsizetype(6 << 20) + 13);

    int otherCompletions = 0;
    auto other = std::make_unique<HttpPageLoader>();
    QObject::connect(other.get(), &PageLoader::documentComplete, [&] { ++otherCompletions; });
    loadUntilDecoding(*other, site.url("/big"));
    other.reset();
    settle();
    EXPECT_EQ(otherCompletions, 0);
}

TEST_F(SlowPageTest, AStalledPageTimesOutWithWhatArrived)
{
    loader.setTimeout(300);
    ASSERT_TRUE(load(site.url("/slow")));
    EXPECT_EQ(loader.bodyMarkup(), "<BODY><P>first part</BODY>");
}

// A page that drips a byte at a time never stalls, but the deadline ends it:
// it fails like a stalled page, with what had arrived, and completes once.
TEST_F(PageLoaderTest, ADrippingPageFailsAtTheDeadline)
{
    site.server().Get("/drip", [this](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(100000, "text/html",
                                 [this](size_t offset, size_t, httplib::DataSink &sink) {
            const std::string head = "<html><body><p>";
            if (offset == 0)
                return sink.write(head.data(), head.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return !release && sink.write("x", 1);
        });
    });
    site.start();
    loader.setTimeout(2000);
    loader.setDeadline(500);
    loader.navigate(site.url("/drip"));
    ASSERT_TRUE(waitUntil([&] { return completions == 1; }, 5000));
    settle();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(busyAtCompletion);
    const QByteArray body = loader.bodyMarkup();
    EXPECT_TRUE(body.startsWith("<BODY><P>x")) << body.left(40).constData();
    EXPECT_TRUE(body.endsWith("x</BODY>"));
}
