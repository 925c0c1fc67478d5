#include "playlist/gridfile.h"

#include "core/gbkchars.h"
#include "core/gbktable.h"
#include "core/savefile.h"
#include "core/smallfile.h"
#include "core/text.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <iconv.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <type_traits>

GridFileError::GridFileError(const QString &message, const QString &reason)
    : std::runtime_error(
        (reason.isEmpty() ? message : message + QStringLiteral("：") + reason).toStdString()),
      m_message(message),
      m_reason(reason)
{
}

namespace GridFile {
namespace {

// Bytes are collected in memory and handed to the device in blocks of this size.
constexpr qsizetype WriteBlock = 256 * 1024;
// The most a number of a line takes ("-2147483648"), and the most bytes the
// GB18030 form of one UTF-16 unit takes.
constexpr qsizetype MaxNumberBytes = 11;
constexpr qsizetype MaxBytesPerUnit = 4;

// The first c in bytes, or -1.
qsizetype find(QByteArrayView bytes, char c)
{
    if (bytes.isEmpty())
        return -1;
    const void *at = std::memchr(bytes.data(), c, size_t(bytes.size()));
    return at ? static_cast<const char *>(at) - bytes.data() : -1;
}

// As find(), for a byte expected within a few bytes (the "," after a number).
qsizetype findNear(QByteArrayView bytes, char c)
{
    const auto at = std::find(bytes.cbegin(), bytes.cend(), c);
    return at == bytes.cend() ? -1 : at - bytes.cbegin();
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The common cell text is printable ASCII (nothing below 0x20, nothing from
// 0x80 on): nothing to escape, cut or convert. This looks at eight bytes at a
// time: a byte below 0x20 borrows into its top bit, one from 0x80 on has it.
bool isPlainAscii(QByteArrayView bytes)
{
    constexpr quint64 Blanks = 0x2020202020202020;
    constexpr quint64 TopBits = 0x8080808080808080;
    const char *at = bytes.data();
    const char *const end = at + bytes.size();
#if defined(__SSE2__)
    // Sixteen at a time: taken as signed, a plain byte is not below 0x20.
    const __m128i blank = _mm_set1_epi8(0x20);
    for (; end - at >= 16; at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        if (_mm_movemask_epi8(_mm_cmplt_epi8(chunk, blank)))
            return false;
    }
#endif
    for (; end - at >= 8; at += 8) {
        quint64 word;
        std::memcpy(&word, at, sizeof word);
        if (((word - Blanks) | word) & TopBits)
            return false;
    }
    return std::all_of(at, end, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x80;
    });
}

// Writes text to out as its bytes when it is printable ASCII and returns their
// end; nullptr (out then holds nothing of use) when it is not.
char *narrowPlainAscii(QStringView text, char *out)
{
    const char16_t *at = text.utf16();
    const char16_t *const end = at + text.size();
#if defined(__SSE2__)
    // Eight units at a time: a unit is plain when unit - 0x20 < 0x60 unsigned
    // (SSE2 compares signed, hence the flipped top bit).
    const __m128i blank = _mm_set1_epi16(0x20);
    const __m128i top = _mm_set1_epi16(short(0x8000));
    const __m128i last = _mm_set1_epi16(short(0x8000 + 0x5f));
    for (; end - at >= 8; at += 8, out += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i offset = _mm_xor_si128(_mm_sub_epi16(units, blank), top);
        if (_mm_movemask_epi8(_mm_cmpgt_epi16(offset, last)))
            return nullptr;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(units, units));
    }
#endif
    for (; at < end; ++at) {
        if (*at < 0x20 || *at >= 0x80)
            return nullptr;
        *out++ = char(*at);
    }
    return out;
}

// GB18030 for the cells of one load or save. ASCII and two-byte characters
// go through GbkTable; for other texts opening a converter costs far more than
// converting a title, so one is opened per file in each direction, when the
// first such cell comes. A text it does not convert cleanly (a bad or cut
// sequence, a lone surrogate) goes through Text, whose replacement rules then
// apply. A text decoded lives in one buffer reused for every cell.
class Gb18030Cells
{
public:
    Gb18030Cells() = default;
    Gb18030Cells(const Gb18030Cells &) = delete;
    Gb18030Cells &operator=(const Gb18030Cells &) = delete;
    ~Gb18030Cells()
    {
        for (iconv_t cd : {m_decoder, m_encoder}) {
            if (cd != NoConverter)
                iconv_close(cd);
        }
    }

