#pragma once

#include <QByteArray>
#include <QList>

// Cuts lyric blocks out of the body markup of a lyric search result page, one
// block per call, consuming the page text from the front. Pure: bytes in,
// lines out; linear in the text it scans.
namespace LyricScanner {

// The marker that opens a block, exactly as the page writes it.
inline constexpr char BlockStart[] = "<FONT size=+1>";

struct Extraction
{
    // False when the text holds no further block; the text is then unchanged.
    bool found = false;
    // The block's lines as GB18030 bytes, tags removed, everything between the
    // tags copied byte for byte (entities and the page's own CR LF included).
    QList<QByteArray> lines;
};

// Takes the next block out of pageText. The block runs from the first
// BlockStart to an end marker ("</P>", "<BR></P>" or "<BR><BR></P>", tested in
// that order after each "<BR>"); each exact upper-case "<BR>" ends a line, any
// other tag is skipped, and a tag (a "<BR>" too) at the start of a line is
// skipped. Afterwards pageText begins with the second character of the end
// marker, where the next call goes on searching.
//
// A block that the text ends inside (within a tag, before a "<BR>" or before
// an end marker) gives the lines it completed, then the unfinished line when
// it holds any text; pageText is then left empty, since the block took all
// of it.
Extraction extractNext(QByteArray &pageText);

} // namespace LyricScanner
