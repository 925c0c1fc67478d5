#include "searchindex.h"

#include "library.h"

#include <algorithm>

namespace {

// Ends each field: a noncharacter, so that no match runs from one field into
// the next; a word holding it is not searchable.
constexpr char16_t kSeparator = 0xffff;
constexpr qsizetype kShortWord = 5;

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

SearchIndex::SearchIndex(const QList<Song> &songs)
    : m_songs(songs.size())
{
    qsizetype length = 0;
    for (const Song &s : songs)
        length += s.title.size() + s.singer.size() + s.album.size() + FieldCount;
    // Folded in place: folding keeps the length of the text.
    m_text.resize(length);
    QChar *to = m_text.data();
    qsizetype at = 0;
    m_starts.reserve(size_t(songs.size()) * FieldCount + 1);
    for (const Song &s : songs) {
        for (const QString *field : {&s.title, &s.singer, &s.album}) {
            m_starts.push_back(at);
            foldInto(*field, to + at);
            at += field->size();
            to[at++] = QChar(kSeparator);
        }
    }
    m_starts.push_back(at);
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

void SearchIndex::firstFields(QStringView foldedWord, std::vector<unsigned char> *fields) const
{
    fields->assign(size_t(m_songs), FieldCount);
    const QStringView text(m_text);
    const QChar first = foldedWord.front();
    qsizetype from = 0;
    for (;;) {
        // Short words: the vectorised search for their first character, then a
        // comparison, beats a general string search over the whole text.
        qsizetype at = -1;
        if (foldedWord.size() > kShortWord) {
            at = text.indexOf(foldedWord, from);
        } else {
            for (at = text.indexOf(first, from); at >= 0; at = text.indexOf(first, at + 1)) {
                if (text.sliced(at).startsWith(foldedWord))
                    break;
            }
        }
        if (at < 0)
            return;
        // The field the match starts in holds all of it (it has no separator).
        const auto slot = size_t(std::upper_bound(m_starts.cbegin(), m_starts.cend(), at)
                                 - m_starts.cbegin() - 1);
        const size_t song = slot / FieldCount;
        (*fields)[song] = static_cast<unsigned char>(slot % FieldCount);
        // Fields come in the order of preference: the rest of the song can
        // only match later ones.
        from = m_starts[(song + 1) * FieldCount];
    }
}

qsizetype SearchIndex::fieldLength(qsizetype song, Field field) const
{
    const size_t slot = size_t(song) * FieldCount + field;
    return m_starts[slot + 1] - m_starts[slot] - 1;
}
