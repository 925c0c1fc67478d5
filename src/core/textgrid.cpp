#include "core/textgrid.h"

#include <QMetaObject>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>

namespace {
constexpr int DefaultColumnWidth = 64;
// Left-behind texts are squeezed out only past this many units, so that a
// small grid edited often is not copied at every edit.
constexpr qsizetype SqueezeFloor = 64 * 1024;
} // namespace

TextGridModel::TextGridModel(int rows, int columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(std::max(1, columns))
{
    m_rows.resize(size_t(std::max(1, rows)));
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
        return cell(index.row(), index.column());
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
        // were; the new rows themselves hold no texts.
        m_rows.reserve(size_t(rows));
        beginInsertRows({}, old, rows - 1);
        m_rows.resize(size_t(rows));
        endInsertRows();
    } else if (rows < old) {
        beginRemoveRows({}, rows, old - 1);
        dropRows(rows, old);
        endRemoveRows();
    }
}

void TextGridModel::setColumns(int columns)
{
    columns = std::max({1, m_minimumColumns, columns});
    if (columns == m_columns)
        return;
    // Room first, so that the reset itself allocates nothing. Rows keep their
    // texts when the grid widens: the new columns lie past their counts.
    if (columns > m_columns)
        m_widths.reserve(columns);
    beginResetModel();
    if (columns < m_columns) {
        for (Row &row : m_rows) {
            if (row.count <= columns)
                continue;
            qsizetype end = row.start;
            for (int c = 0; c < columns; ++c)
                end += LengthUnits + entryLength(end);
            m_garbage += row.start + row.size - end;
            row.size = end - row.start;
            row.count = columns;
        }
    }
    m_widths.resize(columns, DefaultColumnWidth);
    m_columns = columns;
    squeezeTexts();
    endResetModel();
}

void TextGridModel::setMinimumColumns(int columns)
{
    m_minimumColumns = std::max(1, columns);
    if (m_columns < m_minimumColumns)
        setColumns(m_minimumColumns);
}

qsizetype TextGridModel::entryLength(qsizetype at) const
{
    qsizetype length;
    std::memcpy(&length, m_texts.data() + at, sizeof length);
    return length;
}

void TextGridModel::appendEntry(QStringView text)
{
    const qsizetype length = text.size();
    char16_t units[LengthUnits];
    std::memcpy(units, &length, sizeof length);
    m_texts.insert(m_texts.end(), units, units + LengthUnits);
    m_texts.insert(m_texts.end(), text.utf16(), text.utf16() + length);
}

QStringView TextGridModel::textAt(const Row &row, int column) const
{
    if (column >= row.count)
        return {};
    qsizetype at = row.start;
    for (int c = 0; c < column; ++c)
        at += LengthUnits + entryLength(at);
    return QStringView(m_texts.data() + at + LengthUnits, entryLength(at));
}

QString TextGridModel::cell(int row, int column) const
{
    return cellView(row, column).toString();
}

QStringView TextGridModel::cellView(int row, int column) const
{
    if (row < 0 || row >= rows() || column < 0 || column >= m_columns)
        return {};
    return textAt(m_rows[size_t(row)], column);
}

void TextGridModel::cellViews(int row, std::span<QStringView> texts) const
{
    std::fill(texts.begin(), texts.end(), QStringView());
    if (row < 0 || row >= rows())
        return;
    const Row &stored = m_rows[size_t(row)];
    const int count = std::min({stored.count, m_columns, int(texts.size())});
    qsizetype at = stored.start;
    for (int c = 0; c < count; ++c) {
        const qsizetype length = entryLength(at);
        texts[size_t(c)] = QStringView(m_texts.data() + at + LengthUnits, length);
        at += LengthUnits + length;
    }
}

void TextGridModel::setCell(int row, int column, const QString &text)
{
    setCell(row, column, QStringView(text));
}

