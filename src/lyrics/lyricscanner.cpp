#include "lyrics/lyricscanner.h"

#include <QByteArrayView>

namespace LyricScanner {
namespace {

bool startsWithAt(QByteArrayView text, qsizetype at, QByteArrayView marker)
{
    return at <= text.size() - marker.size() && text.sliced(at, marker.size()) == marker;
}

bool endMarkerAt(QByteArrayView text, qsizetype at)
{
    return startsWithAt(text, at, "</P>") || startsWithAt(text, at, "<BR></P>")
        || startsWithAt(text, at, "<BR><BR></P>");
}

} // namespace

Extraction extractNext(QByteArray &pageText)
{
    Extraction out;
    const QByteArrayView text(pageText);
    const qsizetype size = text.size();
    qsizetype p = pageText.indexOf(BlockStart);
    if (p < 0)
        return out;
    out.found = true;

    // p is a 0-based index here; every read is bounded by size.
    for (;;) {
        QByteArray line;
        bool lineEnded = false;
        while (p < size) {
            if (text[p] == '<') {
                const qsizetype close = pageText.indexOf('>', p + 1);
                if (close < 0) {
                    p = size;
                    break;
                }
                p = close + 1;
                if (p >= size)
                    break;
            }
            // A second tag right after the first stays for the next round.
            // Text runs up to the next "<" in one piece: no "<BR>" starts
            // inside it.
            if (text[p] != '<') {
                qsizetype next = pageText.indexOf('<', p + 1);
                if (next < 0)
                    next = size;
                line.append(text.sliced(p, next - p));
                p = next;
            }
            if (startsWithAt(text, p, "<BR>")) {
                lineEnded = true;
                break;
            }
        }
        if (!lineEnded) {
            if (!line.isEmpty())
                out.lines.append(line);
            pageText.clear();
            return out;
        }
        out.lines.append(line);
        p += 4;
        if (endMarkerAt(text, p)) {
            pageText.remove(0, p + 1);
            return out;
        }
    }
}

} // namespace LyricScanner
