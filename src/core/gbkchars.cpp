/*
 * Steps through GB18030 bytes by whole characters, with charLength() as the single step that both
 * the search and the prefix cut build on.
 */
#include "core/gbkchars.h"

#include <algorithm>

namespace Gbk {
namespace {

bool isLead(unsigned char byte)
{
    return byte >= 0x81 && byte <= 0xfe;
}

bool isDigit(unsigned char byte)
{
    return byte >= 0x30 && byte <= 0x39;
}

} // namespace

int charLength(QByteArrayView bytes, qsizetype at)
{
    const auto byteAt = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    if (!isLead(byteAt(at)) || at + 1 >= bytes.size())
        return 1;
    const unsigned char second = byteAt(at + 1);
    if (isDigit(second))
        return at + 3 < bytes.size() && isLead(byteAt(at + 2)) && isDigit(byteAt(at + 3)) ? 4 : 1;
    return second >= 0x40 && second != 0x7f && second != 0xff ? 2 : 1;
}

qsizetype indexOf(QByteArrayView bytes, char c, qsizetype from)
{
    for (qsizetype i = std::max<qsizetype>(0, from); i < bytes.size(); i += charLength(bytes, i)) {
        if (bytes[i] == c)
            return i;
    }
    return -1;
}

// A character that would cross the limit is left out whole: for 61 8F 5D and maxBytes 2, the walk
// takes 61, finds that two more bytes would make 3, and returns 1.
qsizetype prefixLength(QByteArrayView bytes, qsizetype maxBytes)
{
    if (bytes.size() <= maxBytes)
        return bytes.size();
    qsizetype end = 0;
    while (end < maxBytes) {
        const int length = charLength(bytes, end);
        if (end + length > maxBytes)
            break;
        end += length;
    }
    return end;
}

} // namespace Gbk
