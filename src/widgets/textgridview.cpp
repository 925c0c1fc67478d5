#include "widgets/textgridview.h"

#include "core/textgrid.h"
#include "widgets/windowutil.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr int ResizeStripHeight = 7;
// Room the cell keeps beside its text (the item's margins), in pixels.
constexpr int CellTextMargin = 6;

// Paints the fixed rows of a grid in the view's header colours, never
// highlighted.
class FixedRowDelegate final : public QStyledItemDelegate
{
public:
    FixedRowDelegate(const int &fixedRows, TextGridView *view)
        : QStyledItemDelegate(view), m_fixedRows(fixedRows), m_view(view)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.row() < m_fixedRows) {
            option->backgroundBrush = m_view->fixedRowBackground();
            option->palette.setColor(QPalette::Text, m_view->fixedRowColour());
            // A fixed row is never drawn as current or selected, even when
            // the view puts its focus there.
            option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        }
    }

private:
    const int &m_fixedRows;
    const TextGridView *m_view;
};

// The thin strip above the columns, drawn in the view's header colours whatever
// the style would draw: a light-to-ground gradient with an edge where a column
// can be dragged.
class ResizeStrip final : public QHeaderView
{
public:
    explicit ResizeStrip(TextGridView *view) : QHeaderView(Qt::Horizontal, view), m_view(view) {}

protected:
    void paintSection(QPainter *painter, const QRect &rect, int) const override
    {
        if (!rect.isValid())
            return;
        const QColor ground = m_view->fixedRowBackground();
        const QColor ink = m_view->fixedRowColour();
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, ground.lighter(120));
        gradient.setColorAt(1, ground);
        painter->fillRect(rect, gradient);
        const QColor edge((ground.red() + ink.red()) / 2, (ground.green() + ink.green()) / 2,
                          (ground.blue() + ink.blue()) / 2);
        painter->fillRect(QRect(rect.right() - 1, rect.top(), 2, rect.height()), edge);
    }

private:
    const TextGridView *m_view;
};

} // namespace

TextGridView::TextGridView(TextGridModel *grid, QWidget *parent)
    : QTableView(parent), m_grid(grid)
{
    // These run before the view's own handlers (connected by setModel), so the
    // selection model's moves during a change are not taken for user input.
    connect(grid, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &TextGridView::beginModelChange);
    connect(grid, &QAbstractItemModel::rowsAboutToBeInserted, this,
            &TextGridView::beginModelChange);
    connect(grid, &QAbstractItemModel::modelAboutToBeReset, this,
            &TextGridView::beginModelChange);

    setHorizontalHeader(new ResizeStrip(this));
    setModel(grid);

    // These run after the view has taken the change in.
    connect(grid, &QAbstractItemModel::rowsRemoved, this, &TextGridView::endModelChange);
    connect(grid, &QAbstractItemModel::rowsInserted, this, &TextGridView::endModelChange);
    connect(grid, &QAbstractItemModel::modelReset, this, [this] {
        applyWidths();
        endModelChange();
    });
    connect(grid, &TextGridModel::currentRowChanged, this, &TextGridView::showCurrentRow);
    connect(grid, &TextGridModel::columnWidthChanged, this, &TextGridView::applyWidths);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (m_following || m_modelChanging > 0 || !current.isValid())
                    return;
                // The user moved it: keep the rows the user marked as they are.
                m_following = true;
                m_grid->setCurrentRow(current.row());
                m_following = false;
            });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) {
                if (!m_applyingWidths)
                    m_grid->setColumnWidth(column, width);
            });

    setItemDelegate(new FixedRowDelegate(m_fixedRows, this));
    setObjectName(QStringLiteral("grid"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone); // a long text is cut at the cell's edge
    verticalHeader()->hide();
    horizontalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setStyleSheet(QStringLiteral(
        "QTableView { background-color: black; color: lime; gridline-color: silver; }"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    applyWidths();
    showCurrentRow();
}

void TextGridView::setRowHeight(int pixels)
{
    verticalHeader()->setDefaultSectionSize(pixels);
}

void TextGridView::setColumnsResizable(bool on)
{
    horizontalHeader()->setVisible(on);
    horizontalHeader()->setFixedHeight(ResizeStripHeight);
    horizontalHeader()->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void TextGridView::setFixedRowBackground(const QColor &colour)
{
    m_fixedRowBackground = colour;
    viewport()->update();
    horizontalHeader()->viewport()->update();
}

void TextGridView::setFixedRowColour(const QColor &colour)
{
    m_fixedRowColour = colour;
    viewport()->update();
    horizontalHeader()->viewport()->update();
}

void TextGridView::setFixedRows(int rows)
{
    m_fixedRows = std::max(0, rows);
    showCurrentRow();
    viewport()->update();
}

bool TextGridView::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString text = index.data(Qt::DisplayRole).toString();
    const int needed = fontMetrics().horizontalAdvance(text) + CellTextMargin;
    if (index.isValid() && !text.isEmpty() && needed > columnWidth(index.column()))
        QToolTip::showText(help->globalPos(), WindowUtil::plainToolTip(text), viewport(),
                           visualRect(index));
    else
        QToolTip::hideText();
    return true;
}

void TextGridView::endModelChange()
{
    m_modelChanging = std::max(0, m_modelChanging - 1);
    if (m_modelChanging == 0)
        showCurrentRow();
}

void TextGridView::showCurrentRow()
{
    if (m_following)
        return;
    if (m_modelChanging > 0)
        return; // endModelChange() shows it once the view has the new rows
    m_following = true;
    const int row = m_grid->currentRow();
    if (row >= m_fixedRows && row >= 0 && row < m_grid->rows()) {
        const QModelIndex index = m_grid->index(row, 0);
        selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    } else {
        selectionModel()->clearCurrentIndex();
        selectionModel()->clearSelection();
    }
    m_following = false;
}

void TextGridView::applyWidths()
{
    m_applyingWidths = true;
    for (int c = 0; c < m_grid->columns(); ++c)
        setColumnWidth(c, std::max(0, m_grid->columnWidth(c)));
    m_applyingWidths = false;
}
