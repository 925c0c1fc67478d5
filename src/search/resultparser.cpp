#include "search/resultparser.h"

#include "core/text.h"
#include "core/textgrid.h"

#include <QByteArrayView>

#include <algorithm>
#include <vector>

namespace ResultParser {
namespace {

// "歌曲名" in GB18030: the result table starts at the byte after its first byte.
constexpr QByteArrayView TableStart("\xb8\xe8\xc7\xfa\xc3\xfb");
// The result table ends here; the page is lower-cased before this is looked for.
constexpr QByteArrayView TableEnd("<br clear=all>");
constexpr QByteArrayView LinkEnd("</a>");
// After each extension found, the search goes on this many bytes past the byte
// after its ".", so the other links to the same song in its row are skipped.
constexpr qsizetype SkipAfterExtension = 800;

// The first occurrence of a needle at or after a position, for positions that
// never decrease from call to call: a needle that lies far ahead, or nowhere,
// is searched for once instead of once per candidate.
class ForwardFinder
{
public:
    ForwardFinder(QByteArrayView text, QByteArrayView needle) : m_text(text), m_needle(needle) {}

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
    QByteArrayView m_needle;
    qsizetype m_found = -1;
    bool m_searched = false;
};

// The title scan of a link: from the byte after the ">" that ends the link's
// opening tag, append each byte to the title, except that a "<" jumps to the
// first ">" after it (the whole tag adds nothing); after each step, stop when
// "</a>" begins at the new position. The first byte is always processed, so a
// "</a>" right after the ">" is skipped as a tag.
//
// Where the scan goes next depends on its position alone, so two scans that
// meet go on together. Each scan starts right after a ">", which never lies
// inside a tag an earlier scan jumped over, and no earlier than the scan
// before it. A scan that starts before the previous one ended therefore
// yields the tail of that one's title and the same end; it is answered from
// the previous walk with a cursor that only moves forward, which keeps the
// work linear when link texts run far past the next link.
class TitleScanner
{
public:
    explicit TitleScanner(QByteArrayView text) : m_text(text) {}

    // start must not decrease from call to call. False when the text ends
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
        const qsizetype size = m_text.size();
        qsizetype k = start;
        // Plain bytes are taken a run at a time: "</a>" begins with "<", so
        // it can only stand where a run ends or a tag was jumped over.
        while (k < size) {
            if (k > start && m_text.sliced(k).startsWith(LinkEnd)) {
                m_found = true;
                m_stop = k;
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
                m_title.append(m_text.sliced(k, to - k));
                k = to;
            }
        }
        // Ran off the end: every later scan, starting on this walk's path or
        // past the end, runs off it too.
        m_found = false;
        m_stop = size;
    }

    QByteArrayView m_text;
    qsizetype m_start = -1;   // where the last walk started; -1 before any
    qsizetype m_stop = 0;     // where its "</a>" begins, or the end of the text
    bool m_found = false;     // whether it reached a "</a>"
    QByteArray m_title;       // its title
    qsizetype m_cursor = 0;   // a position on its path, at or after m_start
    qsizetype m_cursorOffset = 0; // bytes of m_title appended before m_cursor
};

// Scans the result table: text runs from the byte after the first byte of
// "歌曲名" to the first "<br clear=all>", lower-cased. Rather than deleting the
// front of the text after each extension, as the rule is stated, the scanner
// keeps the offset where the remaining text begins; every search and the
// backward scan stay at or after it, which gives the same results.
class TableScanner
{
public:
    TableScanner(QByteArrayView text, const QByteArray &musicType)
        : m_text(text),
          m_allTypes(musicType == "a"),
          m_extension(QByteArray(".") + musicType),
          // The address ends at the last byte of the extension. A bare "."
          // (no media type) names no extension; it is taken as the start of a
          // three-letter one, like ".mp3" and ".wma".
          m_extensionLast(m_allTypes || musicType.isEmpty() ? 3 : m_extension.size() - 1),
          m_mp3(text, ".mp3"),
          m_wma(text, ".wma"),
          m_other(text, m_extension),
          m_tagEnd(text, ">"),
          m_titles(text)
    {
    }

    QList<Candidate> run()
    {
        QList<Candidate> candidates;
        qsizetype begin = 0; // where the remaining text begins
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
    qsizetype nextExtension(qsizetype from)
    {
        if (!m_allTypes)
            return m_other.next(from);
        const qsizetype mp3 = m_mp3.next(from);
        const qsizetype wma = m_wma.next(from);
        if (mp3 < 0 || wma < 0)
            return std::max(mp3, wma);
        return std::min(mp3, wma);
    }

    // A single-byte letter (either case: a second byte of a GBK character
    // keeps its capital) or digit.
    static bool isLetterOrDigit(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }

    bool schemeAt(qsizetype at) const
    {
        const char lead = m_text[at];
        if (lead != 'h' && lead != 'm' && lead != 'f')
            return false;
        const QByteArrayView four = m_text.sliced(at, 4);
        return four == "http" || four == "mms:" || four == "ftp:";
    }

    // The link around the extension at dot, if it has one. An extension
    // followed by a letter or digit is the front of a longer one (".rm" in
    // ".rmvb") and no match. That match, and one at the ends the text leaves
    // open (no "http", "mms:" or "ftp:" between begin and the extension, no
    // ">" after it, no "</a>" after that), is dropped; the caller goes on past
    // it with the same skip as after a candidate.
    void takeLink(qsizetype begin, qsizetype dot, QList<Candidate> *candidates)
    {
        const qsizetype last = dot + m_extensionLast;
        if (last >= m_text.size())
            return;
        if (last + 1 < m_text.size() && isLetterOrDigit(m_text[last + 1]))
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
        if (tagEnd < 0)
            return;
        QByteArray title;
        if (!m_titles.scan(tagEnd + 1, &title))
            return;
        candidates->append({title, m_text.sliced(first, last - first + 1).toByteArray()});
    }

    QByteArrayView m_text;
    bool m_allTypes;
    QByteArray m_extension;
    qsizetype m_extensionLast; // offset of the extension's last byte from its "."
    ForwardFinder m_mp3;
    ForwardFinder m_wma;
    ForwardFinder m_other;
    ForwardFinder m_tagEnd;
    TitleScanner m_titles;
};

} // namespace

QList<Candidate> parse(const QByteArray &page, const QByteArray &musicType)
{
    const QByteArray lowered = Text::lowerSingleByte(page);
    const QByteArrayView whole(lowered);
    const qsizetype marker = whole.indexOf(TableStart);
    const qsizetype from = marker < 0 ? 0 : marker + 1;
    qsizetype to = whole.indexOf(TableEnd, from);
    if (to < 0)
        to = whole.size();
    // The table gets a buffer of its exact size, so that a read past either
    // cut would be a fault the address sanitizer reports, not a quiet read of
    // the rest of the page.
    const std::vector<char> table(lowered.cbegin() + from, lowered.cbegin() + to);
    return TableScanner(QByteArrayView(table.data(), qsizetype(table.size())), musicType).run();
}

void apply(const QList<Candidate> &candidates, TextGridModel &list)
{
    int row = 1;
    for (const Candidate &candidate : candidates) {
        if (row != 1)
            list.setRows(list.rows() + 1);
        if (list.rows() <= row)
            list.setRows(row + 1);
        list.setCell(row, 0, Text::fromGbk(candidate.title));
        list.setCell(row, 1, Text::fromGbk(candidate.address));
        ++row;
        if (list.rows() > row + 1)
            list.setRows(row + 1);
    }
}

} // namespace ResultParser
