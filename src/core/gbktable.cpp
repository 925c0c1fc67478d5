#include "core/gbktable.h"

#include <QByteArray>

#include <iconv.h>

#include <array>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace GbkTable {
namespace {

// Two-byte characters: a lead byte from 0x81 to 0xFE, a trail byte from 0x40
// to 0xFE but 0x7F.
constexpr int FirstLead = 0x81;
constexpr int LastLead = 0xfe;
constexpr int FirstTrail = 0x40;
constexpr int LastTrail = 0xfe;
constexpr int Trails = LastTrail - FirstTrail + 1;

// The length of the run of ASCII units at the start of [at, end), looked at
// eight units at a time where the processor allows; a whole page of padding
// and markup is mostly such runs. Copies the run to out when out is set.
qsizetype asciiRun(const char16_t *at, const char16_t *end, char *out)
{
    const char16_t *const first = at;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(short(0xff80));
    while (end - at >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i wide = _mm_and_si128(units, high);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(wide, _mm_setzero_si128())) != 0xffff)
            break;
        if (out) {
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(units, units));
            out += 8;
        }
        at += 8;
    }
#endif
    while (at < end && *at < 0x80) {
        if (out)
            *out++ = char(*at);
        ++at;
    }
    return at - first;
}

bool isLead(unsigned char byte)
{
    return byte >= FirstLead && byte <= LastLead;
}

bool isTrail(unsigned char byte)
{
    return byte >= FirstTrail && byte <= LastTrail && byte != 0x7f;
}

int slot(unsigned char lead, unsigned char trail)
{
    return (lead - FirstLead) * Trails + (trail - FirstTrail);
}

// Converts each of several characters with cd and hands take() the index and
// the converted form of each one iconv converts. One call for all of them,
// with a "," after each ("," stands in no multi-byte character in either
// charset, so it cuts the result exactly); one call each only when iconv
// refuses one of them. comma and outComma are "," in the source and the
// target charset; the result is searched for outComma in steps of its size.
template <typename Take>
void convertEach(iconv_t cd, const std::vector<QByteArray> &characters, const QByteArray &comma,
                 const QByteArray &outComma, Take take)
{
    const auto convert = [cd](const QByteArray &in, QByteArray *out) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        out->resize(in.size() * 4 + 16);
        char *inPtr = const_cast<char *>(in.constData());
        size_t inLeft = size_t(in.size());
        char *outPtr = out->data();
        size_t outLeft = size_t(out->size());
        const bool whole = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1)
                           && inLeft == 0;
        out->truncate(outPtr - out->constData());
        return whole;
    };
    QByteArray all;
    for (const QByteArray &character : characters)
        all += character + comma;
    QByteArray converted;
    if (convert(all, &converted)) {
        qsizetype from = 0;
        for (size_t i = 0; i < characters.size(); ++i) {
            const QByteArrayView result(converted);
            qsizetype to = from;
            while (to < result.size() && !result.sliced(to).startsWith(outComma))
                to += outComma.size();
            if (to >= converted.size())
                return;
            take(i, QByteArrayView(converted).sliced(from, to - from));
            from = to + outComma.size();
        }
        return;
    }
    for (size_t i = 0; i < characters.size(); ++i) {
        if (convert(characters[i], &converted))
            take(i, converted);
    }
}

// 0 in a table: no character of the kind the tables hold.
struct Tables
{
    std::array<char16_t, (LastLead - FirstLead + 1) * Trails> units{}; // by slot()
    std::array<quint16, 0x10000> codes{};                                // lead << 8 | trail

    Tables()
    {
        const iconv_t decoder = iconv_open("UTF-16LE", "GB18030");
        const iconv_t encoder = iconv_open("GB18030", "UTF-16LE");
        if (decoder != iconv_t(-1) && encoder != iconv_t(-1)) {
            readUnits(decoder);
            readCodes(encoder);
        }
        for (const iconv_t cd : {decoder, encoder}) {
            if (cd != iconv_t(-1))
                iconv_close(cd);
        }
    }

