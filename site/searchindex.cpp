#include "searchindex.h"

#include "library.h"

#include <algorithm>
#include <iterator>

namespace {

// Ends each field: a noncharacter, so that no match runs from one field into
// the next; a word holding it is not searchable.
constexpr char16_t kSeparator = 0xffff;

// The bit of a UTF-16 unit in a song's mask.
quint64 unitBit(char16_t unit)
{
    return quint64(1) << ((quint32(unit) * 2654435761u) >> 26);
}

quint64 maskOf(QStringView text)
{
    quint64 mask = 0;
    for (QChar c : text)
        mask |= unitBit(c.unicode());
    return mask;
}

// Songs in a that are also in b; both in song order.
std::vector<quint32> common(const std::vector<quint32> &a, const std::vector<quint32> &b)
{
    std::vector<quint32> out;
    std::set_intersection(a.cbegin(), a.cend(), b.cbegin(), b.cend(), std::back_inserter(out));
    return out;
}

} // namespace

SearchIndex::SearchIndex(const QList<Song> &songs)
    : m_songs(songs.size())
{
    qsizetype length = 0;
    for (const Song &s : songs)
        length += s.title.size() + s.singer.size() + s.album.size() + FieldCount;
    m_text.reserve(length);
    m_starts.reserve(size_t(songs.size()) * FieldCount + 1);
    m_masks.reserve(size_t(songs.size()));
    for (const Song &s : songs) {
        quint64 mask = 0;
        for (const QString *field : {&s.title, &s.singer, &s.album}) {
            m_starts.push_back(m_text.size());
            const QString text = folded(*field);
            mask |= maskOf(text);
            m_text += text;
            m_text += QChar(kSeparator);
        }
        m_masks.push_back(mask);
    }
    m_starts.push_back(m_text.size());
}

QString SearchIndex::folded(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    QChar *to = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size()
            && QChar::isLowSurrogate(text[i + 1].unicode())) {
            const char32_t f =
                QChar::toCaseFolded(QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            // Folding keeps a character outside the basic plane outside it.
            if (QChar::requiresSurrogates(f)) {
                to[i] = QChar(QChar::highSurrogate(f));
                to[i + 1] = QChar(QChar::lowSurrogate(f));
            } else {
                to[i] = text[i];
                to[i + 1] = text[i + 1];
            }
            ++i;
        } else {
            to[i] = QChar(char16_t(QChar::toCaseFolded(char32_t(c))));
        }
    }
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
    const quint64 need = maskOf(foldedWord);
    const quint64 *masks = m_masks.data();
    for (size_t song = 0; song < size_t(m_songs); ++song) {
        if ((masks[song] & need) != need)
            continue;
        // Fields in the order of preference: the first that holds the word counts.
        for (int f = Title; f < FieldCount; ++f) {
            if (field(song, f).contains(foldedWord)) {
                hits->push_back(Hit{quint32(song), quint8(f)});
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
