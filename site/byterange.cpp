/*
 * Turns a Range header into the bytes to send. Bad syntax gives Whole, a well-formed range with
 * nothing to send gives Unsatisfiable, and the rest is cut to the file's size.
 */
#include "byterange.h"

namespace {

// A decimal number of at most 18 digits; -1 when text is none.
qint64 number(const QByteArray &text)
{
    // Eighteen digits stay below 2^63, so the sum cannot overflow.
    if (text.isEmpty() || text.size() > 18)
        return -1;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

ByteRange ByteRange::fromHeader(const QByteArray &header, qint64 size)
{
    ByteRange whole{Kind::Whole, 0, size};
    const QByteArray value = header.trimmed();
    if (!value.toLower().startsWith("bytes="))
        return whole;
    const QByteArray rangeSet = value.mid(6).trimmed();
    const qsizetype dash = rangeSet.indexOf('-');
    if (rangeSet.contains(',') || dash < 0)
        return whole;
    const QByteArray first = rangeSet.left(dash).trimmed();
    const QByteArray last = rangeSet.mid(dash + 1).trimmed();
    const ByteRange unsatisfiable{Kind::Unsatisfiable, 0, 0};

    if (first.isEmpty()) {
        // "-N": the last N bytes.
        const qint64 suffix = number(last);
        // "bytes=-" ends here too, since an empty text is no number.
        if (suffix < 0)
            return whole;
        if (suffix == 0 || size == 0)
            return unsatisfiable;
        const qint64 length = qMin(suffix, size);
        return ByteRange{Kind::Partial, size - length, length};
    }
    const qint64 start = number(first);
    const qint64 end = last.isEmpty() ? size - 1 : number(last);
    // Syntax is judged before size: "bytes=5-2" is Whole even for an empty file.
    if (start < 0 || (!last.isEmpty() && (end < 0 || end < start)))
        return whole;
    if (start >= size)
        return unsatisfiable;
    // "bytes=0-499" of a 200-byte file gives qMin(499, 199) - 0 + 1 = 200 bytes.
    return ByteRange{Kind::Partial, start, qMin(end, size - 1) - start + 1};
}
