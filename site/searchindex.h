#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <vector>

// The case-folded title, singer and album of every song of a library, laid out
// in one buffer, with the songs each UTF-16 unit of that text occurs in, so
// that a search compares plain text in the songs holding the word's rarest
// unit only, instead of a case-insensitive comparison per field of every song.
//
// A character is folded as QString's case-insensitive comparisons fold it:
// code point by code point, by simple case folding, which never changes the
// number of UTF-16 units. So a folded word lies in a folded field exactly when
// QString::contains(word, Qt::CaseInsensitive) holds for the original texts.
// Words holding what that equivalence does not cover (the separator, an
// unpaired surrogate) are searched field by field as before.
class SearchIndex
{
public:
    enum Field { Title, Singer, Album, FieldCount };

    // A song's title, singer and album, in the order of Field.
    using Fields = std::array<QStringView, FieldCount>;

    SearchIndex() = default;
    // The views need to live only while the index is made.
    explicit SearchIndex(const std::vector<Fields> &songs);

    // The text as the index folds it.
    static QString folded(QStringView text);
    // Whether folded(word) is found exactly where a case-insensitive
    // QString::contains finds word.
    static bool searchable(QStringView word);

    // The songs (as indices in the order given to the constructor) whose
    // title, singer or album holds word, best first, at most limit: title
    // equal to word, title holding it, singer, album, then, for a word of
    // several blank-separated parts, the songs holding every part in some
    // field; songs in their order within each rank. word must be simplified
    // (QString::simplified), searchable and not empty.
    QList<qsizetype> ranked(QStringView word, int limit) const;

private:
    struct Hit
    {
        quint32 song;
        quint8 field;
    };
    // The songs whose folded fields hold foldedWord (not empty), each with the
    // first such field, in song order.
    void find(QStringView foldedWord, std::vector<Hit> *hits) const;
    QStringView field(size_t song, int field) const;

    // m_text: per song the three folded fields, each followed by kSeparator.
    // m_starts: per song the offset of each field, then the end of the text.
    // m_units: every unit of m_text but the separator, ascending; the songs
    // whose fields hold m_units[i] are m_songsOf[m_unitStarts[i]] up to
    // m_songsOf[m_unitStarts[i + 1]], in song order.
    QString m_text;
    std::vector<qsizetype> m_starts;
    std::vector<char16_t> m_units;
    std::vector<quint32> m_unitStarts;
    std::vector<quint32> m_songsOf;
    qsizetype m_songs = 0;
};
