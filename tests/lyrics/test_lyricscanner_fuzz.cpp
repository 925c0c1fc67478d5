#include "lyrics/lyricscanner.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The extraction exactly as its steps are written, with 1-based positions and
// a byte read that says when it ran past the end. The scanner must agree with
// it on every page.
LyricScanner::Extraction statedSteps(QByteArray &t)
{
    LyricScanner::Extraction out;
    const qsizetype n = t.size();
    auto at = [&](qsizetype p) { return p >= 1 && p <= n ? int(uchar(t[p - 1])) : -1; };
    auto startsAt = [&](qsizetype p, const char *marker) {
        return t.mid(p - 1).startsWith(marker);
    };
    qsizetype p = t.indexOf("<FONT size=+1>") + 1; // step 2
    if (p == 0)
        return out;
    out.found = true;
    for (;;) {
        QByteArray line; // step 3
        for (;;) {
            if (at(p) == '<') { // step 4
                do {
                    ++p;
                } while (p <= n + 1 && at(p - 1) != '>');
            }
            if (p > n)
                break; // the end of the text
            if (at(p) != '<') // step 5
                line.append(char(at(p++)));
            if (startsAt(p, "<BR>")) // step 6
                break;
            if (p > n)
                break;
        }
        if (!startsAt(p, "<BR>")) {
            if (!line.isEmpty())
                out.lines.append(line);
            t.clear();
            return out;
        }
        out.lines.append(line); // step 7
        p += 4;                 // step 8
        if (startsAt(p, "</P>") || startsAt(p, "<BR></P>") || startsAt(p, "<BR><BR></P>")) {
            t.remove(0, p); // step 10
            return out;
        }
    }
}

QByteArray randomPage(std::mt19937 &random)
{
    static const char *const pieces[] = {"<FONT size=+1>", "<BR>", "</P>", "<BR></P>", "<br>",
                                         "<", ">", "<B>", "</FONT>", "a", "xy", "\r\n",
                                         "\xb3\xbf", "&amp;", "<P>", "<BR><BR></P>"};
    std::uniform_int_distribution<int> count(0, 40);
    std::uniform_int_distribution<int> pick(0, int(std::size(pieces)) - 1);
    QByteArray page;
    for (int i = count(random); i > 0; --i)
        page += pieces[pick(random)];
    return page;
}

// Random pages, every one extracted until no block is left, and every prefix
// of each: the scanner stops cleanly wherever the text ends.
TEST(ScannerSweep, AgreesWithTheStatedStepsOnRandomAndCutPages)
{
    std::mt19937 random(20240509);
    for (int round = 0; round < 3000; ++round) {
        const QByteArray page = randomPage(random);
        for (qsizetype cut = page.size(); cut >= 0; cut -= (round % 7) + 1) {
            QByteArray mine = page.left(cut);
            QByteArray stated = mine;
            for (int block = 0; block < 50; ++block) {
                const auto got = LyricScanner::extractNext(mine);
                const auto want = statedSteps(stated);
                ASSERT_EQ(got.found, want.found) << page.left(cut).toStdString();
                ASSERT_EQ(got.lines, want.lines) << page.left(cut).toStdString();
                ASSERT_EQ(mine, stated) << page.left(cut).toStdString();
                if (!got.found)
                    break;
            }
        }
    }
}

} // namespace
