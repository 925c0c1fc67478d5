#include "search/candidatewindow.h"

#include "search/candidatelist.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {
const char *const GridStyle =
    "QTableView { background: black; color: lime; gridline-color: silver;"
    " font-family: 'Tahoma', 'WenQuanYi Micro Hei'; selection-background-color: #1f5f1f; }";
}

CandidateWindow::CandidateWindow(CandidateList &candidates, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint),
      m_candidates(candidates)
{
    setWindowTitle(QStringLiteral("歌曲地址(双击播放)"));
    setFixedSize(417, 395);

    m_grid = new QTableView(this);
    m_grid->setGeometry(0, 0, 417, 322);
    m_grid->setModel(&m_candidates);
    m_grid->setStyleSheet(QString::fromLatin1(GridStyle));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->hide();
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->setAccessibleName(QStringLiteral("候选地址"));
    for (int c = 0; c < m_candidates.columns(); ++c)
        m_grid->setColumnWidth(c, m_candidates.columnWidth(c));

    m_address = new QLineEdit(this);
    m_address->setGeometry(8, 328, 401, 22);
    m_address->setFrame(false);
    m_address->setStyleSheet(QStringLiteral("background: black; color: lime;"));
    m_address->setAccessibleName(QStringLiteral("地址"));

    m_import = new QPushButton(QStringLiteral("如果你搜索的是歌手，请按此键导入所有歌名至点歌单"), this);
    m_import->setGeometry(8, 362, 401, 25);

    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    m_candidates.setCurrentRow(current.row());
            });
    connect(m_grid, &QTableView::clicked, this, [this](const QModelIndex &index) {
        m_candidates.setCurrentRow(index.row());
        m_address->setText(m_candidates.address(index.row()));
    });
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (m_actions.play)
            m_actions.play(index.row());
    });
    connect(m_import, &QPushButton::clicked, this, [this] {
        if (m_actions.importTitles)
            m_actions.importTitles();
    });
    connect(&m_candidates, &TextGridModel::currentRowChanged, this,
            &CandidateWindow::followCurrentRow);
}

void CandidateWindow::followCurrentRow(int row)
{
    // A row past the end, and the header row, leave nothing highlighted.
    if (row < 1 || row >= m_candidates.rows()) {
        m_grid->clearSelection();
        return;
    }
    const QModelIndex index = m_candidates.index(row, 0);
    if (m_grid->currentIndex().row() != row)
        m_grid->setCurrentIndex(index);
    m_grid->selectRow(row);
}

void CandidateWindow::showCentredOn(const QWidget *window)
{
    if (window) {
        const QPoint centre = window->frameGeometry().center();
        move(centre.x() - width() / 2, centre.y() - height() / 2);
    }
    show();
    raise();
    activateWindow();
}
