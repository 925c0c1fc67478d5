#include "search/resultparser.h"

#include "core/text.h"
#include "core/textgrid.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The parser reads the page as it arrived. The rule compares with the page
// whose single-byte letters are lower-cased (Text::lowerSingleByte), so every
// comparison here lower-cases a byte on the fly where that lowering would:
// a letter A-Z that is not the second byte of a double-byte character. Only
// the titles and addresses returned are lower-cased into copies.

namespace ResultParser {
namespace {

// "歌曲名" in GB18030: the result table starts at the byte after its first byte.
constexpr QByteArrayView TableStart("\xb8\xe8\xc7\xfa\xc3\xfb");
// The result table ends at the first of these after its start.
constexpr QByteArrayView TableEnd("<br clear=all>");
// After each extension found, the search goes on this many bytes past the byte
// after its ".", so the other links to the same song in its row are skipped.
constexpr qsizetype SkipAfterExtension = 800;
// The searches for the next extension and for the end of the table go forward
// together in blocks of this size, so the page is read from memory once.
constexpr qsizetype Block = 16 * 1024;

bool isLead(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 129 && byte <= 254;
}

bool isUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

char asciiLower(char c)
{
    return isUpper(c) ? char(c + 32) : c;
}

// Finds a needle as it would be found in the lowered page, in the page itself.
// A needle begins with a byte that is neither a letter nor a lead byte, so
// whether each later byte of a match would be lowered follows from the needle
// alone. One or two needles of one first byte are looked for at once.
class FoldedFinder
{
public:
    FoldedFinder(QByteArrayView first, QByteArrayView second = {})
    {
        add(first);
        if (!second.isEmpty())
            add(second);
        m_probe = m_needles[0].text.size();
        for (int i = 1; i < m_count; ++i)
            m_probe = std::min(m_probe, m_needles[i].text.size());
        --m_probe;
        for (int i = 0; i < m_count; ++i)
            m_needles[i].probeFolds = m_probe > 0 && foldsAt(m_needles[i].text, m_probe);
    }

    // The first position in [from, to) where a needle begins and lies wholly
    // inside text; -1 when there is none.
    qsizetype find(QByteArrayView text, qsizetype from, qsizetype to) const
    {
        const char *data = text.data();
        const qsizetype size = text.size();
        to = std::min(to, size - m_probe);
        qsizetype at = std::max<qsizetype>(from, 0);
        const char lead = m_needles[0].text[0];
        if (m_probe == 0) {
            if (at >= to)
                return -1;
            const void *hit = std::memchr(data + at, lead, size_t(to - at));
            for (; hit; hit = std::memchr(data + at, lead, size_t(to - at))) {
                const qsizetype position = static_cast<const char *>(hit) - data;
                if (matchesAt(text, position))
                    return position;
                at = position + 1;
                if (at >= to)
                    break;
            }
            return -1;
        }
#if defined(__SSE2__)
        // Two bytes of each candidate are tested sixteen positions at a time:
        // the first byte and the probe byte (folded where a letter may be
        // lowered: OR 0x20 lets only its two cases and a few non-letters
        // through, which the full comparison then turns away).
        const __m128i leads = _mm_set1_epi8(lead);
        __m128i probes[2];
        __m128i foldings[2];
        for (int i = 0; i < m_count; ++i) {
            const char probe = m_needles[i].text[m_probe];
            probes[i] = _mm_set1_epi8(probe);
            foldings[i] = _mm_set1_epi8(m_needles[i].probeFolds ? 0x20 : 0);
        }
        for (; at + m_probe + 16 <= size && at < to; at += 16) {
            const auto *block = reinterpret_cast<const __m128i *>(data + at);
            const auto *probeBlock = reinterpret_cast<const __m128i *>(data + at + m_probe);
            const __m128i bytes = _mm_loadu_si128(probeBlock);
            __m128i probed = _mm_cmpeq_epi8(_mm_or_si128(bytes, foldings[0]), probes[0]);
            if (m_count > 1)
                probed = _mm_or_si128(
                    probed, _mm_cmpeq_epi8(_mm_or_si128(bytes, foldings[1]), probes[1]));
            const __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(block), leads),
                                               probed);
            for (unsigned mask = unsigned(_mm_movemask_epi8(hits)); mask; mask &= mask - 1) {
                const qsizetype position = at + __builtin_ctz(mask);
                if (position >= to)
                    return -1;
                if (matchesAt(text, position))
                    return position;
            }
        }
#endif
        for (; at < to; ++at) {
            if (data[at] == lead && matchesAt(text, at))
                return at;
        }
        return -1;
    }

private:
    struct Needle
    {
        QByteArrayView text;
        bool probeFolds = false; // whether the probe byte is a letter the lowering lowers
    };

