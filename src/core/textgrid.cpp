#include "core/textgrid.h"

#include <QMetaObject>
#include <QVarLengthArray>

#include <algorithm>
#include <limits>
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
// Left-behind texts are squeezed out only past this many bytes, so that a
// small grid edited often is not copied at every edit.
constexpr qsizetype SqueezeFloor = 128 * 1024;

char *putHeader(char *at, size_t value)
{
    for (; value >= 0x80; value >>= 7)
        *at++ = char(value | 0x80);
    *at++ = char(value);
    return at;
}

qsizetype headerBytes(size_t value)
{
    qsizetype bytes = 1;
    for (; value >= 0x80; value >>= 7)
        ++bytes;
    return bytes;
}

// One stored entry, read from the offset `at` of its row.
struct Entry
{
    qsizetype begin = 0; // the offset in the row of the header
    const char *text = nullptr;
    qsizetype length = 0; // characters
    bool wide = false;
    qsizetype end = 0; // the offset in the row after the entry

    QAnyStringView view() const
    {
        if (wide)
            return QStringView(reinterpret_cast<const char16_t *>(text), length);
        return QLatin1StringView(text, length);
    }
    QString toString() const
    {
        if (wide)
            return QString(reinterpret_cast<const QChar *>(text), length);
        return QString::fromLatin1(text, length);
    }
};

Entry readEntry(const char *row, qsizetype at)
{
    const qsizetype begin = at;
    size_t value = 0;
    int shift = 0;
    for (;;) {
        const auto byte = static_cast<unsigned char>(row[at++]);
        value |= size_t(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            break;
        shift += 7;
    }
    Entry entry;
    entry.begin = begin;
    entry.wide = value & 1;
    entry.length = qsizetype(value >> 1);
    if (entry.wide && (at & 1))
        ++at;
    entry.text = row + at;
    entry.end = at + (entry.wide ? 2 * entry.length : entry.length);
    return entry;
}

// True when every unit is below 0x100.
bool fitsLatin1(QStringView text)
{
    const char16_t *at = text.utf16();
    const char16_t *const end = at + text.size();
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(short(0xff00));
    for (; end - at >= 8; at += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), _mm_setzero_si128()))
            != 0xffff)
            return false;
    }
#endif
    return std::all_of(at, end, [](char16_t unit) { return unit < 0x100; });
}

// UTF-16 units below 0x100 to their bytes, eight at a time where SSE2 is there.
void narrow(QStringView text, char *out)
{
    const char16_t *at = text.utf16();
    const char16_t *const end = at + text.size();
#if defined(__SSE2__)
    for (; end - at >= 8; at += 8, out += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(units, units));
    }
#endif
    std::transform(at, end, out, [](char16_t unit) { return char(unit); });
}

// Copies count bytes from `from` to `to`: blocks past the first few
// megabytes go to threads of their own, the first stays on the caller.
void copyInParallel(const char *from, char *to, size_t count)
{
    constexpr size_t MinBlock = 8 << 20; // below this a thread costs more than it gives
    const size_t most = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    const size_t blocks = std::clamp<size_t>(count / MinBlock, 1, most);
    const size_t block = (count + blocks - 1) / blocks;
    std::vector<std::thread> helpers;
    for (size_t b = 1; b < blocks; ++b) {
        const size_t at = b * block;
        const size_t size = std::min(block, count - at);
        try {
            helpers.emplace_back([=] { std::memcpy(to + at, from + at, size); });
        } catch (const std::system_error &) {
            std::memcpy(to + at, from + at, size); // no thread to be had
        }
    }
    if (count > 0)
        std::memcpy(to, from, std::min(block, count));
    for (std::thread &helper : helpers)
        helper.join();
}

} // namespace

// The texts of a long list are tens of megabytes: copied by several threads
// at once, so that most of the time the copy costs (the new memory's first
// touch) is spent beside the calling thread.
TextGridModel::Block::Block(const Block &other) : rows(other.rows), garbage(other.garbage)
{
    texts.resize(other.texts.size());
    copyInParallel(other.texts.data(), texts.data(), other.texts.size());
}

QAnyStringView TextGridModel::Incoming::view() const
{
    if (fromUtf16)
        return utf16;
    return latin1;
}

std::shared_ptr<TextGridModel::Block> TextGridModel::emptyBlock(qsizetype rows)
{
    auto block = std::make_shared<Block>();
    block->rows.resize(size_t(std::max<qsizetype>(1, rows)));
    return block;
}

