#pragma once

#include <QByteArray>
#include <QList>

// The chart scanner: pulls the titles, and in paired charts the singers, out of
// the search links of a chart page. It does not understand HTML: a link is the
// marker "zsmp3?word=" followed by its value. The byte right after the marker
// is always taken, even when it is the closing double quote itself, and the
// value then runs up to the next double quote, exactly as the page wrote it
// (no escapes or entities decoded). An empty value therefore takes the
// closing quote and runs on to the next double quote of the page.
//
// Pure code: no I/O, no state between calls; work is linear in the page.
namespace ChartParser {

// The marker of a link; the page text is lower-cased, so any case matches.
constexpr char Marker[] = "zsmp3?word=";

// GB18030 bytes as the (lower-cased) page holds them.
struct Row
{
    QByteArray title;
    QByteArray singer; // empty unless the chart pairs its links

    bool operator==(const Row &other) const = default;
};

// The chart page text for a body: every line break (CR LF, a lone CR or a
// lone LF) becomes CR LF, then single-byte letters A-Z are lower-cased; the
// two bytes of a double-byte character stay as they are.
QByteArray pageText(const QByteArray &body);

// The rows of a chart page text, in page order: one per link, or with paired
// one per two links (title, then singer). No link gives no rows. The scan
// stops cleanly at the end of the text: a value without its closing double
// quote is dropped, and a paired title without a singer link after it (or
// whose singer value is unclosed) keeps its row with an empty singer.
QList<Row> parse(const QByteArray &text, bool paired);

} // namespace ChartParser
