#include "searchindex.h"

#include <algorithm>
#include <iterator>

namespace {

// Ends each field: a noncharacter, so that no match runs from one field into
// the next; a word holding it is not searchable.
constexpr char16_t kSeparator = 0xffff;

// Whether text holds word (not empty), unit by unit.
bool holds(QStringView text, QStringView word)
{
    const char16_t *h = text.utf16();
    const char16_t *w = word.utf16();
    const qsizetype last = text.size() - word.size();
    for (qsizetype i = 0; i <= last; ++i) {
        if (h[i] == w[0] && std::equal(w + 1, w + word.size(), h + i + 1))
            return true;
    }
    return false;
}

// Songs in a that are also in b; both in song order.
std::vector<quint32> common(const std::vector<quint32> &a, const std::vector<quint32> &b)
{
    std::vector<quint32> out;
    std::set_intersection(a.cbegin(), a.cend(), b.cbegin(), b.cend(), std::back_inserter(out));
    return out;
}

// Writes the folded text to to, which has room for text.size() characters.
void foldInto(QStringView text, QChar *to)
{
    const char16_t *from = text.utf16();
    char16_t *out = reinterpret_cast<char16_t *>(to);
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = from[i];
        if (c < 0x80) { // ASCII folds A-Z alone
            out[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c;
        } else if (c >= 0x3400 && c <= 0x9fff) { // CJK ideographs have no case
            out[i] = c;
        } else if (QChar::isHighSurrogate(c) && i + 1 < size
                   && QChar::isLowSurrogate(from[i + 1])) {
            const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(c, from[i + 1]));
            // Folding keeps a character outside the basic plane outside it.
            if (QChar::requiresSurrogates(f)) {
                out[i] = QChar::highSurrogate(f);
                out[i + 1] = QChar::lowSurrogate(f);
            } else {
                out[i] = c;
                out[i + 1] = from[i + 1];
            }
            ++i;
        } else {
            out[i] = char16_t(QChar::toCaseFolded(char32_t(c)));
        }
    }
}

} // namespace

SearchIndex::SearchIndex(const std::vector<Fields> &songs)
    : m_songs(qsizetype(songs.size()))
{
    qsizetype length = 0;
    for (const Fields &s : songs)
        length += s[Title].size() + s[Singer].size() + s[Album].size() + FieldCount;
    // Folded in place: folding keeps the length of the text.
    m_text.resize(length);
    QChar *to = m_text.data();
    qsizetype at = 0;
    m_starts.reserve(size_t(songs.size()) * FieldCount + 1);
    for (const Fields &s : songs) {
        for (QStringView field : s) {
            m_starts.push_back(at);
            foldInto(field, to + at);
            at += field.size();
            to[at++] = QChar(kSeparator);
        }
    }
    m_starts.push_back(at);

    // Each song once under each unit it holds: (unit, song) pairs sorted.
    std::vector<std::pair<char16_t, quint32>> pairs;
    pairs.reserve(size_t(m_text.size()));
    const char16_t *text = QStringView(m_text).utf16();
    for (size_t song = 0; song < size_t(m_songs); ++song) {
        const size_t first = pairs.size();
        for (qsizetype i = m_starts[song * FieldCount]; i < m_starts[(song + 1) * FieldCount];
             ++i) {
            if (text[i] != kSeparator)
                pairs.emplace_back(text[i], quint32(song));
        }
        std::sort(pairs.begin() + qsizetype(first), pairs.end());
        pairs.erase(std::unique(pairs.begin() + qsizetype(first), pairs.end()), pairs.end());
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    m_songsOf.reserve(pairs.size());
    for (const auto &[unit, song] : pairs) {
        if (m_units.empty() || m_units.back() != unit) {
            m_units.push_back(unit);
            m_unitStarts.push_back(quint32(m_songsOf.size()));
        }
        m_songsOf.push_back(song);
    }
    m_unitStarts.push_back(quint32(m_songsOf.size()));
}

QString SearchIndex::folded(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    foldInto(text, out.data());
    return out;
}

bool SearchIndex::searchable(QStringView word)
{
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = word[i].unicode();
        if (c == kSeparator)
            return false;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= word.size() || !QChar::isLowSurrogate(word[i + 1].unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

QStringView SearchIndex::field(size_t song, int field) const
{
    const size_t slot = song * FieldCount + size_t(field);
    return QStringView(m_text).sliced(m_starts[slot], m_starts[slot + 1] - m_starts[slot] - 1);
}

void SearchIndex::find(QStringView foldedWord, std::vector<Hit> *hits) const
{
    hits->clear();
    // The songs that hold every unit of the word hold its rarest one.
    const quint32 *from = nullptr;
    const quint32 *to = nullptr;
    for (QChar c : foldedWord) {
        const auto at = std::lower_bound(m_units.cbegin(), m_units.cend(), c.unicode());
        if (at == m_units.cend() || *at != c.unicode())
            return;
        const size_t unit = size_t(at - m_units.cbegin());
        const quint32 *begin = m_songsOf.data() + m_unitStarts[unit];
        const quint32 *end = m_songsOf.data() + m_unitStarts[unit + 1];
        if (!from || end - begin < to - from) {
            from = begin;
            to = end;
        }
    }
    for (const quint32 *song = from; song < to; ++song) {
        // Fields in the order of preference: the first that holds the word counts.
        for (int f = Title; f < FieldCount; ++f) {
            if (holds(field(*song, f), foldedWord)) {
                hits->push_back(Hit{*song, quint8(f)});
                break;
            }
        }
    }
}

QList<qsizetype> SearchIndex::ranked(QStringView word, int limit) const
{
    // Ranks: 0 title equal to the word, 1 title, 2 singer, 3 album, 4 every part.
    std::vector<quint32> byRank[5];
    const QString foldedWord = folded(word);
    std::vector<Hit> hits;
    find(foldedWord, &hits);
    std::vector<quint32> direct;
    direct.reserve(hits.size());
    for (const Hit &h : hits) {
        const int rank = h.field == Title
            ? (field(h.song, Title).size() == foldedWord.size() ? 0 : 1)
            : h.field + 1;
        byRank[rank].push_back(h.song);
        direct.push_back(h.song);
    }
    const QList<QStringView> parts = QStringView(foldedWord).split(u' ', Qt::SkipEmptyParts);
    if (parts.size() > 1) {
        std::vector<quint32> everyPart;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            find(parts.at(i), &hits);
            std::vector<quint32> songs;
            songs.reserve(hits.size());
            for (const Hit &h : hits)
                songs.push_back(h.song);
            everyPart = i == 0 ? std::move(songs) : common(everyPart, songs);
        }
        std::set_difference(everyPart.cbegin(), everyPart.cend(), direct.cbegin(),
                            direct.cend(), std::back_inserter(byRank[4]));
    }
    QList<qsizetype> out;
    for (const std::vector<quint32> &songs : byRank) {
        for (quint32 song : songs) {
            if (out.size() >= limit)
                return out;
            out.append(qsizetype(song));
        }
    }
    return out;
}
