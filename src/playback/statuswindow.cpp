#include "playback/statuswindow.h"

#include "core/mainpanel.h"
#include "widgets/windowutil.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>

namespace {

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // Titles and addresses from pages, lists and the bus are shown as they are.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(WindowUtil::uiFont(11));
    label->setStyleSheet(QStringLiteral("color: #00ff00; background: transparent;"));
    label->move(x, y);
    label->adjustSize();
    return label;
}

void setTextIfChanged(QLabel *label, const QString &text, bool autoSize)
{
    if (label->text() == text)
        return;
    label->setText(text);
    if (autoSize)
        label->adjustSize();
}

} // namespace

StatusWindow::StatusWindow(const MainPanel &panel, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_panel(panel)
{
    setObjectName(QStringLiteral("Tfrmstate"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(235, 50);
    setStyleSheet(QStringLiteral("#Tfrmstate { background: #000000; }"));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    m_backdrop = new QFrame(this);
    m_backdrop->setObjectName(QStringLiteral("Panel1"));
    m_backdrop->setGeometry(0, 0, 233, 49);
    m_backdrop->setStyleSheet(QStringLiteral("#Panel1 { background: #000000; }"));
    m_backdrop->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_backdrop, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (m_panelMenu)
            m_panelMenu->popup(m_backdrop->mapToGlobal(at));
    });

    m_playStateLabel = makeLabel(m_backdrop, "lblplaystate", QStringLiteral("状态  "), 8, 8);
    m_timeLabel = makeLabel(m_backdrop, "lbltime", QStringLiteral("时间       "), 168, 8);
    m_songLabel = makeLabel(m_backdrop, "lblstate",
                            QStringLiteral("歌曲信息/TVL－Link II   "), 8, 29);
    m_songLabel->setFixedSize(201, 12);
    m_songLabel->setStyleSheet(QStringLiteral("color: #00ff00; background: #000000;"));
    // Right clicks on the labels reach the panel's menu too.
    for (QLabel *label : {m_playStateLabel, m_timeLabel, m_songLabel})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A long status line is cut at the label's edge; hovering shows all of it.
    WindowUtil::showCutTextOnHover(m_songLabel);

    // The place is set once: its distance from the screen's bottom-right corner.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + area.width() - 236, area.y() + area.height() - 80);
    }

    copyLabels();
    for (auto changed : {&MainPanel::statusLineChanged, &MainPanel::playStateTextChanged,
                         &MainPanel::timeTextChanged})
        connect(&panel, changed, this, &StatusWindow::copyLabels);
}

void StatusWindow::setPanelMenu(QMenu *menu)
{
    m_panelMenu = menu;
}

void StatusWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        emit mainWindowWanted();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void StatusWindow::copyLabels()
{
    // The main window's song label keeps its first caption until the status
    // line is written for the first time; the copy does the same.
    if (m_panel.statusLineWritten())
        setTextIfChanged(m_songLabel, m_panel.statusLine(), false);
    setTextIfChanged(m_playStateLabel, m_panel.playStateText(), true);
    setTextIfChanged(m_timeLabel, m_panel.timeText(), true);
}

QString StatusWindow::playStateText() const
{
    return m_playStateLabel->text();
}

QString StatusWindow::timeText() const
{
    return m_timeLabel->text();
}

QString StatusWindow::songText() const
{
    return m_songLabel->text();
}