    // The unit each two-byte character decodes to, where it is one unit.
    void readUnits(iconv_t decoder)
    {
        std::vector<QByteArray> characters;
        for (int lead = FirstLead; lead <= LastLead; ++lead) {
            for (int trail = FirstTrail; trail <= LastTrail; ++trail) {
                const char bytes[] = {char(lead), char(trail)};
                if (isTrail(trail))
                    characters.emplace_back(bytes, 2);
            }
        }
        convertEach(decoder, characters, ",", QByteArray(",\0", 2),
                    [this, &characters](size_t i, QByteArrayView text) {
                        if (text.size() != 2)
                            return;
                        const auto lead = static_cast<unsigned char>(characters[i][0]);
                        const auto trail = static_cast<unsigned char>(characters[i][1]);
                        const char16_t unit = char16_t(static_cast<unsigned char>(text[0])
                                                       | static_cast<unsigned char>(text[1]) << 8);
                        if (unit >= 0x80 && (unit < 0xd800 || unit > 0xdfff))
                            units[slot(lead, trail)] = unit;
                    });
    }

    // The form iconv gives each unit that some two-byte character decodes
    // to, kept where it is two bytes.
    void readCodes(iconv_t encoder)
    {
        std::vector<char16_t> taken;
        std::vector<QByteArray> characters;
        for (const char16_t unit : units) {
            if (unit != 0 && codes[unit] == 0) {
                codes[unit] = 1; // marks the unit as taken
                taken.push_back(unit);
                const char bytes[] = {char(unit & 0xff), char(unit >> 8)}; // UTF-16LE
                characters.emplace_back(bytes, 2);
            }
        }
        for (const char16_t unit : taken)
            codes[unit] = 0;
        convertEach(encoder, characters, QByteArray(",\0", 2), ",",
                    [this, &taken](size_t i, QByteArrayView code) {
                        if (code.size() != 2)
                            return;
                        const auto lead = static_cast<unsigned char>(code[0]);
                        const auto trail = static_cast<unsigned char>(code[1]);
                        if (isLead(lead) && isTrail(trail))
                            codes[taken[i]] = quint16(lead << 8 | trail);
                    });
    }
};

const Tables &tables()
{
    static const Tables built;
    return built;
}

} // namespace

qsizetype decode(QByteArrayView bytes, char16_t *out)
{
    const Tables &table = tables();
    const auto *at = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = at + bytes.size();
    char16_t *const first = out;
    while (at < end) {
        if (*at < 0x80) {
            *out++ = *at++;
            continue;
        }
        if (!isLead(at[0]) || end - at < 2 || !isTrail(at[1]))
            return -1;
        const char16_t unit = table.units[slot(at[0], at[1])];
        if (unit == 0)
            return -1;
        *out++ = unit;
        at += 2;
    }
    return out - first;
}

qsizetype encode(QStringView text, char *out)
{
    const Tables &table = tables();
    char *const first = out;
    const char16_t *const end = text.utf16() + text.size();
    for (const char16_t *at = text.utf16(); at < end; ++at) {
        const qsizetype run = asciiRun(at, end, out);
        at += run;
        out += run;
        if (at == end)
            break;
        const char16_t unit = *at;
        const quint16 code = table.codes[unit];
        if (code == 0)
            return -1;
        *out++ = char(code >> 8);
        *out++ = char(code & 0xff);
    }
    return out - first;
}

qsizetype encodedSize(QStringView text)
{
    const Tables &table = tables();
    qsizetype size = 0;
    const char16_t *const end = text.utf16() + text.size();
    for (const char16_t *at = text.utf16(); at < end; ++at) {
        const qsizetype run = asciiRun(at, end, nullptr);
        at += run;
        size += run;
        if (at == end)
            break;
        const char16_t unit = *at;
        if (table.codes[unit] == 0)
            return -1;
        size += 2;
    }
    return size;
}

} // namespace GbkTable
