/*
 * Lays out the chart grid above one button and wires both to the chart actions, which own the
 * grid's model and must outlive this window's use of it. Caption changes flow in from the actions,
 * and clicks flow back to them.
 */
#include "browse/chartwindow.h"

#include "browse/chartactions.h"
#include "widgets/textgridview.h"
#include "widgets/windowutil.h"

#include <QPushButton>
#include <QShowEvent>

ChartWindow::ChartWindow(ChartActions &actions, const QWidget *mainWindow, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint),
      m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("Tfrmphb"));
    // Keeps this window from counting when Qt decides whether the last window has closed and the
    // application should quit.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("排行榜"));
    setFont(WindowUtil::uiFont(12));
    setFixedSize(315, 321);

    m_grid = new TextGridView(&actions.grid(), this);
    m_grid->setGeometry(8, 8, 297, 273);
    m_grid->setFixedRows(1);
    m_grid->setRowHeight(21);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setAccessibleName(QStringLiteral("排行榜"));

    m_button = new QPushButton(actions.buttonCaption(), this);
    m_button->setGeometry(8, 288, 297, 25);
    connect(&actions, &ChartActions::buttonCaptionChanged, m_button, &QPushButton::setText);
    connect(m_button, &QPushButton::clicked, &actions, &ChartActions::addToPlaylist);
}

void ChartWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; centring then would undo the user's placement.
    if (!event->spontaneous())
        WindowUtil::centreOver(this, m_mainWindow);
}
