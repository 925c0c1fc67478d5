#pragma once

#include <QByteArrayView>
#include <QStringView>

// GB18030 conversion of the common texts, ASCII and two-byte characters, by
// tables: converting a short title through iconv costs several times more
// than the title's bytes. The tables are read from iconv itself, once per
// process when first used, so a text they take converts exactly as iconv
// converts it. Anything else (a four-byte character, a bad or cut sequence, a
// lone surrogate, a character iconv gives another form) is refused, and the
// caller converts that text the slow way. Thread-safe.
namespace GbkTable {

// Writes the Unicode text of bytes to out (room for bytes.size() units) and
// returns the units written; -1 when bytes hold anything but ASCII and
// two-byte characters.
qsizetype decode(QByteArrayView bytes, char16_t *out);

// Writes the GB18030 bytes of text to out (room for 2 * text.size() bytes)
// and returns the bytes written; -1 when text holds anything but ASCII and
// characters of two bytes.
qsizetype encode(QStringView text, char *out);

// The size encode() would write for text, or -1 when it would refuse text.
qsizetype encodedSize(QStringView text);

} // namespace GbkTable