    void add(QByteArrayView text)
    {
        m_needles[m_count++].text = text;
    }

    // Byte 0 is no lead byte, so byte 1 begins a character; a lead byte makes
    // the byte after it a second byte, which keeps its case.
    static bool matches(QByteArrayView needle, const char *at)
    {
        bool second = false;
        for (qsizetype i = 1; i < needle.size(); ++i) {
            const char byte = second ? at[i] : asciiLower(at[i]);
            if (byte != needle[i])
                return false;
            second = !second && isLead(needle[i]);
        }
        return true;
    }

    static bool foldsAt(QByteArrayView needle, qsizetype index)
    {
        bool second = false;
        for (qsizetype i = 1; i < index; ++i)
            second = !second && isLead(needle[i]);
        return !second && needle[index] >= 'a' && needle[index] <= 'z';
    }

    bool matchesAt(QByteArrayView text, qsizetype position) const
    {
        for (int i = 0; i < m_count; ++i) {
            const Needle &needle = m_needles[i];
            if (position + needle.text.size() <= text.size()
                && matches(needle.text, text.data() + position))
                return true;
        }
        return false;
    }

    Needle m_needles[2];
    int m_count = 0;
    qsizetype m_probe = 0; // the second byte tested before a full comparison
};

// Where the result table ends: the first "<br clear=all>" at or after its
// start, looked for only as far as the scan has asked, a block at a time.
class TableEndFinder
{
public:
    TableEndFinder(QByteArrayView page, qsizetype from)
        : m_page(page), m_finder(TableEnd), m_searched(from)
    {
    }

    // Whether the table ends at or before position (the end marker begins
    // there or earlier), that is: position lies outside the table.
    bool reachedBy(qsizetype position)
    {
        if (m_end >= 0 || position < m_searched)
            return m_end >= 0 && m_end <= position;
        const qsizetype ahead =
            std::min(m_page.size(), std::max(position + 1, m_searched + Block));
        m_end = m_finder.find(m_page, m_searched, ahead);
        m_searched = ahead;
        return m_end >= 0 && m_end <= position;
    }

private:
    QByteArrayView m_page;
    FoldedFinder m_finder;
    qsizetype m_searched;  // end markers beginning before this are known
    qsizetype m_end = -1;  // the marker found, -1 while none is known
};

// The first occurrence of a byte at or after a position, for positions that
// never decrease from call to call: a byte that lies far ahead, or nowhere,
// is searched for once instead of once per candidate.
class ForwardFinder
{
public:
    ForwardFinder(QByteArrayView text, char needle) : m_text(text), m_needle(needle) {}

    // -1 when there is none.
    qsizetype next(qsizetype from)
    {
        if (!m_searched || (m_found >= 0 && m_found < from)) {
            m_found = from <= m_text.size() ? m_text.indexOf(m_needle, from) : -1;
            m_searched = true;
        }
        return m_found;
    }

private:
    QByteArrayView m_text;
    char m_needle;
    qsizetype m_found = -1;
    bool m_searched = false;
};

