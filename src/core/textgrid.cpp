#include "core/textgrid.h"

#include <QMetaObject>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr int DefaultColumnWidth = 64;
// Left-behind texts are squeezed out only past this many units, so that a
// small grid edited often is not copied at every edit.
constexpr qsizetype SqueezeFloor = 64 * 1024;
// Latin-1 bytes to their units, sixteen at a time where SSE2 is there.
void widen(QLatin1StringView text, char16_t *out)
{
    const char *at = text.data();
    const char *const end = at + text.size();
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; end - at >= 16; at += 16, out += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    std::transform(at, end, out, [](char c) { return char16_t(static_cast<unsigned char>(c)); });
}

// Copies count units from `from` to `to`: blocks past the first few
// megabytes go to threads of their own, the first stays on the caller.
void copyInParallel(const char16_t *from, char16_t *to, size_t count)
{
    constexpr size_t MinBlock = 4 << 20; // units: below this a thread costs more than it gives
    const size_t most = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    const size_t blocks = std::clamp<size_t>(count / MinBlock, 1, most);
    const size_t block = (count + blocks - 1) / blocks;
    std::vector<std::thread> helpers;
    for (size_t b = 1; b < blocks; ++b) {
        const size_t at = b * block;
        const size_t size = std::min(block, count - at);
        try {
            helpers.emplace_back([=] { std::memcpy(to + at, from + at, size * sizeof *to); });
        } catch (const std::system_error &) {
            std::memcpy(to + at, from + at, size * sizeof *to); // no thread to be had
        }
    }
    std::memcpy(to, from, std::min(block, count) * sizeof *to);
    for (std::thread &helper : helpers)
        helper.join();
}

} // namespace

TextGridModel::TextGridModel(int rows, int columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(std::max(1, columns))
{
    m_rows.resize(size_t(std::max(1, rows)));
    m_widths.fill(DefaultColumnWidth, m_columns);
}

int TextGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rowsHeld();
}

int TextGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant TextGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowsHeld() || index.column() >= m_columns)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
        return textHeld(index.row(), index.column()).toString();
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
    beforeUse();
    rows = std::max(1, rows);
    const int old = rowsHeld();
    if (rows > old) {
        // Everything that allocates happens before the views hear of it, so
        // that running out of memory leaves the grid and its views as they
        // were; the new rows themselves hold no texts.
        // A list that grows piece by piece (a long load) grows its room by
        // half again each time, so that the rows are not copied per piece.
        if (size_t(rows) > m_rows.capacity() && old > 1)
            m_rows.reserve(std::max(size_t(rows), m_rows.capacity() + m_rows.capacity() / 2));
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
    beforeUse();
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

bool TextGridModel::endsTexts(const Row &row) const
{
    return row.count == 0 || row.start + row.size == qsizetype(m_texts.size());
}

// Appends empty entries up to column, then text's entry, to a row that ends
// where the block ends (see endsTexts()); the row is left as it was when
// memory runs out.
template <typename Text>
void TextGridModel::appendEntries(Row &row, int column, Text text)
{
    const qsizetype length = text.size();
    const size_t end = m_texts.size();
    const size_t added = size_t(LengthUnits) * size_t(column - row.count + 1) + size_t(length);
    m_texts.resize(end + added);
    char16_t *at = m_texts.data() + end;
    for (int c = row.count; c < column; ++c, at += LengthUnits)
        std::fill_n(at, LengthUnits, char16_t(0));
    std::memcpy(at, &length, sizeof length);
    at += LengthUnits;
    if constexpr (std::is_same_v<Text, QLatin1StringView>)
        widen(text, at);
    else
        std::copy_n(text.utf16(), length, at);
    if (row.count == 0)
        row.start = qsizetype(end);
    row.size += qsizetype(added);
    row.count = column + 1;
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
    beforeUse();
    return textHeld(row, column);
}

QStringView TextGridModel::textHeld(int row, int column) const
{
    if (row < 0 || row >= rowsHeld() || column < 0 || column >= m_columns)
        return {};
    return textAt(m_rows[size_t(row)], column);
}

void TextGridModel::rowViews(const std::vector<Row> &rows, const Texts &texts, int columns,
                             int row, std::span<QStringView> views)
{
    std::fill(views.begin(), views.end(), QStringView());
    if (row < 0 || row >= int(rows.size()))
        return;
    const Row &stored = rows[size_t(row)];
    const int count = std::min({stored.count, columns, int(views.size())});
    qsizetype at = stored.start;
    const char16_t *const units = texts.data();
    for (int c = 0; c < count; ++c) {
        qsizetype length;
        std::memcpy(&length, units + at, sizeof length);
        views[size_t(c)] = QStringView(units + at + LengthUnits, length);
        at += LengthUnits + length;
    }
}

void TextGridModel::cellViews(int row, std::span<QStringView> texts) const
{
    beforeUse();
    rowViews(m_rows, m_texts, m_columns, row, texts);
}

TextGridModel::Snapshot TextGridModel::snapshot() const
{
    beforeUse();
    Snapshot copy;
    copy.m_columns = m_columns;
    copy.m_rows = m_rows;
    // The texts of a long list are a hundred megabytes and more: copied by
    // several threads at once, so that most of the time the copy costs (the
    // new memory's first touch) is spent beside the calling thread, which
    // the copy would otherwise hold for over a tenth of a second.
    copy.m_texts.resize(m_texts.size());
    copyInParallel(m_texts.data(), copy.m_texts.data(), m_texts.size());
    copy.m_widths = m_widths;
    copy.m_widths.detach(); // read on another thread: shares nothing with the grid
    return copy;
}

TextGridModel::Snapshot TextGridModel::takeSnapshot()
{
    Snapshot taken;
    taken.m_columns = m_columns;
    taken.m_rows = std::exchange(m_rows, std::vector<Row>(1));
    taken.m_texts = std::exchange(m_texts, Texts());
    taken.m_widths = m_widths;
    taken.m_widths.detach();
    m_garbage = 0;
    return taken;
}

void TextGridModel::adopt(Snapshot &&contents)
{
    beginResetModel();
    m_columns = std::max(contents.m_columns, m_minimumColumns);
    m_rows = std::move(contents.m_rows);
    if (m_rows.empty())
        m_rows.resize(1);
    m_texts = std::move(contents.m_texts);
    const QList<int> before = std::exchange(m_widths, std::move(contents.m_widths));
    m_widths.resize(m_columns, DefaultColumnWidth);
    m_garbage = 0;
    endResetModel();
    for (int c = 0; c < m_columns; ++c) {
        if (c >= before.size() || before[c] != m_widths[c])
            emit columnWidthChanged(c, m_widths[c]);
    }
}

void TextGridModel::setBeforeUse(std::function<void()> hook)
{
    m_beforeUse = std::move(hook);
}

void TextGridModel::runBeforeUse() const
{
    // Dropped before it runs: what it does may use the grid.
    std::exchange(m_beforeUse, {})();
}

int TextGridModel::Snapshot::columnWidth(int column) const
{
    return column >= 0 && column < m_columns ? m_widths[column] : 0;
}

void TextGridModel::Snapshot::cellViews(int row, std::span<QStringView> texts) const
{
    rowViews(m_rows, m_texts, m_columns, row, texts);
}

void TextGridModel::setCell(int row, int column, const QString &text)
{
    setCell(row, column, QStringView(text));
}

void TextGridModel::setCell(int row, int column, QStringView text)
{
    beforeUse();
    if (row < 0 || row >= rowsHeld() || column < 0 || column >= m_columns)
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
        std::copy_n(text.utf16(), text.size(), m_texts.begin() + (old.utf16() - first));
    } else if (column >= stored.count && endsTexts(stored)) {
        // The row ends where the block ends (or holds nothing): the text and
        // the empty columns before it are appended in place.
        appendEntries(stored, column, text);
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
    announceCell(row, column);
}

void TextGridModel::setCell(int row, int column, QLatin1StringView text)
{
    beforeUse();
    if (row < 0 || row >= rowsHeld() || column < 0 || column >= m_columns)
        return;
    Row &stored = m_rows[size_t(row)];
    if (column < stored.count || !endsTexts(stored)) {
        setCell(row, column, QString(text));
        return;
    }
    if (text.isEmpty())
        return;
    appendEntries(stored, column, text);
    announceCell(row, column);
}

void TextGridModel::announceCell(int row, int column)
{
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
    Texts squeezed;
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
    const int last = std::min(m_batchLast, rowsHeld() - 1);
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
    beforeUse();
    if (column < 0 || column >= m_columns || m_widths[column] == width)
        return;
    m_widths[column] = width;
    emit columnWidthChanged(column, width);
}

void TextGridModel::insertRowAt(int row)
{
    beforeUse();
    row = std::clamp(row, 0, rowsHeld());
    if (m_rows.size() == m_rows.capacity())
        m_rows.reserve(m_rows.size() * 2);
    beginInsertRows({}, row, row);
    m_rows.insert(m_rows.begin() + row, Row());
    endInsertRows();
}

void TextGridModel::removeRowAt(int row)
{
    beforeUse();
    if (row < 0 || row >= rowsHeld() || rowsHeld() == 1)
        return;
    beginRemoveRows({}, row, row);
    dropRows(row, row + 1);
    endRemoveRows();
}

void TextGridModel::removeRowRange(int first, int count)
{
    beforeUse();
    first = std::max(0, first);
    int last = std::min(rowsHeld(), first + std::max(0, count)) - 1;
    if (first == 0 && last == rowsHeld() - 1)
        --last;
    if (last < first)
        return;
    beginRemoveRows({}, first, last);
    dropRows(first, last + 1);
    endRemoveRows();
}

void TextGridModel::clearCells()
{
    beforeUse();
    std::fill(m_rows.begin(), m_rows.end(), Row());
    Texts().swap(m_texts);
    m_garbage = 0;
    emit dataChanged(index(0, 0), index(rowsHeld() - 1, m_columns - 1), {Qt::DisplayRole});
}

void TextGridModel::setCurrentRow(int row)
{
    if (row == m_currentRow)
        return;
    m_currentRow = row;
    emit currentRowChanged(row);
}
