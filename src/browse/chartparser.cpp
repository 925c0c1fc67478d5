#include "browse/chartparser.h"

#include "core/text.h"

namespace ChartParser {
namespace {

constexpr qsizetype MarkerLength = sizeof Marker - 1;

// Reads the link at or after from: its value goes into value and from moves
// past its closing double quote. False when no link is left or its value
// has no closing quote (from then stands at the end of the text).
bool readLink(const QByteArray &text, qsizetype &from, QByteArray &value)
{
    const qsizetype marker = text.indexOf(Marker, from);
    if (marker < 0) {
        from = text.size();
        return false;
    }
    // The first byte of the value is taken whatever it is.
    const qsizetype start = marker + MarkerLength;
    if (start >= text.size()) {
        from = text.size();
        return false;
    }
    const qsizetype close = text.indexOf('"', start + 1);
    if (close < 0) {
        from = text.size();
        return false;
    }
    value = text.mid(start, close - start);
    from = close + 1;
    return true;
}

} // namespace

QByteArray pageText(const QByteArray &body)
{
    return Text::lowerSingleByte(Text::crLfLines(body));
}

QList<Row> parse(const QByteArray &text, bool paired)
{
    QList<Row> rows;
    qsizetype from = 0;
    for (;;) {
        Row row;
        if (!readLink(text, from, row.title))
            break;
        // A missing singer leaves it empty; the title's row stays.
        if (paired)
            readLink(text, from, row.singer);
        rows.append(row);
    }
    return rows;
}

} // namespace ChartParser
