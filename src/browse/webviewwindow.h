#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// The browser pane of the singer and album window, as the web engine module
// (tunvale-webview.so in the program folder) provides it. The module is
// loaded only when the window is first shown, so Tunvale never maps or starts
// the web engine for users who do not open it. Plain C++ with everything
// inline, so that Tunvale and the module share no symbol but the factory.
// User-interface thread only.
//
// The view hands nothing to other programs: an address the engine cannot
// show itself (mailto:, smb:, an unknown scheme) is refused, never passed to
// the desktop, and scripts cannot open windows.
class WebView
{
public:
    struct Events
    {
        // A page started loading or made progress.
        std::function<void()> progress;
        // A page load ended, loaded or failed.
        std::function<void()> completed;
        // The page, or any frame in it, is about to go to url; false keeps it
        // where it is. userClick: the user clicked a link to exactly url, with
        // the mouse or a key on the link itself, moments ago; never true for a
        // script's click, a script's change of address, a form or a redirect.
        // Each click counts for one navigation.
        std::function<bool(const QUrl &url, bool userClick)> navigationWanted;
        // The engine's page process ended abnormally; the text says how.
        std::function<void(const QString &reason)> crashed;
    };

    virtual ~WebView() = default;
    // The widget to place in the window, owned by the view's parent.
    virtual QWidget *widget() = 0;
    virtual void navigate(const QUrl &url) = 0;
    // No earlier or later page is no error: nothing happens.
    virtual void back() = 0;
    virtual void forward() = 0;
    virtual QUrl url() const = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    // Runs script in the page, for tests that act as a user on the page;
    // done, when given, gets the script's value as text once it has run.
    virtual void runJavaScript(const QString &script,
                               std::function<void(const QString &value)> done = {}) = 0;
};

// The factory the module exports: a view whose widget is a child of parent.
using WebViewFactory = WebView *(*)(QWidget *parent, WebView::Events events);
inline constexpr char WebViewFactoryName[] = "tunvaleCreateWebView";
inline constexpr char WebViewModuleName[] = "tunvale-webview.so";
