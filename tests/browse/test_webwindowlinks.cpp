// What the singer and album window lets its browser pane do with an address,
// through a pane that only passes the window's answers on.

#include "browse/webwindow.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A browser pane that keeps the window's events, for the test to raise.
class RecordingView final : public WebView
{
public:
    RecordingView(QWidget *parent, Events events)
        : m_widget(new QWidget(parent)), m_events(std::move(events))
    {
    }
    QWidget *widget() override { return m_widget; }
    void navigate(const QUrl &) override {}
    void back() override {}
    void forward() override {}
    QUrl url() const override { return {}; }
    bool canGoBack() const override { return false; }
    bool canGoForward() const override { return false; }
    void runJavaScript(const QString &, std::function<void(const QString &)>) override {}

    bool wanted(const char *url, bool userClick)
    {
        return m_events.navigationWanted(QUrl::fromEncoded(url), userClick);
    }

private:
    QWidget *m_widget;
    Events m_events;
};

} // namespace

// Web pages browse whoever asks; a song link asks or plays only when the
// user clicked it, and never browses; every other scheme is refused.
TEST(WebWindowLinks, SongLinksNeedTheUsersClickAndOtherSchemesAreRefused)
{
    RecordingView *view = nullptr;
    WebWindow window(QStringLiteral("http://h/"),
                     [&view](QWidget *parent, WebView::Events events, QString *) {
                         auto made = std::make_unique<RecordingView>(parent, std::move(events));
                         view = made.get();
                         return std::unique_ptr<WebView>(std::move(made));
                     });
    window.showCurrent();
    ASSERT_NE(view, nullptr);
    QSignalSpy searches(&window, &WebWindow::searchWanted);
    QSignalSpy media(&window, &WebWindow::mediaWanted);

    const struct { const char *url; bool userClick; bool browses; int searches; int media; }
        cases[] = {
            {"http://h/pigmp3/singer.php?id=3", false, true, 0, 0},
            {"https://h/pigmp3/singer.php?id=3", true, true, 0, 0},
            {"http://h/zsmp3?word=Blue+Lanterns", false, false, 0, 0},
            {"http://h/zsmp3?word=Blue+Lanterns", true, false, 1, 0},
            {"http://h/media/7.mp3", false, false, 0, 0},
            {"http://h/media/7.mp3", true, false, 0, 1},
            {"mms://h/live.wma", true, false, 0, 1},
            {"mailto:someone@example.com", true, false, 0, 0},
            {"smb://127.0.0.1/share", true, false, 0, 0},
            {"tunvaletest:x", false, false, 0, 0},
            {"ftp://h/readme.txt", true, false, 0, 0},
        };
    for (const auto &c : cases) {
        searches.clear();
        media.clear();
        EXPECT_EQ(view->wanted(c.url, c.userClick), c.browses) << c.url << " " << c.userClick;
        EXPECT_EQ(searches.size(), c.searches) << c.url << " " << c.userClick;
        EXPECT_EQ(media.size(), c.media) << c.url << " " << c.userClick;
    }
}