TextGridModel::TextGridModel(int rows, int columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(std::max(1, columns)), m_block(emptyBlock(rows))
{
    m_widths.fill(DefaultColumnWidth, m_columns);
}

void TextGridModel::detach()
{
    m_block = std::make_shared<Block>(*m_block);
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
        return stringHeld(index.row(), index.column());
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
        std::vector<Row> &stored = own().rows;
        if (size_t(rows) > stored.capacity() && old > 1)
            stored.reserve(std::max(size_t(rows), stored.capacity() + stored.capacity() / 2));
        stored.reserve(size_t(rows));
        beginInsertRows({}, old, rows - 1);
        stored.resize(size_t(rows));
        endInsertRows();
    } else if (rows < old) {
        own();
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
    Block &block = own();
    beginResetModel();
    if (columns < m_columns) {
        for (Row &row : block.rows) {
            if (row.count <= columns)
                continue;
            const char *const start = block.texts.data() + row.start;
            qsizetype end = 0;
            for (int c = 0; c < columns; ++c)
                end = readEntry(start, end).end;
            block.garbage += row.size - end;
            row.size = qint32(end);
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

QString TextGridModel::cell(int row, int column) const
{
    beforeUse();
    return stringHeld(row, column);
}

QString TextGridModel::stringHeld(int row, int column) const
{
    return textHeld(row, column).toString();
}

QAnyStringView TextGridModel::cellView(int row, int column) const
{
    beforeUse();
    return textHeld(row, column);
}

QAnyStringView TextGridModel::textHeld(int row, int column) const
{
    if (row < 0 || row >= rowsHeld() || column < 0 || column >= m_columns)
        return {};
    const Row &stored = m_block->rows[size_t(row)];
    if (column >= stored.count)
        return {};
    const char *const start = m_block->texts.data() + stored.start;
    Entry entry;
    for (int c = 0; c <= column; ++c)
        entry = readEntry(start, entry.end);
    return entry.view();
}

void TextGridModel::rowViews(const Block &block, int columns, int row,
                             std::span<QAnyStringView> views)
{
    std::fill(views.begin(), views.end(), QAnyStringView());
    if (row < 0 || row >= int(block.rows.size()))
        return;
    const Row &stored = block.rows[size_t(row)];
    const int count = std::min({stored.count, columns, int(views.size())});
    const char *const start = block.texts.data() + stored.start;
    Entry entry;
    for (int c = 0; c < count; ++c) {
        entry = readEntry(start, entry.end);
        views[size_t(c)] = entry.view();
    }
}

void TextGridModel::cellViews(int row, std::span<QAnyStringView> texts) const
{
    beforeUse();
    rowViews(*m_block, m_columns, row, texts);
}

TextGridModel::Snapshot TextGridModel::snapshot() const
{
    beforeUse();
    Snapshot shared;
    shared.m_columns = m_columns;
    shared.m_block = m_block;
    shared.m_widths = m_widths;
    shared.m_widths.detach(); // read on another thread: shares nothing with the grid
    return shared;
}

TextGridModel::Snapshot TextGridModel::takeSnapshot()
{
    Snapshot taken;
    taken.m_columns = m_columns;
    taken.m_block = std::exchange(m_block, emptyBlock(1));
    taken.m_widths = m_widths;
    taken.m_widths.detach();
    return taken;
}

void TextGridModel::appendRows(const Snapshot &more, int count)
{
    beforeUse();
    count = std::clamp(count, 0, more.rows());
    if (count == 0)
        return;
    const Block &from = *more.m_block;
    Block &block = own();
    const qsizetype size = qsizetype(block.texts.size());
    const qsizetype base = size + (size & 1); // rows start at even offsets
    const int old = rowsHeld();
    block.rows.reserve(block.rows.size() + size_t(count));
    block.texts.reserve(size_t(base) + from.texts.size());
    beginInsertRows({}, old, old + count - 1);
    block.texts.resize(size_t(base) + from.texts.size());
    std::memcpy(block.texts.data() + base, from.texts.data(), from.texts.size());
    qsizetype kept = 0;
    const int columns = m_columns;
    for (int r = 0; r < count; ++r) {
        Row row = from.rows[size_t(r)];
        row.start += base;
        if (row.count > columns) {
            // Cut to the grid's columns, as setColumns() cuts.
            const char *const start = block.texts.data() + row.start;
            qsizetype end = 0;
            for (int c = 0; c < columns; ++c)
                end = readEntry(start, end).end;
            row.size = qint32(end);
            row.count = columns;
        }
        kept += row.size;
        block.rows.push_back(row);
    }
    // What the rows appended do not hold is left behind.
    block.garbage += (base - size) + (qsizetype(from.texts.size()) - kept);
    squeezeTexts();
    endInsertRows();
}

void TextGridModel::adopt(Snapshot &&contents)
{
    std::shared_ptr<Block> block = std::move(contents.m_block);
    if (!block || block->rows.empty())
        block = emptyBlock(1);
    beginResetModel();
    m_columns = std::max(contents.m_columns, m_minimumColumns);
    m_block = std::move(block);
    const QList<int> before = std::exchange(m_widths, std::move(contents.m_widths));
    m_widths.resize(m_columns, DefaultColumnWidth);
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

void TextGridModel::Snapshot::cellViews(int row, std::span<QAnyStringView> texts) const
{
    if (!m_block) {
        std::fill(texts.begin(), texts.end(), QAnyStringView());
        return;
    }
    rowViews(*m_block, m_columns, row, texts);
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
    if (pointsIntoTexts(text.utf16())) {
        // A text of this grid moves when the block grows: copy it first.
        setCell(row, column, text.toString());
        return;
    }
    Incoming incoming;
    incoming.utf16 = text;
    incoming.fromUtf16 = true;
    incoming.wide = !fitsLatin1(text);
    setText(row, column, incoming);
}

void TextGridModel::setCell(int row, int column, QLatin1StringView text)
{
    beforeUse();
    if (row < 0 || row >= rowsHeld() || column < 0 || column >= m_columns)
        return;
    if (pointsIntoTexts(text.data())) {
        setCell(row, column, QString(text));
        return;
    }
    Incoming incoming;
    incoming.latin1 = text;
    setText(row, column, incoming);
}

bool TextGridModel::pointsIntoTexts(const void *at) const
{
    const char *const first = m_block->texts.data();
    const char *const byte = static_cast<const char *>(at);
    return std::greater_equal<>()(byte, first)
        && std::less<>()(byte, first + m_block->texts.size());
}

namespace {

// The bytes the entry of text takes at offset `at` of its row.
qsizetype entryBytes(qsizetype at, qsizetype length, bool wide)
{
    qsizetype end = at + headerBytes((size_t(length) << 1) | size_t(wide));
    if (wide && (end & 1))
        ++end;
    return end - at + (wide ? 2 * length : length);
}

} // namespace

void TextGridModel::setText(int row, int column, const Incoming &text)
{
    const qsizetype length = text.length();
    if (column < m_block->rows[size_t(row)].count) {
        const QAnyStringView held = textHeld(row, column);
        if (held.size() == length && QAnyStringView::equal(held, text.view()))
            return;
    } else if (length == 0) {
        return; // empty already
    }
    // Writes the entry at offset `at` of the row that starts at rowStart.
    const auto writeEntry = [&text, length](char *rowStart, qsizetype at) {
        char *out = putHeader(rowStart + at, (size_t(length) << 1) | size_t(text.wide));
        if (text.wide && ((out - rowStart) & 1))
            *out++ = 0;
        if (text.wide)
            std::memcpy(out, text.utf16.utf16(), size_t(length) * 2);
        else if (text.fromUtf16)
            narrow(text.utf16, out);
        else
            std::memcpy(out, text.latin1.data(), size_t(length));
    };
    Block &block = own();
    Row &stored = block.rows[size_t(row)];
    const auto fail = [] { throw std::bad_alloc(); };
    if (column < stored.count) {
        const char *const start = block.texts.data() + stored.start;
        Entry old;
        for (int c = 0; c <= column; ++c)
            old = readEntry(start, old.end);
        if (old.wide == text.wide && old.length == length) {
            // Same header, same room: written where it stands.
            writeEntry(block.texts.data() + stored.start, old.begin);
            announceCell(row, column);
            return;
        }
    }
    const bool endsTexts = stored.count == 0
                        || stored.start + stored.size == qsizetype(block.texts.size());
    if (column >= stored.count && endsTexts) {
        // The row ends where the block ends (or holds nothing): the text and
        // the empty columns before it are appended in place.
        const qsizetype size = qsizetype(block.texts.size());
        const qsizetype start = stored.count == 0 ? size + (size & 1) : stored.start;
        const qsizetype at = stored.count == 0 ? 0 : stored.size;
        const qsizetype gap = column - stored.count;
        const qsizetype added = gap + entryBytes(at + gap, length, text.wide);
        if (at + added > std::numeric_limits<qint32>::max())
            fail();
        block.texts.resize(size_t(start + at + added));
        char *const rowStart = block.texts.data() + start;
        std::fill_n(rowStart + at, gap, char(0));
        writeEntry(rowStart, at + gap);
        if (stored.count == 0) {
            block.garbage += start - size;
            stored.start = start;
        }
        stored.size = qint32(at + added);
        stored.count = column + 1;
        announceCell(row, column);
        return;
    }
    // Rewritten at the end of the block; the old entries are left behind.
    const int count = std::max(stored.count, column + 1);
    QVarLengthArray<char, 512> entries;
    const char *const start = block.texts.data() + stored.start;
    Entry old;
    for (int c = 0; c < count; ++c) {
        if (c < stored.count)
            old = readEntry(start, old.end);
        const qsizetype at = entries.size();
        if (c == column) {
            entries.resize(at + entryBytes(at, length, text.wide));
            writeEntry(entries.data(), at);
            continue;
        }
        const qsizetype oldLength = c < stored.count ? old.length : 0;
        const bool wide = c < stored.count && old.wide;
        entries.resize(at + entryBytes(at, oldLength, wide));
        char *out = putHeader(entries.data() + at, (size_t(oldLength) << 1) | size_t(wide));
        if (wide && ((out - entries.data()) & 1))
            *out++ = 0;
        std::memcpy(out, old.text, size_t(wide ? 2 * oldLength : oldLength));
    }
    if (entries.size() > std::numeric_limits<qint32>::max())
        fail();
    const qsizetype size = qsizetype(block.texts.size());
    const qsizetype pad = size & 1;
    block.texts.resize(size_t(size + pad + entries.size()));
    std::memcpy(block.texts.data() + size + pad, entries.constData(), size_t(entries.size()));
    block.garbage += stored.size + pad;
    stored = {size + pad, qint32(entries.size()), count};
    squeezeTexts();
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

void TextGridModel::reserveText(qsizetype bytes)
{
    try {
        Bytes &texts = own().texts;
        texts.reserve(texts.size() + size_t(std::max<qsizetype>(0, bytes)));
    } catch (const std::bad_alloc &) {
    } catch (const std::length_error &) {
    }
}

void TextGridModel::reserveRows(int rows)
{
    try {
        own().rows.reserve(size_t(std::max(0, rows)));
    } catch (const std::bad_alloc &) {
    } catch (const std::length_error &) {
    }
}

// On a block the caller owns (own()).
void TextGridModel::dropRows(qsizetype first, qsizetype last)
{
    std::vector<Row> &rows = m_block->rows;
    for (qsizetype r = first; r < last; ++r)
        m_block->garbage += rows[size_t(r)].size;
    rows.erase(rows.begin() + first, rows.begin() + last);
    squeezeTexts();
}

// On a block the caller owns (own()).
void TextGridModel::squeezeTexts()
{
    Block &block = *m_block;
    const qsizetype live = qsizetype(block.texts.size()) - block.garbage;
    if (block.garbage <= SqueezeFloor || block.garbage <= live)
        return;
    Bytes squeezed;
    try {
        squeezed.reserve(size_t(live + qsizetype(block.rows.size())));
    } catch (const std::bad_alloc &) {
        return; // tried again at the next change
    }
    for (Row &row : block.rows) {
        if (row.count == 0)
            continue;
        if (squeezed.size() & 1)
            squeezed.push_back(0); // rows start at even offsets
        const auto from = block.texts.cbegin() + row.start;
        row.start = qsizetype(squeezed.size());
        squeezed.insert(squeezed.end(), from, from + row.size);
    }
    block.texts.swap(squeezed);
    block.garbage = 0;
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
    std::vector<Row> &rows = own().rows;
    if (rows.size() == rows.capacity())
        rows.reserve(rows.size() * 2);
    beginInsertRows({}, row, row);
    rows.insert(rows.begin() + row, Row());
    endInsertRows();
}

void TextGridModel::removeRowAt(int row)
{
    beforeUse();
    if (row < 0 || row >= rowsHeld() || rowsHeld() == 1)
        return;
    own();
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
    own();
    beginRemoveRows({}, first, last);
    dropRows(first, last + 1);
    endRemoveRows();
}

void TextGridModel::clearCells()
{
    beforeUse();
    // A new block: one that a snapshot shares is not copied to be emptied.
    m_block = emptyBlock(rowsHeld());
    emit dataChanged(index(0, 0), index(rowsHeld() - 1, m_columns - 1), {Qt::DisplayRole});
}

void TextGridModel::setCurrentRow(int row)
{
    if (row == m_currentRow)
        return;
    m_currentRow = row;
    emit currentRowChanged(row);
}
