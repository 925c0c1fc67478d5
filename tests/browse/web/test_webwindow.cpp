// The singer and album window with the real web engine under Xvfb, on
// Tunvale's own site on the loopback. Run by web-test.sh.

#include "browsesite.h"

#include "browse/webwindow.h"
#include "support/loopbackserver.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Stands in for the desktop's opener of the schemes given, recording what
// reaches it, so that nothing outside the test is started.
class DesktopOpener : public QObject
{
    Q_OBJECT
public:
    explicit DesktopOpener(const QStringList &schemes) : m_schemes(schemes)
    {
        for (const QString &scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~DesktopOpener() override
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }

private:
    QStringList m_schemes;
};

const QString Done = QStringLiteral("完毕") + QString(17, QLatin1Char(' '));

struct WebWindowTest : ::testing::Test
{
    BrowseSite site;
    std::unique_ptr<WebWindow> window;

    void SetUp() override
    {
        QApplication::setQuitOnLastWindowClosed(false);
        ASSERT_TRUE(site.start());
        window = std::make_unique<WebWindow>(
            QStringLiteral("http://%1/").arg(site.host()),
            WebWindow::moduleLoader(QStringLiteral(TUNVALE_PROGRAM_DIR "/tunvale-webview.so")));
        window->setSiteHost(site.host());
    }

    // Runs action and waits for a page load to complete on path (and query).
    bool loads(const std::function<void()> &action, const QString &pathAndQuery)
    {
        QSignalSpy status(window.get(), &WebWindow::statusChanged);
        action();
        return waitUntil(
            [&] {
                WebView *view = window->view();
                bool completed = false;
                for (const QList<QVariant> &s : status)
                    completed = completed || s.at(0).toString() == Done;
                if (!view || !completed || window->statusText() != Done)
                    return false;
                const QUrl url = view->url();
                const QString shown =
                    url.path() + (url.hasQuery() ? "?" + url.query() : QString());
                // A trailing "*" takes any rest, such as the site's own ids.
                return pathAndQuery.endsWith('*') ? shown.startsWith(pathAndQuery.chopped(1))
                                                  : shown == pathAndQuery;
            },
            30000);
    }

    // Serves html at path on a second loopback server, started at once.
    QString page(const char *path, const QByteArray &html)
    {
        pages.server().Get(path, [html](const httplib::Request &, httplib::Response &res) {
            res.set_content(html.toStdString(), "text/html; charset=utf-8");
        });
        if (!pages.port())
            pages.start();
        return pages.url(QString::fromLatin1(path));
    }

    // A left click of the mouse at pos in the page, as a user clicks.
    void clickAt(QPoint pos)
    {
        QWidget *input = window->view()->widget()->focusProxy();
        QTest::mouseClick(input ? input : window->view()->widget(), Qt::LeftButton, {}, pos);
    }

    LoopbackServer pages;

    int requests(const QString &target)
    {
        return int(site.log().count(QStringLiteral("GET ") + target + QStringLiteral(" ")));
    }

    // Follows a link as a user does: focused, then Enter pressed on the view
    // (a scripted click would not count as the user's, and the engine would
    // then keep it out of the history).
    void click(const QString &selector, int index = 0)
    {
        // Enter goes to the link only once the page holds it and has given it
        // the focus, however slowly the page's process runs (a load may be
        // reported done before its page can be reached by scripts).
        const QString script =
            QStringLiteral("(function () { const link = document.querySelectorAll('%1')[%2];"
                           " if (!link) return 'missing'; link.focus();"
                           " return String(document.activeElement === link); })()")
                .arg(selector)
                .arg(index);
        QElapsedTimer waited;
        waited.start();
        QString focused;
        while (focused != QLatin1String("true") && waited.elapsed() < 10000) {
            auto answer = std::make_shared<QString>();
            window->view()->runJavaScript(script,
                                          [answer](const QString &value) { *answer = value; });
            waitUntil([&] { return !answer->isEmpty(); }, 2000);
            focused = *answer;
            if (focused != QLatin1String("true"))
                QTest::qWait(200);
        }
        ASSERT_EQ(focused, QStringLiteral("true")) << selector.toStdString();
        QWidget *input = window->view()->widget()->focusProxy();
        QTest::keyClick(input ? input : window->view()->widget(), Qt::Key_Return);
    }
};

} // namespace