// Appends bytes that begin a character, lower-cased as the whole page would be.
void appendLowered(QByteArray *out, QByteArrayView bytes)
{
    const qsizetype at = out->size();
    out->append(bytes);
    char *data = out->data() + at;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (isLead(data[i]))
            ++i;
        else if (isUpper(data[i]))
            data[i] = char(data[i] + 32);
    }
}

bool linkEndAt(QByteArrayView text, qsizetype at)
{
    // "</a>": the "a" follows "/", so it begins a character and either case counts.
    return at + 4 <= text.size() && text[at] == '<' && text[at + 1] == '/'
           && asciiLower(text[at + 2]) == 'a' && text[at + 3] == '>';
}

// The title scan of a link: from the byte after the ">" that ends the link's
// opening tag, append each byte to the title, except that a "<" jumps to the
// first ">" after it (the whole tag adds nothing); after each step, stop when
// "</a>" begins at the new position. The first byte is always processed, so a
// "</a>" right after the ">" is skipped as a tag. A scan that meets the end
// of the table first finds no title.
//
// Where the scan goes next depends on its position alone, so two scans that
// meet go on together. Each scan starts right after a ">", which never lies
// inside a tag an earlier scan jumped over, and no earlier than the scan
// before it. A scan that starts before the previous one ended therefore
// yields the tail of that one's title and the same end; it is answered from
// the previous walk with a cursor that only moves forward, which keeps the
// work linear when link texts run far past the next link.
//
// Every piece of a title begins after a ">", so it begins a character and is
// lower-cased on its own as the whole page would be.
class TitleScanner
{
public:
    TitleScanner(QByteArrayView text, TableEndFinder &tableEnd)
        : m_text(text), m_tableEnd(tableEnd)
    {
    }

    // start must not decrease from call to call. False when the table ends
    // before a "</a>" is reached, or inside a tag.
    bool scan(qsizetype start, QByteArray *title)
    {
        const bool covered = m_start >= 0 && start >= m_cursor && start < m_stop;
        if (!covered)
            walk(start);
        if (!m_found)
            return false;
        while (m_cursor < start) {
            if (m_text[m_cursor] == '<') {
                const qsizetype close = m_text.indexOf('>', m_cursor + 1);
                if (close < 0)
                    break;
                m_cursor = close + 1;
            } else {
                const qsizetype tag = m_text.indexOf('<', m_cursor);
                const qsizetype to = tag < 0 || tag > start ? start : tag;
                m_cursorOffset += to - m_cursor;
                m_cursor = to;
            }
        }
        // Only when start is not a position the walk stood on, which the
        // reasoning above rules out; scanning afresh is right in any case.
        if (m_cursor != start) {
            walk(start);
            if (!m_found)
                return false;
        }
        // Link texts that all run on to one far "</a>" would otherwise make
        // the titles together grow with the square of the page.
        *title = m_title.mid(m_cursorOffset, ResultParser::MaxTitleBytes);
        return true;
    }

private:
    void walk(qsizetype start)
    {
        m_start = start;
        m_cursor = start;
        m_cursorOffset = 0;
        m_title.clear();
        m_found = false;
        m_stop = m_text.size();
        const qsizetype size = m_text.size();
        qsizetype k = start;
        // Plain bytes are taken a run at a time: "</a>" begins with "<", so
        // it can only stand where a run ends or a tag was jumped over.
        while (k < size) {
            if (k > start && linkEndAt(m_text, k)) {
                // The walk read up to the "</a>"; it counts when all of that
                // lies inside the table. Ran off otherwise: every later scan,
                // starting on this walk's path, runs off too.
                if (!m_tableEnd.reachedBy(k + 3)) {
                    m_found = true;
                    m_stop = k;
                }
                return;
            }
            if (m_text[k] == '<') {
                const qsizetype close = m_text.indexOf('>', k + 1);
                if (close < 0)
                    break;
                k = close + 1;
            } else {
                const qsizetype tag = m_text.indexOf('<', k);
                const qsizetype to = tag < 0 ? size : tag;
                appendLowered(&m_title, m_text.sliced(k, to - k));
                k = to;
            }
        }
    }

