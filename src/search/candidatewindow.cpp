/*
 * Lays out a fixed-size window over the candidate list and turns clicks into signals. It plays and
 * imports nothing itself: playWanted() and importWanted() leave that to whoever connects them.
 */
#include "search/candidatewindow.h"

#include "search/candidatelist.h"
#include "widgets/textgridview.h"
#include "widgets/windowutil.h"

#include <QLineEdit>
#include <QPushButton>

CandidateWindow::CandidateWindow(CandidateList &candidates, QWidget *parent)
    : QWidget(parent, WindowUtil::fixedWindowFlags()),
      m_candidates(candidates)
{
    // Only closing the main window ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("歌曲地址(双击播放)"));
    // Wide enough for the three columns beside the vertical scroll bar.
    setFixedSize(Width, 395);

    // The child widgets have this window as parent, so Qt deletes them with it.
    m_grid = new TextGridView(&m_candidates, this);
    // The grid ends at 322, the address box spans 328 to 350 and the button 362 to 387, which
    // leaves 8 pixels of the 395 below it.
    m_grid->setGeometry(0, 0, Width, 322);
    m_grid->setFixedRows(1);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setAccessibleName(QStringLiteral("候选地址"));

    m_address = new QLineEdit(this);
    m_address->setGeometry(8, 328, Width - 16, 22);
    m_address->setFrame(false);
    m_address->setStyleSheet(QStringLiteral("background: black; color: lime;"));
    m_address->setAccessibleName(QStringLiteral("地址"));

    m_import = new QPushButton(QStringLiteral("如果你搜索的是歌手，请按此键导入所有歌名至点歌单"), this);
    m_import->setGeometry(8, 362, Width - 16, 25);

    // The address is read at the moment of the click; a later change of the list does not refresh
    // the box here.
    connect(m_grid, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        m_address->setText(m_candidates.address(index.row()));
    });
    connect(m_grid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { emit playWanted(index.row()); });
    connect(m_import, &QPushButton::clicked, this, &CandidateWindow::importWanted);
}

void CandidateWindow::showCentredOn(const QWidget *window)
{
    // Without a visible window to centre over, only the positioning is skipped.
    if (window && window->isVisible())
        WindowUtil::centreOver(this, window);
    WindowUtil::showWindow(this);
}
