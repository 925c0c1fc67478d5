// The web engine module: Tunvale's browser pane on Qt WebEngine. Built as a
// module of its own and loaded at run time, so that only the singer and album
// window ever brings the engine into the process.

#include "browse/webviewwindow.h"

#include <QPointer>
#include <QWebEngineHistory>
#include <QWebEnginePage>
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
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool) override
    {
        return m_events.navigationWanted
            && m_events.navigationWanted(url, type == NavigationTypeLinkClicked);
    }

    // A link that opens a new window stays in this one.
    QWebEnginePage *createWindow(WebWindowType) override { return this; }

private:
    WebView::Events &m_events;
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
    void runJavaScript(const QString &script) override { m_view->page()->runJavaScript(script); }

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
