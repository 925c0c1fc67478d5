#include "core/text.h"

#include "core/gbktable.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace Text {
namespace {

// The size of one code unit of a charset whose text is made of fixed-size
// units (UTF-16, UCS-2, UTF-32, UCS-4), or 0 for a charset of bytes.
int unitSize(const char *charset)
{
    QByteArray name = QByteArray(charset).toUpper();
    name.replace('-', QByteArray()).replace('_', QByteArray());
    if (name.startsWith("UTF16") || name.startsWith("UCS2") || name == "UNICODE"
        || name == "UNICODELITTLE" || name == "UNICODEBIG")
        return 2;
    if (name.startsWith("UTF32") || name.startsWith("UCS4"))
        return 4;
    return 0;
}

// True when bytes alone are the start of a valid sequence that needs more.
bool isIncomplete(iconv_t probe, const char *bytes, size_t size)
{
    iconv(probe, nullptr, nullptr, nullptr, nullptr);
    char buffer[16];
    char *inPtr = const_cast<char *>(bytes);
    char *outPtr = buffer;
    size_t outLeft = sizeof buffer;
    return iconv(probe, &inPtr, &size, &outPtr, &outLeft) == size_t(-1) && errno == EINVAL;
}

// How many bytes of the bad sequence at the front of bytes are skipped: one
// code unit for a charset of units (so the text after a lone surrogate keeps
// its alignment), else the longest start of a valid sequence, at least one
// byte, so a cut multi-byte character is one bad sequence and the byte that
// broke it is read again as the start of the next one.
size_t badSequenceSize(const char *charset, iconv_t *probe, const char *bytes, size_t size)
{
    if (const int unit = unitSize(charset))
        return std::min(size, size_t(unit));
    if (*probe == reinterpret_cast<iconv_t>(-1))
        *probe = iconv_open("UTF-16LE", charset);
    if (*probe == reinterpret_cast<iconv_t>(-1))
        return 1;
    // No valid sequence of these charsets is longer than four bytes.
    size_t length = 1;
    while (length < std::min<size_t>(size, 3) && isIncomplete(*probe, bytes, length + 1))
        ++length;
    return length;
}

// A converter kept open per thread and charset pair: opening one takes a lock
// of the C library that every thread converting text would wait on (the
// site's pages are converted on several threads at once).
class KeptConverter
{
public:
    KeptConverter(const char *to, const char *from)
        : m_to(to), m_from(from), m_cd(iconv_open(to, from))
    {
    }
    ~KeptConverter()
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    KeptConverter(const KeptConverter &) = delete;
    KeptConverter &operator=(const KeptConverter &) = delete;

    bool is(const char *to, const char *from) const
    {
        return std::strcmp(m_to, to) == 0 && std::strcmp(m_from, from) == 0;
    }
    // The converter in its initial state; (iconv_t)-1 when the pair is unknown.
    iconv_t reset()
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        return m_cd;
    }

private:
    const char *m_to;
    const char *m_from;
    iconv_t m_cd;
};

iconv_t keptConverter(const char *to, const char *from)
{
    thread_local std::vector<std::unique_ptr<KeptConverter>> kept;
    for (const auto &k : kept) {
        if (k->is(to, from))
            return k->reset();
    }
    kept.push_back(std::make_unique<KeptConverter>(to, from));
    return kept.back()->reset();
}

// Converts with iconv; returns false when the charset pair is unknown. Each
// bad sequence of the input (see badSequenceSize) becomes one replacement,
// given in the target charset; an incomplete sequence at the end is one.
bool convert(const QByteArray &in, const char *from, const char *to,
             const QByteArray &replacement, QByteArray *out)
{
    iconv_t cd = keptConverter(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_t probe = reinterpret_cast<iconv_t>(-1);
    out->clear();
    out->reserve(in.size() * 2 + 16);
    char buffer[4096];
    char *inPtr = const_cast<char *>(in.constData());
    size_t inLeft = size_t(in.size());
    while (inLeft > 0) {
        char *outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        const int error = rc == size_t(-1) ? errno : 0;
        out->append(buffer, qsizetype(outPtr - buffer));
        if (error == 0 || error == E2BIG)
            continue;
        const size_t skip =
            error == EILSEQ ? badSequenceSize(from, &probe, inPtr, inLeft) : inLeft;
        out->append(replacement);
        inPtr += skip;
        inLeft -= skip;
    }
    if (probe != reinterpret_cast<iconv_t>(-1))
        iconv_close(probe);
    return true;
}

// U+FFFD as UTF-16LE: what a bad sequence becomes when decoding.
const QByteArray kReplacementCharacter = QByteArrayLiteral("\xfd\xff");

QString fromUtf16Le(const QByteArray &bytes)
{
    return QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2);
}

} // namespace

