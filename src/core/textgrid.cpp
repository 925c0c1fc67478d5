#include "core/textgrid.h"

#include <algorithm>

namespace {
constexpr int DefaultColumnWidth = 64;

QStringList emptyRow(int columns)
{
    QStringList row;
    row.reserve(columns);
    for (int i = 0; i < columns; ++i)
        row.append(QString());
    return row;
}
} // namespace

TextGridModel::TextGridModel(int rows, int columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(std::max(1, columns))
{
    for (int r = 0; r < std::max(1, rows); ++r)
        m_cells.append(emptyRow(m_columns));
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
        return m_cells[index.row()][index.column()];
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
        // that running out of memory leaves the grid and its views as they were.
        QList<QStringList> added;
        added.reserve(rows - old);
        for (int r = old; r < rows; ++r)
            added.append(emptyRow(m_columns));
        m_cells.reserve(rows);
        beginInsertRows({}, old, rows - 1);
        m_cells.append(std::move(added));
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
    // Room first, so that the reset itself allocates nothing.
    if (columns > m_columns) {
        for (QStringList &row : m_cells)
            row.reserve(columns);
        m_widths.reserve(columns);
    }
    beginResetModel();
    for (QStringList &row : m_cells)
        row.resize(columns);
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
    return m_cells[row][column];
}

void TextGridModel::setCell(int row, int column, const QString &text)
{
    if (row < 0 || row >= rows() || column < 0 || column >= m_columns)
        return;
    QString &slot = m_cells[row][column];
    if (slot == text)
        return;
    slot = text;
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

QStringList TextGridModel::rowTexts(int row) const
{
    if (row < 0 || row >= rows())
        return emptyRow(m_columns);
    return m_cells[row];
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
    m_cells.insert(row, emptyRow(m_columns));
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
        row = emptyRow(m_columns);
    emit dataChanged(index(0, 0), index(rows() - 1, m_columns - 1), {Qt::DisplayRole});
}

void TextGridModel::setCurrentRow(int row)
{
    if (row == m_currentRow)
        return;
    m_currentRow = row;
    emit currentRowChanged(row);
}
