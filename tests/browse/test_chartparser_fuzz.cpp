#include "browse/chartparser.h"

#include <gtest/gtest.h>

#include <random>

using ChartParser::Row;

namespace {

// The scan as it is stated, step by step, on a working copy whose front is
// deleted after each link (1-based positions), stopping wherever the text
// ends. The scanner keeps offsets instead and must agree on every text.
bool statedReadLink(QByteArray &t, QByteArray &value)
{
    const qsizetype found = t.indexOf("zsmp3?word=");
    if (found < 0) {
        t.clear();
        return false;
    }
    qsizetype p = found + 1 + 11;
    value.clear();
    if (p > t.size()) {
        t.clear();
        return false;
    }
    value.append(t.at(p - 1));
    ++p;
    while (p <= t.size() && t.at(p - 1) != '"') {
        value.append(t.at(p - 1));
        ++p;
    }
    if (p > t.size()) {
        t.clear();
        return false;
    }
    t.remove(0, p);
    return true;
}

QList<Row> statedRule(const QByteArray &text, bool paired)
{
    QByteArray t = text;
    QList<Row> rows;
    for (;;) {
        Row row;
        if (!statedReadLink(t, row.title))
            break;
        if (paired && !statedReadLink(t, row.singer))
            row.singer.clear();
        rows.append(row);
    }
    return rows;
}

} // namespace

// Random texts built of marker pieces, quotes and GBK bytes, and every cut of
// a real page: the scanner agrees with the stated rule and never reads
// outside its text (this file also runs under AddressSanitizer).
TEST(ChartParserSweep, AgreesWithTheStatedRuleOnRandomAndCutTexts)
{
    std::mt19937 random(20240611);
    const QByteArray pieces[] = {"zsmp3?word=", "zsmp3?wor", "\"", "a", "\r\n", "\xd2\xd2",
                                 "\xac", "=", "?", "zs"};
    for (int round = 0; round < 3000; ++round) {
        QByteArray text;
        const int count = int(random() % 24);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % std::size(pieces)];
        // Exactly sized, so a read past the end is caught.
        const QByteArray exact(text.constData(), text.size());
        for (bool paired : {false, true})
            ASSERT_EQ(ChartParser::parse(exact, paired), statedRule(exact, paired)) << text.data();
    }
    const QByteArray page = ChartParser::pageText(
        "<OL><LI><A href=\"/zsmp3?word=One\">One</A> - <A href=\"/zsmp3?word=Two\">Two</A>"
        "<LI><A href=\"/zsmp3?word=\">empty</A><A href=\"/zsmp3?word=Three\">3</A></OL>");
    for (qsizetype cut = 0; cut <= page.size(); ++cut) {
        const QByteArray part(page.constData(), cut);
        for (bool paired : {false, true})
            ASSERT_EQ(ChartParser::parse(part, paired), statedRule(part, paired)) << cut;
    }
}
