/*
 * Builds a fixed-size window whose browser pane is filled by a view that a loader makes when the
 * window is first shown. Until then navigate() only remembers the latest address, and startView()
 * loads it once the view exists. Page events come back through the callbacks set in startView():
 * loading changes the status label, while allowNavigation() decides where a page may go and turns
 * clicked song links into signals. m_started and m_view together tell three states apart: not yet
 * started, running, and failed to start.
 */
#include "browse/webwindow.h"

#include "browse/browsecatalog.h"
#include "browse/songlink.h"
#include "core/errorsink.h"
#include "widgets/windowutil.h"

#include <QLabel>
#include <QLibrary>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>

WebWindow::WebWindow(const QString &homePage, ViewLoader loader, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint),
      m_homePage(homePage), m_loader(std::move(loader))
{
    setObjectName(QStringLiteral("Tfrmweb"));
    // Qt leaves this window out when it decides whether the last window has closed and the
    // application should quit.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("歌手与专辑"));
    setFont(WindowUtil::uiFont(12));
    setFixedSize(795, 492);

    m_back = new QPushButton(QStringLiteral("后退"), this);
    m_back->setGeometry(8, 10, 65, 28);
    m_forward = new QPushButton(QStringLiteral("前进"), this);
    m_forward->setGeometry(78, 10, 65, 28);
    m_index = new QPushButton(QStringLiteral("访问歌手与专辑主页"), this);
    m_index->setGeometry(148, 10, 170, 28);
    // Page titles and addresses are shown as they are, never as markup.
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setText(idleStatus());
    m_status->setGeometry(330, 10, 300, 28);
    m_home = new QToolButton(this);
    m_home->setText(QStringLiteral("Tunvale主页"));
    m_home->setAutoRaise(true);
    m_home->setCursor(Qt::PointingHandCursor);
    m_home->setGeometry(680, 10, 107, 28);

    m_pane = new QWidget(this);
    // The pane reaches past the window on the left, right and bottom (800 by 450 at -1, 48 in 795
    // by 492), so its outer edges are cut off.
    m_pane->setGeometry(-1, 48, 800, 450);
    m_failure = new QLabel(m_pane);
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setGeometry(20, 20, 760, 400);
    m_failure->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_failure->setWordWrap(true);
    m_failure->hide();

    connect(m_back, &QPushButton::clicked, this, &WebWindow::goBack);
    connect(m_forward, &QPushButton::clicked, this, &WebWindow::goForward);
    connect(m_index, &QPushButton::clicked, this, &WebWindow::openSingerIndex);
    connect(m_home, &QToolButton::clicked, this, &WebWindow::openHomePage);
}

WebWindow::~WebWindow()
{
    // The view's widget goes before the window's other children.
    m_view.reset();
}

WebWindow::ViewLoader WebWindow::moduleLoader(const QString &modulePath)
{
    return [modulePath](QWidget *parent, WebView::Events events, QString *error) {
        QLibrary module(modulePath);
        // Kept loaded for the rest of the run: the engine cannot be unloaded.
        module.setLoadHints(QLibrary::PreventUnloadHint);
        // resolve() loads the module first, so a file that cannot be loaded and a missing factory
        // symbol both give null here, with the reason in errorString().
        const auto create = reinterpret_cast<WebViewFactory>(module.resolve(WebViewFactoryName));
        if (!create) {
            *error = module.errorString();
            return std::unique_ptr<WebView>();
        }
        return std::unique_ptr<WebView>(create(parent, std::move(events)));
    };
}

QString WebWindow::idleStatus()
{
    return QStringLiteral("浏览器状态") + QString(23, QLatin1Char(' '));
}

QString WebWindow::loadingStatus()
{
    return QStringLiteral("请稍等") + QString(7, QLatin1Char(' '));
}

QString WebWindow::doneStatus()
{
    return QStringLiteral("完毕") + QString(17, QLatin1Char(' '));
}

