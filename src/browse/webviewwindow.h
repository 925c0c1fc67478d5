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
class WebView
{
public:
    struct Events
    {
        // A page started loading or made progress.
        std::function<void()> progress;
        // A page load ended, loaded or failed.
        std::function<void()> completed;
        // The user clicked a link; true when Tunvale took it, and the view
        // then does not navigate.
        std::function<bool(const QUrl &url)> linkClicked;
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
    // Runs script in the page, for tests that act as a user on the page.
    virtual void runJavaScript(const QString &script) = 0;
};

// The factory the module exports: a view whose widget is a child of parent.
using WebViewFactory = WebView *(*)(QWidget *parent, WebView::Events events);
inline constexpr char WebViewFactoryName[] = "tunvaleCreateWebView";
inline constexpr char WebViewModuleName[] = "tunvale-webview.so";
