/*
 * Prints QString as UTF-8 text and QByteArray as ASCII with hex escapes, through overloads
 * GoogleTest finds by argument type.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <ostream>

// Readable failure output for Qt texts in GoogleTest messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << '"';
    for (const char c : bytes) {
        // Where char is signed, byte 0xE6 would be negative and index before the digit table.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 32 && u < 127 && c != '\\')
            *os << c;
        else
            *os << "\\x" << "0123456789abcdef"[u >> 4] << "0123456789abcdef"[u & 15];
    }
    *os << '"';
}
