#include "core/textgrid.h"

#include <QMetaObject>

#include <algorithm>
#include <new>

namespace {
constexpr int DefaultColumnWidth = 64;
} // namespace

TextGridModel::TextGridModel(int rows, int columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(std::max(1, columns))
{
    m_cells.resize(std::max(1, rows));
    m_widths.fill(DefaultColumnWidth, m_columns);
}

int TextGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows();
}

int TextGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant TextGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows() || index.column() >= m_columns)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
        return m_cells[index.row()].value(index.column());
    return {};
}

QVariant TextGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Vertical)
        return section;
    return {};
}

void TextGridModel::setRows(int rows)
{
    rows = std::max(1, rows);
    const int old = this->rows();
    if (rows > old) {
        // Everything that allocates happens before the views hear of it, so
        // that running out of memory leaves the grid and its views as they
        // were; the new rows themselves hold no list yet.
        QList<QStringList> grown;
        grown.reserve(rows);
        // Qt's lists do not report an allocation that failed.
        if (grown.capacity() < rows)
            throw std::bad_alloc();
        grown.append(m_cells); // the rows' lists are shared, not copied
        grown.resize(rows);
        beginInsertRows({}, old, rows - 1);
        m_cells.swap(grown);
        endInsertRows();
    } else if (rows < old) {
        beginRemoveRows({}, rows, old - 1);
        m_cells.resize(rows);
        endRemoveRows();
    }
}

void TextGridModel::setColumns(int columns)
{
    columns = std::max({1, m_minimumColumns, columns});
    if (columns == m_columns)
        return;
    // Room first, so that the reset itself allocates nothing. Rows keep their
    // lists when the grid widens: the new columns lie past their ends.
    if (columns > m_columns)
        m_widths.reserve(columns);
    beginResetModel();
    if (columns < m_columns) {
        for (QStringList &row : m_cells) {
            if (row.size() > columns)
                row.resize(columns);
        }
    }
    m_widths.resize(columns, DefaultColumnWidth);
    m_columns = columns;
    endResetModel();
}

void TextGridModel::setMinimumColumns(int columns)
{
    m_minimumColumns = std::max(1, columns);
    if (m_columns < m_minimumColumns)
        setColumns(m_minimumColumns);
}

QString TextGridModel::cell(int row, int column) const
{
    if (row < 0 || row >= rows() || column < 0 || column >= m_columns)
        return {};
    return m_cells[row].value(column);
}

void TextGridModel::setCell(int row, int column, const QString &text)
{
    if (row < 0 || row >= rows() || column < 0 || column >= m_columns)
        return;
    QStringList &texts = m_cells[row];
    if (column >= texts.size()) {
        if (text.isEmpty())
            return;
        texts.resize(m_columns); // once per row, not once per column
    } else if (texts[column] == text) {
        return;
    }
    texts[column] = text;
    if (m_batching) {
        noteBatchedRow(row);
        return;
    }
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void TextGridModel::beginCellBatch()
{
    m_batching = true;
}

void TextGridModel::endCellBatch()
{
    flushCellBatch();
    m_batching = false;
}

void TextGridModel::noteBatchedRow(int row)
{
    if (m_batchFirst < 0) {
        m_batchFirst = m_batchLast = row;
    } else {
        m_batchFirst = std::min(m_batchFirst, row);
        m_batchLast = std::max(m_batchLast, row);
    }
    // Announced when the event loop next runs, unless the batch ends first.
    if (!m_flushPosted) {
        m_flushPosted = true;
        QMetaObject::invokeMethod(this, &TextGridModel::flushCellBatch, Qt::QueuedConnection);
    }
}

void TextGridModel::flushCellBatch()
{
    m_flushPosted = false;
    // Rows may have gone since the texts were stored.
    const int last = std::min(m_batchLast, rows() - 1);
    const int first = m_batchFirst;
    m_batchFirst = m_batchLast = -1;
    if (first < 0 || first > last)
        return;
    emit dataChanged(index(first, 0), index(last, m_columns - 1), {Qt::DisplayRole});
}

QStringList TextGridModel::rowTexts(int row) const
{
    QStringList texts = row >= 0 && row < rows() ? m_cells[row] : QStringList();
    texts.resize(m_columns);
    return texts;
}

int TextGridModel::columnWidth(int column) const
{
    return column >= 0 && column < m_columns ? m_widths[column] : 0;
}

void TextGridModel::setColumnWidth(int column, int width)
{
    if (column < 0 || column >= m_columns || m_widths[column] == width)
        return;
    m_widths[column] = width;
    emit columnWidthChanged(column, width);
}

void TextGridModel::insertRowAt(int row)
{
    row = std::clamp(row, 0, rows());
    beginInsertRows({}, row, row);
    m_cells.insert(row, QStringList());
    endInsertRows();
}

void TextGridModel::removeRowAt(int row)
{
    if (row < 0 || row >= rows() || rows() == 1)
        return;
    beginRemoveRows({}, row, row);
    m_cells.removeAt(row);
    endRemoveRows();
}

void TextGridModel::removeRowRange(int first, int count)
{
    first = std::max(0, first);
    int last = std::min(rows(), first + std::max(0, count)) - 1;
    if (first == 0 && last == rows() - 1)
        --last;
    if (last < first)
        return;
    beginRemoveRows({}, first, last);
    m_cells.remove(first, last - first + 1);
    endRemoveRows();
}

void TextGridModel::clearCells()
{
    for (QStringList &row : m_cells)
        row.clear();
    emit dataChanged(index(0, 0), index(rows() - 1, m_columns - 1), {Qt::DisplayRole});
}

void TextGridModel::setCurrentRow(int row)
{
    if (row == m_currentRow)
        return;
    m_currentRow = row;
    emit currentRowChanged(row);
}