    QByteArrayView m_text;
    TableEndFinder &m_tableEnd;
    qsizetype m_start = -1;   // where the last walk started; -1 before any
    qsizetype m_stop = 0;     // where its "</a>" begins, or the end of the text
    bool m_found = false;     // whether it reached a "</a>" inside the table
    QByteArray m_title;       // its title
    qsizetype m_cursor = 0;   // a position on its path, at or after m_start
    qsizetype m_cursorOffset = 0; // bytes of m_title appended before m_cursor
};

// Scans the result table: the page from the byte after the first byte of
// "歌曲名" to the first "<br clear=all>". Rather than deleting the front of
// the text after each extension, as the rule is stated, the scanner keeps the
// offset where the remaining text begins; every search and the backward scan
// stay at or after it, which gives the same results. Reads before the table
// only to tell whether a letter is the second byte of a character.
class TableScanner
{
public:
    TableScanner(QByteArrayView page, qsizetype from, const QByteArray &musicType)
        : m_page(page),
          m_from(from),
          m_allTypes(musicType == "a"),
          m_extension(QByteArray(".") + musicType),
          // The address ends at the last byte of the extension. A bare "."
          // (no media type) names no extension; it is taken as the start of a
          // three-letter one, like ".mp3" and ".wma".
          m_extensionLast(m_allTypes || musicType.isEmpty() ? 3 : m_extension.size() - 1),
          m_extensions(m_allTypes ? FoldedFinder(".mp3", ".wma") : FoldedFinder(m_extension)),
          m_extensionSize(m_allTypes ? 4 : m_extension.size()),
          m_tableEnd(page, from),
          m_tagEnd(page, '>'),
          m_titles(page, m_tableEnd)
    {
    }

    QList<Candidate> run()
    {
        QList<Candidate> candidates;
        qsizetype begin = m_from; // where the remaining text begins
        for (;;) {
            const qsizetype dot = nextExtension(begin);
            if (dot < 0)
                break;
            takeLink(begin, dot, &candidates);
            // The remaining text loses its first E + 800 bytes, E being the
            // 1-based position of the "." in it.
            begin = dot + 1 + SkipAfterExtension;
        }
        return candidates;
    }

private:
    // The next extension that lies wholly inside the table, -1 when none does.
    qsizetype nextExtension(qsizetype from)
    {
        for (qsizetype at = from; at < m_page.size();) {
            const qsizetype ahead = std::min(m_page.size(), at + Block);
            const qsizetype dot = m_extensions.find(m_page, at, ahead);
            if (dot >= 0)
                return m_tableEnd.reachedBy(dot + m_extensionSize - 1) ? -1 : dot;
            if (m_tableEnd.reachedBy(ahead - 1))
                return -1;
            at = ahead;
        }
        return -1;
    }

    // A single-byte letter (either case: a second byte of a GBK character
    // keeps its capital) or digit.
    static bool isLetterOrDigit(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }

    // Whether the byte at begins a character: it does unless an odd run of
    // lead bytes stands right before it.
    bool beginsCharacter(qsizetype at) const
    {
        qsizetype run = 0;
        while (at - run > 0 && isLead(m_page[at - run - 1]))
            ++run;
        return run % 2 == 0;
    }

    // "http", "mms:" or "ftp:" in the lowered page.
    bool schemeAt(qsizetype at) const
    {
        char lead = m_page[at];
        if (lead == 'H' || lead == 'M' || lead == 'F') {
            if (!beginsCharacter(at))
                return false;
            lead = char(lead + 32);
        }
        if (lead != 'h' && lead != 'm' && lead != 'f')
            return false;
        // The bytes after an ASCII letter begin characters.
        const char rest[3] = {asciiLower(m_page[at + 1]), asciiLower(m_page[at + 2]),
                              asciiLower(m_page[at + 3])};
        const QByteArrayView tail(rest, 3);
        return (lead == 'h' && tail == "ttp") || (lead == 'm' && tail == "ms:")
               || (lead == 'f' && tail == "tp:");
    }