QString WebWindow::statusText() const
{
    return m_status->text();
}

QString WebWindow::failureText() const
{
    // isHidden() looks at the label's own flag, so the text is also returned while the window
    // itself is not on screen.
    return m_failure->isHidden() ? QString() : m_failure->text();
}

void WebWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example on a restore from
    // minimised; the window then keeps its place.
    if (event->spontaneous())
        return;
    WindowUtil::centreOnScreen(this);
    startView();
}

void WebWindow::startView()
{
    if (m_started)
        return;
    // Set before the loader runs, so a start that failed is not tried again at later shows.
    m_started = true;
    WebView::Events events;
    events.progress = [this] { showStatus(loadingStatus()); };
    events.completed = [this] { showStatus(doneStatus()); };
    events.navigationWanted = [this](const QUrl &url, bool userClick) {
        return allowNavigation(url, userClick);
    };
    events.crashed = [this](const QString &reason) {
        m_failure->setText(QStringLiteral("网页浏览组件的页面进程意外结束（%1）。"
                                          "请再次打开一个页面。")
                               .arg(reason));
        m_failure->show();
        // The view's widget is made after this label and would otherwise lie on top of it.
        m_failure->raise();
    };
    QString error;
    // Without a loader the view stays null and error stays empty, so the text below is its fixed
    // sentence alone.
    if (m_loader)
        m_view = m_loader(m_pane, std::move(events), &error);
    if (!m_view) {
        m_failure->setText(QStringLiteral("无法启动网页浏览组件，歌手与专辑页面不能显示。\n\n")
                           + error);
        m_failure->show();
        return;
    }
    QWidget *pane = m_view->widget();
    pane->setGeometry(0, 0, m_pane->width(), m_pane->height());
    pane->show();
    // The address is handed over and m_pending emptied in one step; from here on navigate() goes
    // straight to the view.
    if (!m_pending.isEmpty())
        m_view->navigate(std::exchange(m_pending, QUrl()));
}

void WebWindow::showStatus(const QString &text)
{
    m_status->setText(text);
    emit statusChanged(text);
}

// A song link always returns false, so the page stays, and the signal, sent only for a user's
// click, is its whole effect. Any other address still has to pass browses().
bool WebWindow::allowNavigation(const QUrl &url, bool userClick)
{
    const SongLink::Meaning meaning = SongLink::classify(url);
    switch (meaning.kind) {
    case SongLink::Kind::Search:
        if (userClick)
            emit searchWanted(meaning.text);
        return false;
    case SongLink::Kind::Media:
        if (userClick)
            emit mediaWanted(meaning.text, meaning.address);
        return false;
    case SongLink::Kind::Browse:
        break;
    }
    return SongLink::browses(url);
}

void WebWindow::showCategory(const QString &caption)
{
    WindowUtil::showWindow(this);
    if (const BrowseCatalog::SingerCategory *category = BrowseCatalog::singerCategory(caption))
        navigate(QUrl(BrowseCatalog::siteAddress(m_siteHost, category->path)));
}

void WebWindow::showCurrent()
{
    WindowUtil::showWindow(this);
}

void WebWindow::navigate(const QUrl &url)
{
    // With a view, a new navigation clears the message a crash left. After a failed start the
    // message is shown again and the address is dropped.
    m_failure->setVisible(!m_view && m_started);
    if (m_view)
        m_view->navigate(url);
    else if (!m_started)
        m_pending = url;
}

void WebWindow::goBack()
{
    // An exception from the view ends here, and the user gets no message.
    guarded([this] {
        if (m_view)
            m_view->back();
    });
}

void WebWindow::goForward()
{
    guarded([this] {
        if (m_view)
            m_view->forward();
    });
}

void WebWindow::openSingerIndex()
{
    navigate(QUrl(BrowseCatalog::siteAddress(m_siteHost, BrowseCatalog::singerIndexPath())));
}

void WebWindow::openHomePage()
{
    navigate(QUrl(m_homePage));
}
