#pragma once

#include "filestamp.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// The pieces the scan index is written in: little-endian numbers, UTF-8
// texts after their length, and a reader that checks every read against what
// is left, so that bytes from anywhere can be read without running past them.
namespace IndexBytes {

using ScanIndex::FileStamp;

constexpr qsizetype kIdSize = 12;

inline void putU32(QByteArray *out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out->append(char((v >> (8 * i)) & 0xff));
}

inline void putI64(QByteArray *out, qint64 v)
{
    const auto u = quint64(v);
    for (int i = 0; i < 8; ++i)
        out->append(char((u >> (8 * i)) & 0xff));
}

inline void putText(QByteArray *out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    putU32(out, quint32(utf8.size()));
    out->append(utf8);
}

inline void putStamp(QByteArray *out, const FileStamp &s)
{
    putI64(out, s.size);
    putI64(out, s.modifiedNs);
    putI64(out, s.changedNs);
}

inline void putLines(QByteArray *out, const QStringList &lines)
{
    putU32(out, quint32(lines.size()));
    for (const QString &line : lines)
        putText(out, line);
}

// Reads what the put functions wrote; every read checks what is left, and
// the first failure makes every later read fail too.
class Reader
{
public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_bytes.size(); }
    void fail() { m_ok = false; }
    // Fails unless at least count items of at least size bytes each are left:
    // a count read from the bytes never makes a list larger than they are.
    bool fits(quint64 count, qsizetype size)
    {
        m_ok = m_ok && count <= quint64(m_bytes.size() - m_at) / quint64(size);
        return m_ok;
    }

    quint64 unsignedBytes(int count)
    {
        if (!take(count))
            return 0;
        quint64 v = 0;
        for (int i = 0; i < count; ++i)
            v |= quint64(static_cast<unsigned char>(m_bytes[m_at - count + i])) << (8 * i);
        return v;
    }
    quint32 u32() { return quint32(unsignedBytes(4)); }
    qint64 i64() { return qint64(unsignedBytes(8)); }
    bool flag()
    {
        const quint64 v = unsignedBytes(1);
        m_ok = m_ok && v <= 1;
        return v == 1;
    }

    QByteArrayView bytes(qint64 size)
    {
        if (!take(size))
            return QByteArrayView();
        return m_bytes.sliced(m_at - size, size);
    }

    QString text()
    {
        const QByteArrayView utf8 = bytes(u32());
        m_ok = m_ok && utf8.isValidUtf8();
        return m_ok ? QString::fromUtf8(utf8) : QString();
    }

    // An id as Library gives them: 12 lower-case hex digits.
    QString id()
    {
        const QByteArrayView digits = bytes(kIdSize);
        for (char c : digits)
            m_ok = m_ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
        return m_ok ? QString::fromLatin1(digits) : QString();
    }

    FileStamp stamp()
    {
        FileStamp s;
        s.size = i64();
        s.modifiedNs = i64();
        s.changedNs = i64();
        return s;
    }

    QStringList lines()
    {
        const quint32 count = u32();
        QStringList out;
        if (!fits(count, 4))
            return out;
        out.reserve(count);
        for (quint32 i = 0; i < count && m_ok; ++i)
            out << text();
        return out;
    }

private:
    bool take(qint64 count)
    {
        m_ok = m_ok && count <= m_bytes.size() - m_at;
        if (m_ok)
            m_at += count;
        return m_ok;
    }

    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    bool m_ok = true;
};

// A text as the scanner keeps it: one line as SiteText::cleanLine leaves it
// (no control character, every blank a single space, none at either end).
inline bool cleanText(QStringView text)
{
    if (!text.isEmpty() && (text.front() == u' ' || text.back() == u' '))
        return false;
    char16_t previous = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || (c.isSpace() && u != u' ') || (u == u' ' && previous == u))
            return false;
        previous = u;
    }
    return true;
}

} // namespace IndexBytes