    // The text of bytes, valid until the next call.
    QStringView decode(QByteArrayView bytes)
    {
        if (isAscii(bytes))
            return decodeAscii(bytes);
        m_text.resize(bytes.size()); // never more units than bytes
        char16_t *const text = reinterpret_cast<char16_t *>(m_text.data());
        if (const qsizetype units = GbkTable::decode(bytes, text); units >= 0)
            return QStringView(text, units);
        const qsizetype units =
            convert(&m_decoder, "UTF-16LE", "GB18030", bytes.data(), bytes.size(),
                    reinterpret_cast<char *>(m_text.data()), m_text.size() * 2);
        if (units < 0) {
            m_text = Text::fromGbk(bytes.toByteArray());
            return m_text;
        }
        return QStringView(m_text).first(units / 2);
    }

    // As decode(), for bytes known to be ASCII.
    QStringView decodeAscii(QByteArrayView bytes)
    {
        m_text.resize(bytes.size());
        return QStringView(m_text.data(), m_latin1Decoder.appendToBuffer(m_text.data(), bytes));
    }

    // Writes the GB18030 form of text to out, which has room for four bytes
    // per unit; returns the bytes written.
    qsizetype encode(QStringView text, char *out)
    {
        if (const qsizetype size = GbkTable::encode(text, out); size >= 0)
            return size;
        const qsizetype size =
            convert(&m_encoder, "GB18030", "UTF-16LE",
                    reinterpret_cast<const char *>(text.utf16()), text.size() * 2,
                    out, text.size() * 4);
        if (size >= 0)
            return size;
        const QByteArray bytes = Text::toGbk(text.toString());
        std::copy(bytes.cbegin(), bytes.cend(), out);
        return bytes.size();
    }

private:
    static inline const iconv_t NoConverter = reinterpret_cast<iconv_t>(-1);

    // The bytes written, or -1 when the text did not convert whole.
    static qsizetype convert(iconv_t *cd, const char *to, const char *from, const char *in,
                             qsizetype inSize, char *out, qsizetype outSize)
    {
        if (*cd == NoConverter)
            *cd = iconv_open(to, from);
        if (*cd == NoConverter)
            return -1;
        iconv(*cd, nullptr, nullptr, nullptr, nullptr);
        char *inPtr = const_cast<char *>(in);
        size_t inLeft = size_t(inSize);
        char *outPtr = out;
        size_t outLeft = size_t(outSize);
        if (iconv(*cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0)
            return -1;
        return qsizetype(outPtr - out);
    }

    iconv_t m_decoder = NoConverter;
    iconv_t m_encoder = NoConverter;
    QStringDecoder m_latin1Decoder{QStringDecoder::Latin1, QStringDecoder::Flag::Stateless};
    QString m_text;
};

// A decimal field: leading blanks skipped, an optional sign, then digits up to
// the first other byte. No digits read as 0; values beyond int saturate.
int readNumber(QByteArrayView field)
{
    qsizetype i = 0;
    while (i < field.size() && field[i] == ' ')
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+')) {
        negative = field[i] == '-';
        ++i;
    }
    constexpr qint64 Limit = qint64(std::numeric_limits<int>::max()) + 1;
    qint64 value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
        value = std::min(Limit, value * 10 + (field[i] - '0'));
    value = negative ? -value : value;
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

// CR and LF would break the line: they travel as TAB and BS.
char escaped(char c)
{
    return c == '\r' ? '\t' : c == '\n' ? '\b' : c;
}

char *writeNumber(char *out, int value)
{
    return std::to_chars(out, out + MaxNumberBytes, value).ptr;
}

// A number and "," formatted for a cell line, copied in one move.
struct Field
{
    Field() = default;
    explicit Field(int value) : size(int(writeNumber(bytes, value) - bytes) + 1)
    {
        bytes[size - 1] = ',';
    }
    // Writes all of bytes (room for them at out) and returns the field's end.
    char *copyTo(char *out) const
    {
        std::memcpy(out, bytes, sizeof bytes);
        return out + size;
    }

