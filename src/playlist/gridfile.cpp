#include "playlist/gridfile.h"

#include "core/gbkchars.h"
#include "core/savefile.h"
#include "core/text.h"

#include <QCoreApplication>
#include <QFile>
#include <QIODevice>

#include <iconv.h>

#include <algorithm>
#include <charconv>
#include <limits>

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
constexpr qsizetype WriteBlock = 64 * 1024;

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// GB18030 for the cells of one load or save. Opening a converter costs far
// more than converting a title, so one is opened per file in each direction,
// when the first non-ASCII cell comes. A text it does not convert cleanly (a
// bad or cut sequence, a lone surrogate) goes through Text, whose replacement
// rules then apply; ASCII needs no converter at all.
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

    QString decode(QByteArrayView bytes)
    {
        if (isAscii(bytes))
            return QString::fromLatin1(bytes);
        QString text(bytes.size(), Qt::Uninitialized); // never more units than bytes
        const qsizetype units =
            convert(&m_decoder, "UTF-16LE", "GB18030", bytes.data(), bytes.size(),
                    reinterpret_cast<char *>(text.data()), text.size() * 2);
        if (units < 0)
            return Text::fromGbk(bytes.toByteArray());
        text.truncate(units / 2);
        return text;
    }

    QByteArray encode(const QString &text)
    {
        if (isAscii(text))
            return text.toLatin1();
        QByteArray bytes(text.size() * 4, Qt::Uninitialized); // four bytes at most per unit
        const qsizetype size =
            convert(&m_encoder, "GB18030", "UTF-16LE",
                    reinterpret_cast<const char *>(text.utf16()), text.size() * 2,
                    bytes.data(), bytes.size());
        if (size < 0)
            return Text::toGbk(text);
        bytes.truncate(size);
        return bytes;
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
void appendEscaped(QByteArray *out, QByteArray text)
{
    if (text.contains('\r') || text.contains('\n')) {
        text.replace('\r', '\t');
        text.replace('\n', '\b');
    }
    out->append(text);
}

void appendNumber(QByteArray *out, int value)
{
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out->append(digits, result.ptr - digits);
}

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

void applyCell(TextGridModel &grid, QByteArrayView line, Gb18030Cells &codec)
{
    // A field whose "," is missing reads as 0; the text is what follows the
    // fields that were present.
    int column = 0;
    int row = 0;
    QByteArrayView text = line;
    const qsizetype first = line.indexOf(',');
    if (first >= 0) {
        column = readNumber(line.first(first));
        text = line.sliced(first + 1);
        const qsizetype second = text.indexOf(',');
        if (second >= 0) {
            row = readNumber(text.first(second));
            text = text.sliced(second + 1);
        }
    }
    if (column >= 0 && column < grid.columns() && row >= 0 && row < grid.rows()) {
        QByteArray buffer;
        grid.setCell(row, column, codec.decode(unescaped(text, &buffer)));
    }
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
            const qsizetype end = m_buffer.indexOf('\n', m_scan);
            if (end >= 0) {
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
        return line.first(Gbk::prefixLength(line, MaxLineBytes));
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

bool write(const TextGridModel &grid, QIODevice *device)
{
    QByteArray out;
    out.reserve(WriteBlock + 4096);
    const auto flush = [&out, device](qsizetype atLeast) {
        if (out.size() < atLeast)
            return true;
        const bool ok = device->write(out) == out.size();
        out.clear();
        return ok;
    };

    const int columns = grid.columns();
    const int rows = grid.rows();
    appendNumber(&out, columns);
    out += ',';
    appendNumber(&out, rows);
    out += "\r\n";
    for (int c = 0; c < columns; ++c) {
        out += "cw ";
        appendNumber(&out, c);
        out += ',';
        appendNumber(&out, grid.columnWidth(c));
        out += "\r\n";
    }
    Gb18030Cells codec;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QString text = grid.cell(r, c);
            if (text.isEmpty())
                continue;
            appendNumber(&out, c);
            out += ',';
            appendNumber(&out, r);
            out += ',';
            appendEscaped(&out, codec.encode(text));
            out += "\r\n";
        }
        if (!flush(WriteBlock))
            return false;
    }
    return flush(0);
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
        if (line.startsWith("cw"))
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

void SaveGridFile(const TextGridModel &grid, const QString &path)
{
    try {
        SaveFile::write(path,
                        [&grid](QIODevice *device) { return GridFile::write(grid, device); });
    } catch (const SaveFileError &error) {
        throw GridFileError(QStringLiteral("Cannot Create ") + path, error.reason());
    }
}

void LoadGridFile(TextGridModel &grid, const QString &path, const GridFile::LineCallback &afterLine)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw GridFileError(QStringLiteral("Cannot open file ") + path);
    GridFile::read(grid, &file, afterLine);
}
