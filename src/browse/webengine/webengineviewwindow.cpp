// The web engine module: Tunvale's browser pane on Qt WebEngine. Built as a
// module of its own and loaded at run time, so that only the singer and album
// window ever brings the engine into the process.

#include "browse/webviewwindow.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QRandomGenerator>
#include <QVariant>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

// The engine's own start, exported by its core library. Loaded after the
// application object exists, the engine does not run it by itself; it makes
// the OpenGL context the engine shares with the application.
namespace QtWebEngineCore {
Q_DECL_IMPORT void initialize();
}

namespace {

// Reports each click of the user on a link, in every frame, to the page
// object as a console line: the mark, then the link's address. It runs in a
// world of its own, which the page's scripts can neither see nor change, and
// it counts only the clicks the browser itself made from the user's mouse or
// keys (isTrusted), never those a script made. Its listeners are the first on
// the window, so no page listener can stop the click before they see it.
const char ClickReporter[] = R"(
(function () {
    const mark = '%1';
    const report = function (event) {
        if (!event.isTrusted || !(event.target instanceof Element))
            return;
        const link = event.target.closest('a[href], area[href]');
        if (link && typeof link.href === 'string')
            console.log(mark + link.href);
    };
    window.addEventListener('click', report, true);
    window.addEventListener('auxclick', report, true);
})();
)";

// How long a user's click on a link stands for its navigation.
constexpr qint64 ClickLifetimeMs = 3000;

// Asks Tunvale about every navigation of the page and its frames before it
// begins, and hands no address to other programs.
class LinkPage : public QWebEnginePage
{
public:
    LinkPage(WebView::Events &events, QObject *parent) : QWebEnginePage(parent), m_events(events)
    {
        // The engine would give the desktop an address of a scheme it does
        // not know itself, starting whatever program is set up for it.
        settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);

        // A mark no page can guess, so no page can make a line that reads as
        // a click of the user.
        m_mark = QStringLiteral("tunvale-click:%1%2:")
                     .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
                     .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        QWebEngineScript reporter;
        reporter.setName(QStringLiteral("tunvale-click-reporter"));
        reporter.setWorldId(QWebEngineScript::ApplicationWorld);
        reporter.setInjectionPoint(QWebEngineScript::DocumentCreation);
        reporter.setRunsOnSubFrames(true);
        reporter.setSourceCode(QString::fromLatin1(ClickReporter).arg(m_mark));
        scripts().insert(reporter);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool) override
    {
        const bool userClick = type == NavigationTypeLinkClicked && takeClick(url);
        return m_events.navigationWanted && m_events.navigationWanted(url, userClick);
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceId) override
    {
        if (!message.startsWith(m_mark)) {
            QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceId);
            return;
        }
        // A few clicks are plenty: each is taken by its own navigation at once.
        if (m_clicks.size() >= 8)
            m_clicks.removeFirst();
        QElapsedTimer time;
        time.start();
        m_clicks.append({QUrl(message.mid(m_mark.size())), time});
    }

    // A link that opens a new window stays in this one.
    QWebEnginePage *createWindow(WebWindowType) override { return this; }

private:
    struct Click
    {
        QUrl url;
        QElapsedTimer time;
    };

    // Whether the user clicked a link to url moments ago; that click is then
    // spent, so it stands for one navigation only.
    bool takeClick(const QUrl &url)
    {
        const QString wanted = url.toString(QUrl::FullyEncoded);
        for (qsizetype i = m_clicks.size() - 1; i >= 0; --i) {
            if (m_clicks[i].time.elapsed() > ClickLifetimeMs) {
                m_clicks.remove(0, i + 1);
                return false;
            }
            if (m_clicks[i].url.toString(QUrl::FullyEncoded) == wanted) {
                m_clicks.remove(i);
                return true;
            }
        }
        return false;
    }

    WebView::Events &m_events;
    QString m_mark;
    QList<Click> m_clicks;
};

class EngineView final : public WebView
{
public:
    EngineView(QWidget *parent, Events events) : m_events(std::move(events))
    {
        m_view = new QWebEngineView(parent);
        m_view->setPage(new LinkPage(m_events, m_view));
        QObject::connect(m_view, &QWebEngineView::loadStarted, m_view,
                         [this] { notify(m_events.progress); });
        QObject::connect(m_view, &QWebEngineView::loadProgress, m_view,
                         [this](int) { notify(m_events.progress); });
        QObject::connect(m_view, &QWebEngineView::loadFinished, m_view,
                         [this](bool) { notify(m_events.completed); });
        QObject::connect(m_view->page(), &QWebEnginePage::renderProcessTerminated, m_view,
                         [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                             if (status != QWebEnginePage::NormalTerminationStatus
                                 && m_events.crashed)
                                 m_events.crashed(QStringLiteral("状态 %1，退出码 %2")
                                                      .arg(int(status))
                                                      .arg(code));
                         });
    }

    // The page's events reach this object: the view goes first.
    ~EngineView() override { delete m_view; }

    QWidget *widget() override { return m_view; }
    void navigate(const QUrl &url) override { m_view->setUrl(url); }
    void back() override { m_view->back(); }
    void forward() override { m_view->forward(); }
    QUrl url() const override { return m_view->url(); }
    bool canGoBack() const override { return m_view->history()->canGoBack(); }
    bool canGoForward() const override { return m_view->history()->canGoForward(); }
    void runJavaScript(const QString &script,
                       std::function<void(const QString &value)> done) override
    {
        if (!done) {
            m_view->page()->runJavaScript(script);
            return;
        }
        m_view->page()->runJavaScript(script, [done = std::move(done)](const QVariant &value) {
            done(value.toString());
        });
    }

private:
    static void notify(const std::function<void()> &event)
    {
        if (event)
            event();
    }

    Events m_events;
    QPointer<QWebEngineView> m_view;
};

} // namespace

extern "C" Q_DECL_EXPORT WebView *tunvaleCreateWebView(QWidget *parent, WebView::Events events)
{
    // The engine's sandbox cannot run as root; users are not root, and for
    // them it stays on.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    static const bool started = [] {
        QtWebEngineCore::initialize();
        return true;
    }();
    Q_UNUSED(started);
    return new EngineView(parent, std::move(events));
}
