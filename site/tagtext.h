#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Tag texts stored as 8-bit bytes (ID3v1, or ID3v2 frames marked Latin-1):
// Western taggers wrote Latin-1 there, Chinese ones GBK, a few UTF-8. The
// bytes of one field are weighed for each reading:
//
// - GBK: every byte above 0x7F pairs as GBK does. A pair in the GB2312 area
//   (lead 0xB0-0xF7 or 0xA1-0xA9, trail 0xA1-0xFE: common characters and
//   punctuation) counts for GBK; a pair in the extension area (a trail below
//   0xA1, which is where a Latin-1 letter followed by an ASCII letter lands, as
//   "ö" + "r" in "Björk") counts less.
// - Latin-1: a byte that is a Latin-1 letter (0xC0-0xFF but for 0xD7 and 0xF7)
//   next to an ASCII letter reads as part of a word.
//
// A field is GBK when it holds GB2312 pairs, no extension pair and no Latin-1
// letter inside a word; Latin-1 when the bytes are not GBK or hold no GB2312
// pair; UTF-8 when they are valid UTF-8 with a character of three bytes, or
// with an accented letter inside a word. Otherwise both are plausible and the
// other fields of the same file that were decided vote, with the folder and
// file names (Chinese characters vote GBK, Latin-1 letters Latin-1); a tie
// goes to Latin-1 when a Latin-1 letter inside a word led into an extension
// pair, else to GBK.
namespace TagText {

enum class Reading { Ascii, Utf8, Gbk, Latin1, Either };

// The reading the bytes of one field point to on their own.
Reading classify(const QByteArray &bytes);

// The texts of the 8-bit fields of one file, decided together. names: the
// song's folder names and file name, the tie-breakers.
QStringList decode(const QList<QByteArray> &fields, const QStringList &names);

} // namespace TagText
