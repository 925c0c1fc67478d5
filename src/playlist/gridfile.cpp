#include "playlist/gridfile.h"

#include "core/gbkchars.h"
#include "core/savefile.h"
#include "core/text.h"

#include <QCoreApplication>
#include <QFile>
#include <QIODevice>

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

bool isAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// ASCII needs no converter; everything else goes through GB18030.
QString decode(const QByteArray &bytes)
{
    return isAscii(bytes) ? QString::fromLatin1(bytes) : Text::fromGbk(bytes);
}

QByteArray encode(const QString &text)
{
    return isAscii(text) ? text.toLatin1() : Text::toGbk(text);
}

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
// cells, so a text is cut at its first CR.
QByteArray unescaped(QByteArrayView escaped)
{
    QByteArray text = escaped.toByteArray();
    if (text.contains('\b')) {
        text.replace('\t', '\r');
        text.replace('\b', '\n');
    }
    const qsizetype cr = text.indexOf('\r');
    if (cr >= 0)
        text.truncate(cr);
    return text;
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

void applyCell(TextGridModel &grid, QByteArrayView line)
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
    if (column >= 0 && column < grid.columns() && row >= 0 && row < grid.rows())
        grid.setCell(row, column, decode(unescaped(text)));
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
            const QByteArray block = m_device->read(ReadBlock);
            if (block.isEmpty())
                m_atEnd = true;
            m_buffer += block;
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
    for (int r = 0; r < rows; ++r) {
        const QStringList texts = grid.rowTexts(r);
        for (int c = 0; c < columns; ++c) {
            if (texts[c].isEmpty())
                continue;
            appendNumber(&out, c);
            out += ',';
            appendNumber(&out, r);
            out += ',';
            appendEscaped(&out, encode(texts[c]));
            out += "\r\n";
        }
        if (!flush(WriteBlock))
            return false;
    }
    return flush(0);
}

void read(TextGridModel &grid, QIODevice *device, const LineCallback &afterLine)
{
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
            applyCell(grid, line);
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
