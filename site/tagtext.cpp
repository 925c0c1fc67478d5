/*
 * Finds the encoding of 8-bit tag fields from byte patterns and converts them. decode() makes two
 * passes: the first runs classify() on each field and sums the votes of fields and names, the
 * second settles the undecided fields with that sum and converts through text(). weigh() supplies
 * the counts on which classify() and the tie-break in decode() rest.
 */
#include "tagtext.h"

#include "core/text.h"
#include "sitetext.h"

namespace TagText {
namespace {

bool asciiLetter(int byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

bool latin1Letter(int byte)
{
    return byte >= 0xc0 && byte != 0xd7 && byte != 0xf7;
}

struct Evidence
{
    bool gbkValid = true;
    int gb2312Pairs = 0;
    int extensionPairs = 0;
    int latinWordLetters = 0;
    bool utf8Valid = false;
    bool utf8Wide = false; // a character of three bytes or more
};

Evidence weigh(const QByteArray &bytes)
{
    Evidence e;
    const qsizetype n = bytes.size();
    // Positions outside the field read as 0, which is no letter, so the neighbour test works at
    // both ends; the cast keeps high bytes positive where char is signed.
    auto at = [&bytes, n](qsizetype i) {
        return i >= 0 && i < n ? int(static_cast<unsigned char>(bytes.at(i))) : 0;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const int b = at(i);
        // Ignores pairing, so GBK text can score here too: D6 D0 61 holds one GB2312 pair, yet D0
        // beside "a" counts as a Latin-1 letter, and classify() answers Either.
        if (b >= 0x80 && latin1Letter(b) && (asciiLetter(at(i - 1)) || asciiLetter(at(i + 1))))
            ++e.latinWordLetters;
    }
    for (qsizetype i = 0; i < n;) {
        const int lead = at(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const int trail = at(i + 1);
        // Four-byte GB18030 forms fail here as well, their second byte being 0x30 to 0x39. The
        // pair counts stop at the bad byte, but classify() does not read them once gbkValid is
        // false.
        if (lead == 0x80 || lead == 0xff || i + 1 >= n || trail < 0x40 || trail == 0x7f
            || trail == 0xff) {
            e.gbkValid = false;
            break;
        }
        const bool common = ((lead >= 0xb0 && lead <= 0xf7) || (lead >= 0xa1 && lead <= 0xa9))
            && trail >= 0xa1;
        ++(common ? e.gb2312Pairs : e.extensionPairs);
        i += 2;
    }
    e.utf8Valid = SiteText::isUtf8(bytes);
    if (e.utf8Valid) {
        const QString text = QString::fromUtf8(bytes);
        for (QChar c : text)
            e.utf8Wide = e.utf8Wide || c.unicode() >= 0x800;
    }
    return e;
}

bool hasHighByte(const QByteArray &bytes)
{
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

QString text(const QByteArray &bytes, Reading reading)
{
    switch (reading) {
    case Reading::Utf8:
        return QString::fromUtf8(bytes);
    case Reading::Gbk:
        return Text::fromGbk(bytes);
    case Reading::Ascii:
    case Reading::Latin1:
    case Reading::Either:
        break;
    }
    return QString::fromLatin1(bytes);
}

// +1 for each sign of GBK in the names, -1 for each of Latin-1.
int nameVotes(const QStringList &names)
{
    int votes = 0;
    for (const QString &name : names) {
        bool han = false;
        bool latin = false;
        for (QChar c : name) {
            han = han || (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff);
            latin = latin || (c.unicode() >= 0xc0 && c.unicode() <= 0xff);
        }
        // A name gives one vote at most, however long it is, and none when it holds both kinds.
        votes += int(han) - int(latin);
    }
    return votes;
}

} // namespace

Reading classify(const QByteArray &bytes)
{
    if (!hasHighByte(bytes))
        return Reading::Ascii;
    const Evidence e = weigh(bytes);
    if (e.utf8Valid && e.utf8Wide)
        return Reading::Utf8;
    if (!e.gbkValid)
        return e.utf8Valid ? Reading::Utf8 : Reading::Latin1;
    // 43 61 66 C3 A9 ("Café") also pairs as GBK, but C3 after "f" is a letter inside a word and
    // decides for UTF-8.
    if (e.utf8Valid && e.latinWordLetters > 0)
        return Reading::Utf8;
    if (e.gb2312Pairs == 0)
        return Reading::Latin1;
    if (e.extensionPairs == 0 && e.latinWordLetters == 0)
        return Reading::Gbk;
    return Reading::Either;
}

QStringList decode(const QList<QByteArray> &fields, const QStringList &names)
{
    QList<Reading> readings;
    int votes = nameVotes(names);
    for (const QByteArray &field : fields) {
        readings << classify(field);
        votes += readings.last() == Reading::Gbk ? 1 : readings.last() == Reading::Latin1 ? -1 : 0;
    }
    QStringList out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // The votes are complete by now, so a later field can settle an earlier one.
        Reading reading = readings.at(i);
        if (reading == Reading::Either) {
            if (votes != 0) {
                reading = votes > 0 ? Reading::Gbk : Reading::Latin1;
            } else {
                const Evidence e = weigh(fields.at(i));
                reading = e.extensionPairs > 0 && e.latinWordLetters > 0 ? Reading::Latin1
                                                                          : Reading::Gbk;
            }
        }
        out << text(fields.at(i), reading);
    }
    return out;
}

} // namespace TagText
