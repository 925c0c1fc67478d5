/*
 * Cuts a lower-cased page to the stretch between two markers and makes two independent passes over
 * that same text: one collects addresses by file extension, the other finds the smallest spacing
 * between media links.
 */
#include "resultshape.h"

#include "core/text.h"

ResultShape resultShape(const QByteArray &page)
{
    ResultShape shape;
    QByteArray text = Text::lowerSingleByte(page);
    const qsizetype start = text.indexOf(Text::toGbk(QStringLiteral("歌曲名")));
    const qsizetype end = text.indexOf("<br clear=all>");
    shape.hasMarkers = start >= 0 && end > start;
    if (!shape.hasMarkers)
        return shape;
    text = text.mid(start, end - start);

    for (qsizetype from = 0;;) {
        const qsizetype mp3 = text.indexOf(".mp3", from);
        const qsizetype wma = text.indexOf(".wma", from);
        // A search that finds nothing gives -1, which qMin alone would take as nearest and so end
        // the loop early.
        const qsizetype e = mp3 < 0 ? wma : (wma < 0 ? mp3 : qMin(mp3, wma));
        if (e < 0)
            break;
        const qsizetype scheme = text.lastIndexOf("http", e);
        shape.addresses << (scheme < 0 ? QByteArray() : text.mid(scheme, e + 4 - scheme));
        // Counted from the dot: after one at 100 the search resumes at 900.
        from = e + 800;
    }

    qsizetype previous = -1;
    for (qsizetype link = text.indexOf("/media/"); link >= 0;
         link = text.indexOf("/media/", link + 1)) {
        const qsizetype dot = text.indexOf('.', link);
        if (previous >= 0) {
            const qsizetype gap = dot - previous;
            shape.smallestGap = shape.smallestGap < 0 ? gap : qMin(shape.smallestGap, gap);
        }
        previous = dot;
    }
    return shape;
}
