// The page loader's contract, run against the fake and the real loader alike,
// so that the fake the search tests rely on cannot drift from the real thing.
#include "fakes/fakepageloader.h"
#include "hosted/httppageloader.h"
#include "support/loopbackserver.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <type_traits>

namespace {

// What the site does with a request.
enum class Page {
    Good,    // answers "<body>ok</body>"
    Failing, // cannot be reached
    Stalled, // sends a first row, then nothing
};

const QByteArray kGoodBody = QByteArrayLiteral("<BODY>ok</BODY>");

// The fake, with a site the test plays: answer() delivers what the site sends
// for the newest request, as the network would.
class FakeSite
{
public:
    PageLoader &loader() { return m_loader; }
    QString address(Page page) const
    {
        return QStringLiteral("http://site.example/%1").arg(int(page));
    }
    void awaitFirstBytes() { m_loader.raiseProgress(25, 100000); }
    void answer()
    {
        if (m_loader.navigations.isEmpty())
            return;
        const QString newest = m_loader.navigations.last();
        if (newest == address(Page::Good))
            m_loader.complete(kGoodBody);
        else if (newest == address(Page::Failing))
            m_loader.fail();
    }

private:
    FakePageLoader m_loader;
};

// The real loader against a loopback site.
class LoopbackSite
{
public:
    LoopbackSite()
    {
        m_server.server().Get("/good", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("<body>ok</body>", "text/html");
        });
        m_server.server().Get("/stalled", [this](const httplib::Request &,
                                                 httplib::Response &res) {
            res.set_content_provider(100000, "text/html",
                                     [this](size_t offset, size_t, httplib::DataSink &sink) {
                const std::string head = "<html><body><p>first row";
                if (offset == 0)
                    return sink.write(head.data(), head.size());
                for (int i = 0; i < 250 && !m_release && sink.is_writable(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return false;
            });
        });
        m_server.start();
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        m_refusedPort = closed.serverPort();
        closed.close();
        QObject::connect(&m_loader, &PageLoader::progressChange, [this] { ++m_progress; });
    }
    ~LoopbackSite() { m_release = true; }

    PageLoader &loader() { return m_loader; }
    QString address(Page page) const
    {
        switch (page) {
        case Page::Good:
            return m_server.url(QStringLiteral("/good"));
        case Page::Failing:
            return QStringLiteral("http://127.0.0.1:%1/").arg(m_refusedPort);
        case Page::Stalled:
            break;
        }
        return m_server.url(QStringLiteral("/stalled"));
    }
    void awaitFirstBytes()
    {
        const int before = m_progress;
        EXPECT_TRUE(waitUntil([&] { return m_progress > before; }));
    }
    // Lets the loads run out, and then a little longer for a late completion.
    void answer()
    {
        waitUntil([&] { return !m_loader.busy(); }, 5000);
        waitUntil([] { return false; }, 200);
    }

private:
    LoopbackServer m_server;
    HttpPageLoader m_loader;
    quint16 m_refusedPort = 0;
    int m_progress = 0;
    std::atomic<bool> m_release = false;
};

template <typename Site>
class PageLoaderContract : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QObject::connect(&loader(), &PageLoader::documentComplete, [this] {
            ++completions;
            busyAtCompletion = loader().busy();
        });
    }
    PageLoader &loader() { return site.loader(); }

    Site site;
    int completions = 0;
    bool busyAtCompletion = true;
};

struct SiteNames
{
    template <typename Site>
    static std::string GetName(int)
    {
        return std::is_same_v<Site, FakeSite> ? "Fake" : "Http";
    }
};

using Sites = ::testing::Types<FakeSite, LoopbackSite>;
TYPED_TEST_SUITE(PageLoaderContract, Sites, SiteNames);

} // namespace

TYPED_TEST(PageLoaderContract, APageCompletesOnce)
{
    this->loader().navigate(this->site.address(Page::Good));
    EXPECT_TRUE(this->loader().busy());
    EXPECT_EQ(this->completions, 0); // never inside the call
    this->site.answer();
    this->site.answer();
    EXPECT_EQ(this->completions, 1);
    EXPECT_FALSE(this->busyAtCompletion);
    EXPECT_EQ(this->loader().bodyMarkup(), kGoodBody);
    EXPECT_EQ(this->loader().address(), this->site.address(Page::Good));
}

TYPED_TEST(PageLoaderContract, AFailedLoadCompletesOnceWithNoBody)
{
    this->loader().navigate(this->site.address(Page::Good));
    this->site.answer();
    this->loader().navigate(this->site.address(Page::Failing));
    EXPECT_EQ(this->completions, 1);
    this->site.answer();
    this->site.answer();
    EXPECT_EQ(this->completions, 2);
    EXPECT_FALSE(this->busyAtCompletion);
    EXPECT_TRUE(this->loader().bodyMarkup().isEmpty());
}

// A stopped search must not parse the half of the page that had arrived.
TYPED_TEST(PageLoaderContract, AStoppedLoadNeverCompletes)
{
    this->loader().stop(); // nothing loads: harmless
    this->loader().navigate(this->site.address(Page::Good));
    this->site.answer();
    this->loader().navigate(this->site.address(Page::Stalled));
    this->site.awaitFirstBytes();
    this->loader().stop();
    EXPECT_FALSE(this->loader().busy());
    this->site.answer();
    this->loader().stop();
    this->site.answer();
    EXPECT_EQ(this->completions, 1);
    EXPECT_EQ(this->loader().bodyMarkup(), kGoodBody); // still the last completed page
}

TYPED_TEST(PageLoaderContract, ANewerNavigationReplacesTheLoad)
{
    for (const Page first : {Page::Stalled, Page::Failing, Page::Good}) {
        const int before = this->completions;
        this->loader().navigate(this->site.address(first));
        this->loader().navigate(this->site.address(Page::Good));
        this->site.answer();
        this->site.answer();
        EXPECT_EQ(this->completions, before + 1) << int(first);
        EXPECT_EQ(this->loader().bodyMarkup(), kGoodBody) << int(first);
    }
}