QByteArray toGbk(const QString &text)
{
    // The tables take ASCII and two-byte characters: nearly every page and title.
    QByteArray encoded(text.size() * 2, Qt::Uninitialized);
    const qsizetype size = GbkTable::encode(text, encoded.data());
    if (size >= 0) {
        encoded.truncate(size);
        return encoded;
    }
    QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QByteArray out;
    // A lone surrogate (text that was never valid) becomes "?", as in GBK.
    convert(utf16, "UTF-16LE", "GB18030", QByteArrayLiteral("?"), &out);
    return out;
}

QString fromGbk(const QByteArray &bytes)
{
    QByteArray out;
    convert(bytes, "GB18030", "UTF-16LE", kReplacementCharacter, &out);
    return fromUtf16Le(out);
}

QStringList fromGbkList(QList<QByteArray> texts)
{
    QStringList out;
    out.reserve(texts.size());
    for (QByteArray &held : texts) {
        const QByteArray text = std::exchange(held, {});
        // The tables take ASCII and two-byte characters: nearly every line.
        QString decoded(text.size(), Qt::Uninitialized);
        const qsizetype units =
            GbkTable::decode(text, reinterpret_cast<char16_t *>(decoded.data()));
        if (units < 0) {
            out.append(fromGbk(text));
            continue;
        }
        decoded.truncate(units);
        out.append(decoded);
    }
    return out;
}

bool decode(const QByteArray &bytes, const char *charset, QString *result)
{
    QByteArray out;
    if (!convert(bytes, charset, "UTF-16LE", kReplacementCharacter, &out))
        return false;
    *result = fromUtf16Le(out);
    return true;
}

QByteArray lowerSingleByte(const QByteArray &gbk)
{
    QByteArray out = gbk;
    char *data = out.data();
    const qsizetype size = out.size();
    for (qsizetype i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte >= 129 && byte <= 254)
            ++i; // the second byte of a double-byte character stays as it is
        else if (byte >= 'A' && byte <= 'Z')
            data[i] = char(byte + 32);
    }
    return out;
}

QString fileExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    for (qsizetype i = dot + 1; i < name.size(); ++i) {
        if (name[i] == QLatin1Char('\\') || name[i] == QLatin1Char(':'))
            return {};
    }
    return name.mid(dot);
}

QString fileNameOf(const QString &path)
{
    qsizetype cut = -1;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path[i];
        if (c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char(':'))
            cut = i;
    }
    return path.mid(cut + 1);
}

QString localFileTitle(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString extension = name.mid(dot);
    return name.left(name.indexOf(extension));
}

QList<Line> splitLines(const QByteArray &bytes)
{
    QList<Line> lines;
    const qsizetype size = bytes.size();
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = start;
        while (end < size && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        QByteArray ending;
        if (end < size) {
            if (bytes[end] == '\r' && end + 1 < size && bytes[end + 1] == '\n')
                ending = "\r\n";
            else
                ending = QByteArray(1, bytes[end]);
        }
        lines.append({bytes.mid(start, end - start), ending});
        start = end + ending.size();
    }
    return lines;
}

QByteArray crLfLines(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 16);
    const char *p = bytes.constData();
    const char *const end = p + bytes.size();
    while (p < end) {
        const char *breakAt = p;
        while (breakAt < end && *breakAt != '\r' && *breakAt != '\n')
            ++breakAt;
        out.append(p, breakAt - p);
        if (breakAt == end)
            break;
        out.append("\r\n", 2);
        p = breakAt + (*breakAt == '\r' && breakAt + 1 < end && breakAt[1] == '\n' ? 2 : 1);
    }
    return out;
}

QString shownPart(const QString &text, qsizetype maxUnits)
{
    maxUnits = std::max<qsizetype>(maxUnits, 2);
    if (text.size() <= maxUnits)
        return text;
    qsizetype keep = maxUnits - 1;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

namespace {

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
        || c == '-' || c == '.' || c == '_' || c == '~';
}

void appendEscaped(QByteArray *out, unsigned char c)
{
    static const char hex[] = "0123456789ABCDEF";
    out->append('%');
    out->append(hex[c >> 4]);
    out->append(hex[c & 15]);
}

// Escapes the non-ASCII bytes and the blanks and controls of an encoded part.
void appendPart(QByteArray *out, const QByteArray &encoded)
{
    for (const char ch : encoded) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 32 || c >= 127)
            appendEscaped(out, c);
        else
            out->append(ch);
    }
}

} // namespace

QByteArray percentEncodeGbk(const QString &text)
{
    QByteArray out;
    for (const char ch : toGbk(text)) {
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c))
            out.append(ch);
        else
            appendEscaped(&out, c);
    }
    return out;
}

QByteArray percentEncodeAddress(const QString &address)
{
    qsizetype query = address.indexOf(QLatin1Char('?'));
    const qsizetype fragment = address.indexOf(QLatin1Char('#'));
    if (query < 0 || (fragment >= 0 && fragment < query))
        query = fragment;
    QByteArray out;
    if (query < 0) {
        appendPart(&out, address.toUtf8());
        return out;
    }
    appendPart(&out, address.left(query).toUtf8());
    appendPart(&out, toGbk(address.mid(query)));
    return out;
}

} // namespace Text