// The engine starts only with the window; a category page loads and the label
// reads "完毕"; "后退" with no earlier page does nothing; a link is followed,
// back and forward work, and "当前页面" shows the same page without a request.
TEST_F(WebWindowTest, BrowsesTheSiteWithHistory)
{
    EXPECT_EQ(window->view(), nullptr);
    EXPECT_EQ(window->statusText(), QStringLiteral("浏览器状态") + QString(23, ' '));
    QSignalSpy status(window.get(), &WebWindow::statusChanged);
    ASSERT_TRUE(loads([&] { window->showCategory(QStringLiteral("华人女歌手")); },
                      "/pigmp3/pigcfemale.php"))
        << window->failureText().toStdString();
    EXPECT_TRUE(status.first().at(0).toString() == QStringLiteral("请稍等") + QString(7, ' '));
    EXPECT_EQ(requests("/pigmp3/pigcfemale.php"), 1);
    EXPECT_EQ(window->view()->widget()->size(), QSize(800, 450));

    window->goBack();
    QTest::qWait(500);
    EXPECT_EQ(window->view()->url().path(), QStringLiteral("/pigmp3/pigcfemale.php"));

    ASSERT_TRUE(loads([&] { click("a[href*=\"singer.php\"]"); }, "/pigmp3/singer.php?*"));
    ASSERT_TRUE(loads([&] { window->goBack(); }, "/pigmp3/pigcfemale.php"));
    ASSERT_TRUE(loads([&] { window->goForward(); }, "/pigmp3/singer.php?*"));

    const QUrl shown = window->view()->url();
    const int before = int(site.log().count(QStringLiteral("GET ")));
    window->hide();
    window->showCurrent();
    QTest::qWait(500);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->view()->url(), shown);
    EXPECT_EQ(window->statusText(), Done);
    EXPECT_EQ(int(site.log().count(QStringLiteral("GET "))), before);

    EXPECT_TRUE(loads([&] { window->openSingerIndex(); }, "/pigmp3/pigmp3index.php"));
    EXPECT_TRUE(loads([&] { window->openHomePage(); }, "/"));
    // A page that fails to load completes all the same.
    EXPECT_TRUE(loads([&] { window->navigate(QUrl(site.address("/nosuchpage"))); },
                      "/nosuchpage"));
}

// A search link of a chart page asks for its song by the decoded word, a media
// link asks to play its address; neither leaves the page.
TEST_F(WebWindowTest, SongLinksAreTakenByTunvale)
{
    ASSERT_TRUE(loads(
        [&] {
            window->showCurrent();
            window->navigate(QUrl(site.address("/topsongs.php")));
        },
        "/topsongs.php"))
        << window->failureText().toStdString();
    QSignalSpy searches(window.get(), &WebWindow::searchWanted);
    QSignalSpy media(window.get(), &WebWindow::mediaWanted);
    click("a[data-word]", 1); // the second title: 晨光小调
    ASSERT_TRUE(waitUntil([&] { return searches.size() == 1; }, 10000));
    EXPECT_EQ(searches.at(0).at(0).toString(), QStringLiteral("晨光小调"));
    click("a[data-word]", 0);
    ASSERT_TRUE(waitUntil([&] { return searches.size() == 2; }, 10000));
    EXPECT_EQ(searches.at(1).at(0).toString(), QStringLiteral("Blue Lanterns"));
    EXPECT_EQ(window->view()->url().path(), QStringLiteral("/topsongs.php"));

    ASSERT_TRUE(loads([&] { window->showCategory(QStringLiteral("欧美音乐")); },
                      "/pigmp3/pigwest.php"));
    ASSERT_TRUE(loads([&] { click("a[href*=\"singer.php\"]"); }, "/pigmp3/singer.php?*"));
    click("a[href*=\"/media/\"]");
    ASSERT_TRUE(waitUntil([&] { return media.size() == 1; }, 10000));
    const QString address = media.at(0).at(1).toString();
    EXPECT_TRUE(address.startsWith(site.address("/media/"))) << address.toStdString();
    EXPECT_TRUE(address.endsWith(QLatin1String(".mp3")));
    EXPECT_EQ(window->view()->url().path(), QStringLiteral("/pigmp3/singer.php"));
}

