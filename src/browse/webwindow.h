#pragma once

#include "browse/webviewwindow.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QToolButton;

// "歌手与专辑": the singer and album browser, a fixed 795 × 492 window with a
// system menu and a minimise box, centred on the screen each time it opens:
// "后退", "前进", "访问歌手与专辑主页", the status label and "Tunvale主页" along
// the top, the browser pane below. Hidden at start; closing it only hides it,
// so its page and history stay.
//
// The browser pane is created when the window is first shown, never before;
// an address asked for earlier is loaded then. When the web engine cannot
// start, the pane says so and the buttons do nothing.
//
// Pages browse on http and https alone. A song link (SongLink) the user
// clicked asks for its song or plays, and the page stays; a song link any
// other way (a script's click or change of address, a redirect, a form) does
// nothing. Every other address is refused.
class WebWindow : public QWidget
{
    Q_OBJECT
public:
    // Makes the browser pane, or returns null with the reason in error.
    using ViewLoader = std::function<std::unique_ptr<WebView>(
        QWidget *parent, WebView::Events events, QString *error)>;

    // homePage: the address "Tunvale主页" opens.
    WebWindow(const QString &homePage, ViewLoader loader, QWidget *parent = nullptr);
    ~WebWindow() override;

    // The loader of the web engine module at modulePath.
    static ViewLoader moduleLoader(const QString &modulePath);

    QString homePage() const { return m_homePage; }

    // The chart site's host, with its port when it has one.
    void setSiteHost(const QString &host) { m_siteHost = host; }

    // A category entry: shows the window, then loads the page (the chart
    // site's path) anew. An unknown caption only shows the window.
    void showCategory(const QString &caption);
    // "当前页面": shows the window with its page as it is, loading nothing.
    void showCurrent();
    void navigate(const QUrl &url);
    void goBack();
    void goForward();
    void openSingerIndex();
    void openHomePage();

    static QString idleStatus();    // "浏览器状态" and 23 blanks
    static QString loadingStatus(); // "请稍等" and 7 blanks
    static QString doneStatus();    // "完毕" and 17 blanks

    // For tests and the accessibility bus.
    QString statusText() const;
    WebView *view() const { return m_view.get(); }
    // The text shown instead of the browser when the engine cannot start.
    QString failureText() const;

signals:
    // The status label now reads text (after every progress and completion).
    void statusChanged(const QString &text);
    // A chart-site search link was clicked: request this song.
    void searchWanted(const QString &word);
    // A direct media link was clicked: play it as the only candidate.
    void mediaWanted(const QString &title, const QString &address);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void startView();
    void showStatus(const QString &text);
    bool allowNavigation(const QUrl &url, bool userClick);

    QString m_homePage;
    QString m_siteHost;
    ViewLoader m_loader;
    std::unique_ptr<WebView> m_view;
    bool m_started = false;
    QUrl m_pending;
    QWidget *m_pane;
    QLabel *m_failure;
    QLabel *m_status;
    QPushButton *m_back;
    QPushButton *m_forward;
    QPushButton *m_index;
    QToolButton *m_home;
};
