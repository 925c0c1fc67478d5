#pragma once

#include <QByteArrayView>

// Walking GB18030 (GBK) bytes character by character. A byte from 0x81 to 0xFE
// starts a multi-byte character: four bytes when the second is a digit and the
// pair repeats (lead, digit, lead, digit), otherwise two when the second byte
// is a valid trail byte (0x40 to 0xFE but 0x7F). The trail byte may be an
// ASCII byte such as "]", "[" or "\": a search for such a byte that goes byte
// by byte finds the second half of a character (廬 is 8F 5D, "\x8f]").
// Malformed bytes count as characters of one byte, so a walk always ends.
namespace Gbk {

// The length (1, 2 or 4) of the character that starts at byte at (< size).
int charLength(QByteArrayView bytes, qsizetype at);

// The first c (an ASCII byte) that stands at a character's start, at or after
// from (itself a character's start); -1 when there is none.
qsizetype indexOf(QByteArrayView bytes, char c, qsizetype from = 0);

// The length of the longest prefix of bytes that is at most maxBytes long and
// ends where a character ends.
qsizetype prefixLength(QByteArrayView bytes, qsizetype maxBytes);

} // namespace Gbk