    // The link around the extension at dot, if it has one. An extension
    // followed by a letter or digit is the front of a longer one (".rm" in
    // ".rmvb") and no match. That match, and one at the ends the table leaves
    // open (no "http", "mms:" or "ftp:" between begin and the extension, no
    // ">" after it, no "</a>" after that), is dropped; the caller goes on past
    // it with the same skip as after a candidate.
    void takeLink(qsizetype begin, qsizetype dot, QList<Candidate> *candidates)
    {
        const qsizetype last = dot + m_extensionLast;
        if (last >= m_page.size() || m_tableEnd.reachedBy(last))
            return;
        if (last + 1 < m_page.size() && !m_tableEnd.reachedBy(last + 1)
            && isLetterOrDigit(m_page[last + 1]))
            return;
        // Backward scan: the address grows a byte at a time to the left of
        // last and ends once its first four bytes are a scheme beginning, so
        // it needs four bytes before the first test.
        qsizetype first = last - 3;
        while (first >= begin && !schemeAt(first))
            --first;
        if (first < begin)
            return;
        const qsizetype tagEnd = m_tagEnd.next(last + 1);
        if (tagEnd < 0 || m_tableEnd.reachedBy(tagEnd))
            return;
        QByteArray title;
        if (!m_titles.scan(tagEnd + 1, &title))
            return;
        // The address begins with an ASCII letter, so it lowers alike on its own.
        QByteArray address;
        appendLowered(&address, m_page.sliced(first, last - first + 1));
        candidates->append({title, address});
    }

    QByteArrayView m_page;
    qsizetype m_from;
    bool m_allTypes;
    QByteArray m_extension;
    qsizetype m_extensionLast; // offset of the extension's last byte from its "."
    FoldedFinder m_extensions;
    qsizetype m_extensionSize;
    TableEndFinder m_tableEnd;
    ForwardFinder m_tagEnd;
    TitleScanner m_titles;
};

} // namespace

QList<Candidate> parse(const QByteArray &page, const QByteArray &musicType)
{
    // The marker holds no letter, so it is found in the page as it is.
    const qsizetype marker = QByteArrayView(page).indexOf(TableStart);
    return TableScanner(page, marker < 0 ? 0 : marker + 1, musicType).run();
}

void apply(const QList<Candidate> &candidates, TextGridModel &list)
{
    if (candidates.isEmpty())
        return;
    // Row by row, row 1 comes first, the list is then cut to end one row past
    // it and every further candidate appends a row: the rows come to
    // max(rows, 2) cut to 3, and one more per further candidate. Counted
    // first, so that a long list grows in one step instead of one per row.
    const int first = std::min(std::max(list.rows(), 2), 3);
    list.setRows(first);
    list.setRows(int(std::min<qsizetype>(first + candidates.size() - 1,
                                         std::numeric_limits<int>::max())));
    // One decoding pass over every text: a converter opened per text would
    // cost more than the texts.
    QList<QByteArray> texts;
    texts.reserve(candidates.size() * 2);
    for (const Candidate &candidate : candidates)
        texts << candidate.title << candidate.address;
    const QStringList decoded = Text::fromGbkList(std::move(texts));
    list.beginCellBatch();
    for (qsizetype i = 0; i + 1 < decoded.size(); i += 2) {
        list.setCell(int(i / 2 + 1), 0, decoded[i]);
        list.setCell(int(i / 2 + 1), 1, decoded[i + 1]);
    }
    list.endCellBatch();
}

} // namespace ResultParser
