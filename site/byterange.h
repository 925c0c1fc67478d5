#pragma once

#include <QByteArray>
#include <QtGlobal>

// The part of a file that a "Range" request header asks for.
struct ByteRange
{
    enum class Kind {
        Whole,         // no header, one the site ignores (other unit, several ranges, bad syntax)
        Partial,       // answer 206 with bytes start .. start + length - 1
        Unsatisfiable, // answer 416: the range starts at or after the end
    };

    Kind kind = Kind::Whole;
    qint64 start = 0;
    qint64 length = 0; // bytes to send; for Whole the file size

    // header: the value of the Range header ("bytes=100-", "bytes=0-499",
    // "bytes=-500"), possibly empty; size: the file size in bytes.
    static ByteRange fromHeader(const QByteArray &header, qint64 size);
};