void TextGridModel::setCell(int row, int column, QStringView text)
{
    if (row < 0 || row >= rows() || column < 0 || column >= m_columns)
        return;
    const char16_t *const first = m_texts.data();
    if (std::greater_equal<>()(text.utf16(), first)
        && std::less<>()(text.utf16(), first + m_texts.size())) {
        // A text of this grid moves when the block grows: copy it first.
        setCell(row, column, text.toString());
        return;
    }
    Row &stored = m_rows[size_t(row)];
    const QStringView old = textAt(stored, column);
    if (old == text)
        return;
    const qsizetype end = qsizetype(m_texts.size());
    if (column < stored.count && old.size() == text.size()) {
        std::copy(text.utf16(), text.utf16() + text.size(), m_texts.begin() + (old.utf16() - first));
    } else if (column >= stored.count && (stored.count == 0 || stored.start + stored.size == end)) {
        // The row ends where the block ends (or holds nothing): the text and
        // the empty columns before it are appended in place.
        try {
            for (int c = stored.count; c < column; ++c)
                appendEntry({});
            appendEntry(text);
        } catch (...) {
            m_texts.resize(size_t(end));
            throw;
        }
        if (stored.count == 0)
            stored.start = end;
        stored.size += qsizetype(m_texts.size()) - end;
        stored.count = column + 1;
    } else {
        // Rewritten at the end of the block; the old entries are left behind.
        const int count = std::max(stored.count, column + 1);
        QVarLengthArray<char16_t, 256> entries;
        qsizetype at = stored.start;
        for (int c = 0; c < count; ++c) {
            const qsizetype length = c < stored.count ? entryLength(at) : 0;
            const QStringView entry =
                c == column ? text : QStringView(first + at + LengthUnits, length);
            const qsizetype size = entry.size();
            char16_t units[LengthUnits];
            std::memcpy(units, &size, sizeof size);
            entries.append(units, LengthUnits);
            entries.append(entry.utf16(), size);
            if (c < stored.count)
                at += LengthUnits + length;
        }
        m_texts.insert(m_texts.end(), entries.cbegin(), entries.cend());
        m_garbage += stored.size;
        stored = {end, entries.size(), count};
        squeezeTexts();
    }
    if (m_batching) {
        noteBatchedRow(row);
        return;
    }
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void TextGridModel::reserveText(qsizetype units)
{
    try {
        m_texts.reserve(m_texts.size() + size_t(std::max<qsizetype>(0, units)));
    } catch (const std::bad_alloc &) {
    } catch (const std::length_error &) {
    }
}

void TextGridModel::dropRows(qsizetype first, qsizetype last)
{
    for (qsizetype r = first; r < last; ++r)
        m_garbage += m_rows[size_t(r)].size;
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + last);
    squeezeTexts();
}

void TextGridModel::squeezeTexts()
{
    const qsizetype live = qsizetype(m_texts.size()) - m_garbage;
    if (m_garbage <= SqueezeFloor || m_garbage <= live)
        return;
    std::vector<char16_t> squeezed;
    try {
        squeezed.reserve(size_t(live));
    } catch (const std::bad_alloc &) {
        return; // tried again at the next change
    }
    for (Row &row : m_rows) {
        const auto from = m_texts.cbegin() + row.start;
        row.start = qsizetype(squeezed.size());
        squeezed.insert(squeezed.end(), from, from + row.size);
    }
    m_texts.swap(squeezed);
    m_garbage = 0;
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
    QStringList texts;
    texts.reserve(m_columns);
    for (int c = 0; c < m_columns; ++c)
        texts.append(cell(row, c));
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
    if (m_rows.size() == m_rows.capacity())
        m_rows.reserve(m_rows.size() * 2);
    beginInsertRows({}, row, row);
    m_rows.insert(m_rows.begin() + row, Row());
    endInsertRows();
}

void TextGridModel::removeRowAt(int row)
{
    if (row < 0 || row >= rows() || rows() == 1)
        return;
    beginRemoveRows({}, row, row);
    dropRows(row, row + 1);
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
    dropRows(first, last + 1);
    endRemoveRows();
}

void TextGridModel::clearCells()
{
    std::fill(m_rows.begin(), m_rows.end(), Row());
    std::vector<char16_t>().swap(m_texts);
    m_garbage = 0;
    emit dataChanged(index(0, 0), index(rows() - 1, m_columns - 1), {Qt::DisplayRole});
}

void TextGridModel::setCurrentRow(int row)
{
    if (row == m_currentRow)
        return;
    m_currentRow = row;
    emit currentRowChanged(row);
}
