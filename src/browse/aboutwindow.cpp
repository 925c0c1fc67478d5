/*
 * Shows a fixed-size about window whose pages are chosen by a hand-laid row of tool buttons
 * instead of a tab widget. addTab() gives each button the index of its page in the stack, and
 * clicks, showPage() and pageCaption() rely on those numbers being equal. The constructor adds the
 * pages first and then calls layOutTabs(), which needs all the buttons to know where the pages
 * begin. A click on the address only emits homePageWanted(); opening it is left to the receiver.
 */
#include "browse/aboutwindow.h"

#include "browse/abouttexts.h"
#include "widgets/windowutil.h"

#include <QButtonGroup>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>

namespace {

constexpr int PagesWidth = 353;
constexpr int PagesHeight = 300;
constexpr int TabHeight = 22;

} // namespace

AboutWindow::AboutWindow(const QString &homePage, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_homePage(homePage)
{
    setObjectName(QStringLiteral("Tfrmabout"));
    // Closing this window does not count when Qt decides whether the last window is gone and the
    // application should quit.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("关于Tunvale(Orlisk)"));
    setFont(WindowUtil::uiFont(12));
    setFixedSize(368, 309);

    m_pages = new QWidget(this);
    m_pages->setGeometry(8, 0, PagesWidth, PagesHeight);
    m_tabGroup = new QButtonGroup(this);
    m_tabGroup->setExclusive(true);
    m_stack = new QStackedWidget(m_pages);

    addTab(QStringLiteral("版权"), copyrightPage(homePage));
    addTextPage(QStringLiteral("致谢"), AboutTexts::acknowledgements(), false);
    addTextPage(QStringLiteral("按键帮助"), AboutTexts::help(), true);
    addTextPage(QStringLiteral("版本历史"), AboutTexts::releaseHistory(), true);
    layOutTabs();
    connect(m_tabGroup, &QButtonGroup::idClicked, m_stack, &QStackedWidget::setCurrentIndex);
    // Checking a button in code does not emit idClicked, but the stack already shows its first
    // page.
    m_tabs.first()->setChecked(true);
}

QString AboutWindow::linkCaption(const QString &homePage)
{
    return QStringLiteral("请访问 ") + homePage + QStringLiteral("    获取升级信息")
        + QString(18, QLatin1Char(' '));
}

QWidget *AboutWindow::copyrightPage(const QString &homePage)
{
    auto *page = new QWidget;
    const QPixmap picture(QStringLiteral(":/browse/banner.jpg"));
    m_banner = new QLabel(page);
    m_banner->setPixmap(picture);
    const QSize size = picture.isNull() ? QSize(350, 200) : picture.size();
    m_banner->setGeometry((PagesWidth - size.width()) / 2, 4, size.width(), size.height());

    m_version = new QLabel(AboutTexts::version(), m_banner);
    QFont bold = WindowUtil::uiFont(13);
    bold.setBold(true);
    m_version->setFont(bold);
    m_version->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // The label needs its final size before the move, which sets it 8 pixels from the banner's
    // right edge and 6 from its bottom.
    m_version->adjustSize();
    m_version->move(size.width() - m_version->width() - 8,
                    size.height() - m_version->height() - 6);

    // The address comes from tvl.ini: shown as it is written, never as markup.
    m_link = new QLabel(linkCaption(homePage), page);
    m_link->setTextFormat(Qt::PlainText);
    m_link->setStyleSheet(QStringLiteral("color: blue;"));
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->setGeometry(4, size.height() + 14, PagesWidth - 8, 20);
    // A QLabel in plain text has no link to click, so eventFilter() watches for the mouse.
    m_link->installEventFilter(this);
    return page;
}

void AboutWindow::addTextPage(const QString &caption, const QString &text, bool framed)
{
    auto *box = new QPlainTextEdit;
    box->setReadOnly(true);
    box->setPlainText(text);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    if (framed) {
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    } else {
        box->setFrameShape(QFrame::NoFrame);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    box->setAccessibleName(caption);
    addTab(caption, box);
}

void AboutWindow::addTab(const QString &caption, QWidget *page)
{
    auto *tab = new QToolButton(m_pages);
    tab->setText(caption);
    tab->setCheckable(true);
    tab->setAutoRaise(true);
    tab->setFixedHeight(TabHeight);
    // The id is taken before the append, so the first tab gets 0, the same as its page in the
    // stack.
    m_tabGroup->addButton(tab, int(m_tabs.size()));
    m_tabs.append(tab);
    m_stack->addWidget(page);
}

// Tabs stand left to right and wrap into a new row when the next one would
// pass the right edge; the pages fill what is left below them.
void AboutWindow::layOutTabs()
{
    int x = 0;
    int y = 2;
    for (QToolButton *tab : m_tabs) {
        const int width = tab->sizeHint().width() + 10;
        // x > 0 keeps a tab wider than the whole area from leaving an empty row before it. With
        // tabs 100 wide, three stand at 0, 102 and 204; the fourth would end at 406, beyond 353,
        // and starts a row at y = 26.
        if (x > 0 && x + width > PagesWidth) {
            x = 0;
            y += TabHeight + 2;
        }
        tab->setGeometry(x, y, width, TabHeight);
        x += width + 2;
    }
    // One row of tabs gives top 28 and pages 272 high; two rows give 52 and 248.
    const int top = y + TabHeight + 4;
    m_stack->setGeometry(0, top, PagesWidth, PagesHeight - top);
}

// Brings the window up in any case; a page number out of range leaves the current page showing.
void AboutWindow::showPage(int page)
{
    WindowUtil::showWindow(this);
    if (page < 0 || page >= m_tabs.size())
        return;
    // Button and stack are set separately, because setChecked() does not raise the idClicked that
    // links them for the user's clicks.
    m_tabs.at(page)->setChecked(true);
    m_stack->setCurrentIndex(page);
}

int AboutWindow::currentPage() const
{
    return m_stack->currentIndex();
}

QString AboutWindow::pageCaption(int page) const
{
    return page >= 0 && page < m_tabs.size() ? m_tabs.at(page)->text() : QString();
}

QString AboutWindow::pageText(int page) const
{
    const auto *box = qobject_cast<const QPlainTextEdit *>(m_stack->widget(page));
    return box ? box->toPlainText() : QString();
}

bool AboutWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Acts on release of the left button only, and returns true so that the label does not handle
    // the event as well.
    if (watched == m_link && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        emit homePageWanted(m_homePage);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AboutWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimized window; the
    // window then stays where the user put it.
    if (!event->spontaneous())
        WindowUtil::centreOnScreen(this);
}
