// The search index's folding against Qt's own, character by character.

#include "searchindex.h"

#include <gtest/gtest.h>

// Every character of the basic plane but the surrogates folds as
// QChar::toCaseFolded folds it, whatever short cut the index takes.
TEST(SiteSearchFold, EveryBasicCharacterFoldsAsQtFoldsIt)
{
    int wrong = 0;
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (QChar::isSurrogate(c))
            continue;
        const QString folded = SearchIndex::folded(QString{QChar{char16_t(c)}});
        if ((folded.size() != 1 || folded.at(0).unicode() != QChar::toCaseFolded(c))
            && ++wrong <= 10) {
            ADD_FAILURE() << "U+" << std::hex << unsigned(c);
        }
    }
    EXPECT_EQ(wrong, 0);
}