    char bytes[MaxNumberBytes + 1] = {};
    int size = 0;
};

// The escaped GB18030 form of a cell's text, written to out (room for
// MaxBytesPerUnit bytes per unit); returns the end of what was written.
char *writeCellText(char *out, QStringView text, Gb18030Cells &codec)
{
    if (char *const end = narrowPlainAscii(text, out))
        return end;
    // CR and LF never stand inside a GB18030 character, so the bytes can be
    // escaped after the conversion.
    char *const end = out + codec.encode(text, out);
    std::transform(out, end, out, escaped);
    return end;
}

// The same for a text as the grid keeps it: printable ASCII as it stands,
// any other through its UTF-16 form.
char *writeCellText(char *out, QAnyStringView text, Gb18030Cells &codec)
{
    return text.visit([&](auto view) -> char * {
        if constexpr (std::is_same_v<decltype(view), QLatin1StringView>) {
            const QByteArrayView bytes(view.data(), view.size());
            if (isPlainAscii(bytes))
                return std::copy(bytes.cbegin(), bytes.cend(), out);
            return writeCellText(out, QStringView(QString(view)), codec);
        } else if constexpr (std::is_same_v<decltype(view), QStringView>) {
            return writeCellText(out, view, codec);
        } else {
            const QString copy = QAnyStringView(view).toString();
            return writeCellText(out, QStringView(copy), codec);
        }
    });
}

// Collects the bytes of a save in a block and hands the device whole blocks.
class BlockWriter
{
public:
    explicit BlockWriter(QIODevice *device)
        : m_device(device), m_block(WriteBlock, Qt::Uninitialized)
    {
    }

    // Room for at least bytes more bytes at the returned position; the caller
    // writes there and passes the end of what it wrote to commit().
    char *room(qsizetype bytes)
    {
        if (m_used + bytes > m_block.size()) {
            flush();
            if (bytes > m_block.size())
                m_block.resize(bytes);
        }
        return m_block.data() + m_used;
    }
    void commit(const char *end) { m_used = end - m_block.constData(); }

    // False once the device refused a write.
    bool ok() const { return m_ok; }
    bool finish()
    {
        flush();
        return m_ok;
    }

private:
    void flush()
    {
        if (m_ok && m_used > 0)
            m_ok = m_device->write(m_block.constData(), m_used) == m_used;
        m_used = 0;
    }