// Links the engine cannot show itself, clicked by the user or made by a
// script of a click on empty space, reach no other program and leave the page.
TEST_F(WebWindowTest, OtherSchemesReachNoOtherProgram)
{
    DesktopOpener opener({QStringLiteral("mailto"), QStringLiteral("smb"),
                          QStringLiteral("tunvaletest")});
    const QString address = page("/schemes.html", R"(<html><body>
<a href="mailto:someone@example.com">mail</a> <a href="smb://127.0.0.1/share">share</a>
<a href="tunvaletest:hello">odd</a> <a href="file:///etc/hostname">local</a>
<a href="data:text/html,hello">data</a>
<div id="space" style="position:absolute; left:300px; top:200px; width:300px; height:150px">
</div>
<script>
document.getElementById('space').addEventListener('click', function () {
    location.href = 'tunvaletest:script';
});
</script></body></html>)");
    ASSERT_TRUE(loads(
        [&] {
            window->showCurrent();
            window->navigate(QUrl(address));
        },
        "/schemes.html"))
        << window->failureText().toStdString();
    for (int i = 0; i < 5; ++i) {
        click("a", i);
        QTest::qWait(300);
    }
    clickAt(QPoint(450, 275));
    QTest::qWait(1500);
    EXPECT_TRUE(opener.opened.isEmpty()) << opener.opened.value(0).toString().toStdString();
    EXPECT_EQ(window->view()->url(), QUrl(address));
}

// Scripts cannot ask for or play a song: not a timer clicking a song link,
// not a change of address to a media file, not a click of the user elsewhere
// that a script turns into one. The user's own click still asks, once.
TEST_F(WebWindowTest, OnlyTheUsersClickRequestsASong)
{
    const QString address = page("/scripted.html", R"(<html><body>
<a id="timed" href="/zsmp3?word=Timed+Song">timed</a>
<a id="mine" href="/zsmp3?word=My+Song">mine</a>
<div id="space" style="position:absolute; left:300px; top:200px; width:300px; height:150px">
</div>
<script>
const timed = document.getElementById('timed');
setInterval(function () { timed.click(); }, 100);
setTimeout(function () { location.href = '/media/jump.mp3'; }, 400);
document.getElementById('space').addEventListener('click', function () {
    timed.click();
    location.href = '/media/space.mp3';
});
</script></body></html>)");
    QSignalSpy searches(window.get(), &WebWindow::searchWanted);
    QSignalSpy media(window.get(), &WebWindow::mediaWanted);
    ASSERT_TRUE(loads(
        [&] {
            window->showCurrent();
            window->navigate(QUrl(address));
        },
        "/scripted.html"))
        << window->failureText().toStdString();
    QTest::qWait(1000);
    clickAt(QPoint(450, 275));
    QTest::qWait(1000);
    EXPECT_TRUE(searches.isEmpty()) << searches.value(0).value(0).toString().toStdString();
    EXPECT_TRUE(media.isEmpty()) << media.value(0).value(1).toString().toStdString();

    click("#mine");
    ASSERT_TRUE(waitUntil([&] { return !searches.isEmpty(); }, 10000));
    QTest::qWait(1000);
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(searches.at(0).at(0).toString(), QStringLiteral("My Song"));
    EXPECT_TRUE(media.isEmpty());
    EXPECT_EQ(window->view()->url(), QUrl(address));
}

#include "test_webwindow.moc"
