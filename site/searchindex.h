#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <vector>

struct Song;

// The case-folded title, singer and album of every song of a library, laid out
// in one buffer, so that a search is one plain scan of it instead of a
// case-insensitive comparison per field.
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

    SearchIndex() = default;
    explicit SearchIndex(const QList<Song> &songs);

    // The text as the index folds it.
    static QString folded(QStringView text);
    // Whether folded(word) is found exactly where a case-insensitive
    // QString::contains finds word.
    static bool searchable(QStringView word);

    // For each song (in the order given to the constructor), the first field
    // whose folded text holds foldedWord, else FieldCount. foldedWord must be
    // searchable and not empty.
    void firstFields(QStringView foldedWord, std::vector<unsigned char> *fields) const;
    // The length of a song's folded field; folded fields keep the length of
    // the original text.
    qsizetype fieldLength(qsizetype song, Field field) const;

private:
    // m_text: per song the three folded fields, each followed by kSeparator.
    // m_starts: per song the offset of each field, then the end of the text.
    QString m_text;
    std::vector<qsizetype> m_starts;
    qsizetype m_songs = 0;
};