    QIODevice *m_device;
    QByteArray m_block;
    qsizetype m_used = 0;
    bool m_ok = true;
};

// A text holding BS was escaped: its TABs were CRs. Both grids hold one-line
// cells, so a text is cut at its first CR: the escaped text is cut at its
// first CR, or at its first TAB when it holds a BS.
QByteArrayView unescaped(QByteArrayView escaped, QByteArray *buffer)
{
    const bool hasBs = escaped.contains('\b');
    const qsizetype cr = escaped.indexOf('\r');
    const qsizetype tab = hasBs ? escaped.indexOf('\t') : -1;
    const qsizetype cut = cr < 0 ? tab : tab < 0 ? cr : std::min(cr, tab);
    if (cut >= 0)
        escaped.truncate(cut);
    if (!hasBs)
        return escaped;
    *buffer = escaped.toByteArray();
    buffer->replace('\b', '\n');
    return *buffer;
}

void applySize(TextGridModel &grid, QByteArrayView line)
{
    const qsizetype comma = line.indexOf(',');
    int columns = 0;
    int rows = 0;
    if (comma < 0) {
        rows = readNumber(line);
    } else {
        columns = readNumber(line.first(comma));
        rows = readNumber(line.sliced(comma + 1));
    }
    columns = std::clamp(columns, 1, MaxColumns);
    // A grid keeps its minimum of columns: the file's count may be a foreign
    // file's first line, a byte-order mark or a cut file.
    const int kept = std::max(columns, grid.minimumColumns());
    rows = std::clamp(rows, 1, MaxRows);
    rows = int(std::min<qint64>(rows, MaxCells / kept));
    // Change the count that keeps the grid smaller in between first.
    if (qint64(rows) * grid.columns() <= qint64(grid.rows()) * kept) {
        grid.setRows(rows);
        grid.setColumns(kept);
    } else {
        grid.setColumns(kept);
        grid.setRows(rows);
    }
    // The columns past the file's count hold nothing from before, as if the
    // grid had shrunk to the file's count; cell lines of the file may fill them.
    for (int r = 0; r < grid.rows(); ++r) {
        for (int c = columns; c < grid.columns(); ++c)
            grid.setCell(r, c, QString());
    }
}

void applyWidth(TextGridModel &grid, QByteArrayView line)
{
    // "cw " is followed by the column index up to the first ",", then the width.
    const qsizetype comma = line.indexOf(',');
    QByteArrayView index;
    QByteArrayView width;
    if (comma < 0) {
        index = line.size() > 3 ? line.sliced(3) : QByteArrayView();
    } else {
        index = comma > 3 ? line.sliced(3, comma - 3) : QByteArrayView();
        width = line.sliced(comma + 1);
    }
    const int column = readNumber(index);
    if (column >= 0 && column < grid.columns())
        grid.setColumnWidth(column, readNumber(width));
}

// The common field of a cell line: up to nine digits, then ",". Reads it from
// the front of *line and passes it; false (nothing read) for any other field.
bool readPlainField(QByteArrayView *line, int *value)
{
    constexpr qsizetype MaxDigits = 9;
    int number = 0;
    qsizetype i = 0;
    for (; i < line->size() && i <= MaxDigits; ++i) {
        const char c = (*line)[i];
        if (c == ',' && i > 0) {
            *value = number;
            *line = line->sliced(i + 1);
            return true;
        }
        if (i == MaxDigits || c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
    }
    return false;
}

void storeCell(TextGridModel &grid, int row, int column, QByteArrayView field,
               Gb18030Cells &codec)
{
    if (isPlainAscii(field)) {
        grid.setCell(row, column, QLatin1StringView(field));
        return;
    }
    QByteArray buffer;
    grid.setCell(row, column, codec.decode(unescaped(field, &buffer)));
}

void applyCell(TextGridModel &grid, QByteArrayView line, Gb18030Cells &codec)
{
    // A field whose "," is missing reads as 0; the text is what follows the
    // fields that were present.
    int column = 0;
    int row = 0;
    QByteArrayView text = line;
    if (readPlainField(&text, &column) && readPlainField(&text, &row)) {
        if (column < grid.columns() && row < grid.rows())
            storeCell(grid, row, column, text, codec);
        return;
    }
    text = line;
    column = row = 0;
    const qsizetype first = findNear(line, ',');
    if (first >= 0) {
        column = readNumber(line.first(first));
        text = line.sliced(first + 1);
        const qsizetype second = findNear(text, ',');
        if (second >= 0) {
            row = readNumber(text.first(second));
            text = text.sliced(second + 1);
        }
    }
    if (column >= 0 && column < grid.columns() && row >= 0 && row < grid.rows())
        storeCell(grid, row, column, text, codec);
}

// Hands out the lines of a device one by one, without their ends (LF or
// CR LF), reading it in blocks: a byte-wise readLine() is slow on unbuffered
// devices such as QBuffer. A line longer than MaxLineBytes is cut (see
// cutLine()) and the rest of it skipped unread into memory, so a file of any
// size is read in memory of a block and a line.
class LineReader
{
public:
    explicit LineReader(QIODevice *device) : m_device(device) {}

    // The next line, valid until the next call; false at the end.
    bool next(QByteArrayView *line)
    {
        for (;;) {
            const qsizetype found = find(QByteArrayView(m_buffer).sliced(m_scan), '\n');
            if (found >= 0) {
                const qsizetype end = m_scan + found;
                if (m_skipping) {
                    *line = m_longLine;
                    m_skipping = false;
                } else {
                    QByteArrayView text = QByteArrayView(m_buffer).sliced(m_start, end - m_start);
                    if (text.endsWith('\r'))
                        text.chop(1);
                    *line = cutLine(text);
                }
                m_start = m_scan = end + 1;
                return true;
            }
            if (m_atEnd) {
                if (m_skipping) {
                    *line = m_longLine;
                    m_skipping = false;
                } else if (m_start < m_buffer.size()) {
                    *line = cutLine(QByteArrayView(m_buffer).sliced(m_start));
                } else {
                    return false;
                }
                m_start = m_scan = m_buffer.size();
                return true;
            }
            // No line end in the buffer: keep only what the line may keep.
            m_buffer.remove(0, m_skipping ? m_buffer.size() : m_start);
            m_start = 0;
            if (!m_skipping && m_buffer.size() >= MaxLineBytes + MaxCharBytes) {
                // Enough bytes to know where the cut goes.
                m_longLine = cutLine(m_buffer).toByteArray();
                m_skipping = true;
                m_buffer.clear();
            }
            m_scan = m_buffer.size();
            // Read into the buffer's own room: a block allocated per read
            // costs the allocator more than the bytes cost the reader.
            const qsizetype kept = m_buffer.size();
            m_buffer.resize(kept + ReadBlock);
            const qint64 got = m_device->read(m_buffer.data() + kept, ReadBlock);
            m_buffer.truncate(kept + std::max<qint64>(got, 0));
            if (got <= 0)
                m_atEnd = true;
        }
    }

private:
    static constexpr qint64 ReadBlock = 64 * 1024;
    static constexpr qsizetype MaxCharBytes = 4; // the longest GB18030 character

    // A line kept to its first MaxLineBytes bytes, cut before a character that
    // would not fit whole.
    static QByteArrayView cutLine(QByteArrayView line)
    {
        return line.size() <= MaxLineBytes ? line
                                           : line.first(Gbk::prefixLength(line, MaxLineBytes));
    }

    QIODevice *m_device;
    QByteArray m_buffer;
    qsizetype m_start = 0; // where the next line begins
    qsizetype m_scan = 0;  // where the search for its end goes on
    bool m_atEnd = false;
    bool m_skipping = false; // the current line was cut into m_longLine
    QByteArray m_longLine;
};

} // namespace

namespace {

template <typename Grid>
bool writeGrid(const Grid &grid, QIODevice *device)
{
    BlockWriter out(device);
    const int columns = grid.columns();
    const int rows = grid.rows();
    constexpr qsizetype LineEnd = 2;
    char *at = out.room(2 * MaxNumberBytes + 1 + LineEnd);
    at = writeNumber(at, columns);
    *at++ = ',';
    at = writeNumber(at, rows);
    out.commit(std::copy_n("\r\n", LineEnd, at));
    for (int c = 0; c < columns; ++c) {
        at = out.room(3 + 2 * MaxNumberBytes + 1 + LineEnd);
        at = std::copy_n("cw ", 3, at);
        at = writeNumber(at, c);
        *at++ = ',';
        at = writeNumber(at, grid.columnWidth(c));
        out.commit(std::copy_n("\r\n", LineEnd, at));
    }
    // The "COLUMN," and "ROW," fields are formatted once each and copied
    // whole: the room asked for a line holds the longest of both fields.
    QVarLengthArray<Field, 16> columnFields(columns);
    for (int c = 0; c < columns; ++c)
        columnFields[c] = Field(c);
    Gb18030Cells codec;
    QVarLengthArray<QAnyStringView, 16> texts(columns);
    for (int r = 0; r < rows; ++r) {
        grid.cellViews(r, texts);
        const Field rowField(r);
        for (int c = 0; c < columns; ++c) {
            const QAnyStringView text = texts[c];
            if (text.isEmpty())
                continue;
            at = out.room(2 * sizeof(Field::bytes) + MaxBytesPerUnit * text.size() + LineEnd);
            at = columnFields[c].copyTo(at);
            at = rowField.copyTo(at);
            at = writeCellText(at, text, codec);
            out.commit(std::copy_n("\r\n", LineEnd, at));
        }
        if (!out.ok())
            return false;
    }
    return out.finish();
}

} // namespace

bool write(const TextGridModel &grid, QIODevice *device)
{
    return writeGrid(grid, device);
}

bool write(const TextGridModel::Snapshot &grid, QIODevice *device)
{
    return writeGrid(grid, device);
}

void read(TextGridModel &grid, QIODevice *device, const LineCallback &afterLine)
{
    // The cells read are announced together, not one signal each.
    struct Batch
    {
        explicit Batch(TextGridModel &grid) : grid(grid) { grid.beginCellBatch(); }
        ~Batch() { grid.endCellBatch(); }
        TextGridModel &grid;
    } batch(grid);
    // A file holds at least about as many bytes as its cells' texts take; a
    // file of gigabytes (mostly no cells) is not taken at its word.
    constexpr qint64 MaxTextHint = 64 * 1024 * 1024;
    grid.reserveText(qsizetype(std::min(device->bytesAvailable(), MaxTextHint)));
    Gb18030Cells codec;
    LineReader reader(device);
    QByteArrayView line;
    if (!reader.next(&line))
        return;
    if (!line.isEmpty())
        applySize(grid, line);
    if (afterLine)
        afterLine();
    while (reader.next(&line)) {
        if (line.size() >= 2 && line[0] == 'c' && line[1] == 'w')
            applyWidth(grid, line);
        else
            applyCell(grid, line, codec);
        if (afterLine)
            afterLine();
    }
}

LineCallback pendingEventsEvery(int lines)
{
    lines = std::max(1, lines);
    return [lines, count = 0]() mutable {
        if (++count < lines)
            return;
        count = 0;
        QCoreApplication::processEvents();
    };
}

} // namespace GridFile

namespace {

template <typename Grid>
void saveGrid(const Grid &grid, const QString &path)
{
    try {
        SaveFile::write(path,
                        [&grid](QIODevice *device) { return GridFile::write(grid, device); });
    } catch (const SaveFileError &error) {
        throw GridFileError(QStringLiteral("Cannot Create ") + path, error.reason());
    }
}

} // namespace

void SaveGridFile(const TextGridModel &grid, const QString &path)
{
    saveGrid(grid, path);
}

void SaveGridFile(const TextGridModel::Snapshot &grid, const QString &path)
{
    saveGrid(grid, path);
}

void LoadGridFile(TextGridModel &grid, const QString &path, const GridFile::LineCallback &afterLine)
{
    QFile file(path);
    const QString refused = SmallFile::open(file, path);
    if (!refused.isEmpty()) {
        // A missing file needs no reason.
        throw GridFileError(QStringLiteral("Cannot open file ") + path,
                            QFileInfo(path).exists() ? refused : QString());
    }
    if (file.size() > GridFile::MaxFileBytes)
        throw GridFileError(QStringLiteral("Cannot open file ") + path,
                            QStringLiteral("文件过大"));
    GridFile::read(grid, &file, afterLine);
}

bool RestoreKeptGridFile(TextGridModel &grid, const QString &path,
                         const GridFile::LineCallback &afterLine, QString *reason)
{
    try {
        LoadGridFile(grid, path, afterLine);
    } catch (const GridFileError &error) {
        // Nothing kept yet: the grid stays as it is. One that is there but is
        // no file Tunvale reads must not be written over by the empty grid.
        if (!QFileInfo(path).exists())
            return true;
        if (reason)
            *reason = error.reason();
        return false;
    } catch (const std::exception &) {
        grid.setRows(1);
        grid.setColumns(grid.minimumColumns());
        grid.clearCells();
        return false;
    }
    return true;
}
