#include "search/resultparser.h"

#include "core/text.h"

#include <gtest/gtest.h>

#include <random>

using ResultParser::Candidate;

namespace {

// The parser's rule as it is stated, step by step, on a working copy whose
// front is deleted after each extension: slow but plain. The parser keeps
// offsets and skips repeated searches instead, and must agree with it on
// every page. Positions here are 1-based, as in the rule.
QList<Candidate> statedRule(const QByteArray &page, const QByteArray &musicType)
{
    QByteArray t = Text::lowerSingleByte(page);
    t.remove(0, t.indexOf(Text::toGbk(QStringLiteral("歌曲名"))) + 1);
    const qsizetype q = t.indexOf("<br clear=all>");
    if (q >= 0)
        t.truncate(q);
    const auto at = [&t](qsizetype position) {
        EXPECT_TRUE(position >= 1 && position <= t.size()) << position;
        return t.at(position - 1);
    };
    const QByteArray extension = "." + musicType;
    const bool allTypes = musicType == "a";
    const qsizetype lastOffset = allTypes || musicType.isEmpty() ? 3 : extension.size() - 1;

    QList<Candidate> out;
    for (;;) {
        qsizetype e = 0;
        if (allTypes) {
            const qsizetype m = t.indexOf(".mp3") + 1;
            const qsizetype w = t.indexOf(".wma") + 1;
            e = m && w ? std::min(m, w) : std::max(m, w);
        } else {
            e = t.indexOf(extension) + 1;
        }
        if (e == 0)
            break;
        const qsizetype last = e + lastOffset;
        QByteArray address;
        QByteArray title;
        bool found = false;
        // An extension followed by a letter or digit is no match.
        const char next = last + 1 <= t.size() ? at(last + 1) : '\0';
        const bool longer = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')
                            || (next >= '0' && next <= '9');
        if (last <= t.size() && !longer) {
            for (qsizetype i = last; i >= 1 && !found; --i) {
                address.prepend(at(i));
                found = address.startsWith("http") || address.startsWith("mms:")
                        || address.startsWith("ftp:");
            }
        }
        const qsizetype j = found ? t.indexOf('>', last) + 1 : 0;
        found = j > 0;
        if (found) {
            qsizetype k = j + 1;
            for (;;) {
                if (k > t.size()) {
                    found = false;
                    break;
                }
                if (at(k) == '<') {
                    const qsizetype close = t.indexOf('>', k) + 1;
                    if (close == 0) {
                        found = false;
                        break;
                    }
                    k = close;
                } else {
                    title.append(at(k));
                }
                ++k;
                if (t.mid(k - 1, 4) == "</a>")
                    break;
            }
        }
        if (found)
            out.append({title.left(ResultParser::MaxTitleBytes), address});
        t.remove(0, e + 800);
    }
    return out;
}

// Links, with any of their parts missing, among pieces that the parser reacts
// to (in both cases), filler and stray bytes; filler lengths are drawn so that
// extensions land both within and beyond 800 bytes of one another.
QByteArray randomPage(std::mt19937 &random)
{
    static const QByteArray pieces[] = {
        ".mp3", ".MP3", ".wma", ".rm", ".", "http", "HTTP", "mms:", "ftp:", "https://h/",
        "<", ">", "</a>", "</A>", "<A href=", "<B>", "</B>", "<BR clear=all>",
        Text::toGbk(QStringLiteral("歌曲名")), "\xb8\xe8", "\x81" "A", "\xfe", "\x80", "A", "x",
        " ", "/",
    };
    static const QByteArray schemes[] = {"http://", "mms://", "ftp://", "HTTPS://", "//", ""};
    static const QByteArray extensions[] = {".mp3", ".MP3", ".wma", ".rm", ".1", ".m", "",
                                            ".rmvb", ".mp3s", ".WMA9", ".mp3_", ".mp3" "\x81" "A"};
    static const QByteArray texts[] = {"Song", "<B>b</B>", "", "</A>", "<I", "\x81" "B", "x<"};
    const auto any = [&random](const auto &list) {
        std::uniform_int_distribution<int> pick(0, int(std::size(list)) - 1);
        return list[pick(random)];
    };
    std::uniform_int_distribution<int> count(0, 40);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> fill(1, 900);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> coin(0, 5);
    QByteArray page;
    for (int n = count(random); n > 0; --n) {
        const int k = kind(random);
        if (k < 4) {
            page += "<A href=" + any(schemes) + "h/s" + any(extensions);
            if (coin(random))
                page += ">" + any(texts);
            if (coin(random))
                page += "</A>";
        } else if (k < 7) {
            page += any(pieces);
        } else if (k < 9) {
            page += QByteArray(fill(random), '-');
        } else {
            page += char(byte(random));
        }
    }
    return page;
}

// A result page shaped like the real one: a table of rows, each with a link
// to the song and links that must be skipped.
QByteArray realisticPage(int rows)
{
    QByteArray page = "<HTML><BODY><TABLE><TR><TD>" + Text::toGbk(QStringLiteral("歌曲名"))
                      + "</TD></TR>";
    for (int i = 0; i < rows; ++i) {
        const QByteArray n = QByteArray::number(i);
        page += "<TR><TD><A href=\"http://h" + n + ".example/Music/Song" + n
                + (i % 3 ? ".mp3" : ".WMA") + "\" target=_blank>Song <B>" + n
                + "</B></A></TD><TD><A href=\"http://lyric/?w=" + n + ".mp3\">lyric</A>"
                + QByteArray(800 + 97 * (i % 7), ' ') + "</TD></TR>";
    }
    return page + "</TABLE><BR clear=all><A href=http://h/x.mp3>x</A></BODY></HTML>";
}

std::string show(const QList<Candidate> &candidates)
{
    std::string out;
    for (const Candidate &c : candidates)
        out += "[" + c.title.toStdString() + " | " + c.address.toStdString() + "] ";
    return out;
}

const QByteArray musicTypes[] = {"mp3", "wma", "a", "rm", "", "1"};

} // namespace

// Random pages, every media type: the parser agrees with the rule as stated
// and, under the address sanitizer, never reads outside the page.
TEST(ResultParserFuzz, RandomPagesFollowTheStatedRule)
{
    std::mt19937 random(20240611);
    for (int round = 0; round < 2000; ++round) {
        const QByteArray page = randomPage(random);
        for (const QByteArray &type : musicTypes) {
            ASSERT_EQ(show(ResultParser::parse(page, type)), show(statedRule(page, type)))
                << "round " << round << " type " << type.toStdString();
        }
    }
}

// A real-looking page cut at every length, from the front and from the back.
TEST(ResultParserFuzz, TruncatedPagesFollowTheStatedRule)
{
    const QByteArray page = realisticPage(6);
    ASSERT_EQ(ResultParser::parse(page, "a").size(), 6);
    for (qsizetype cut = 0; cut <= page.size(); cut += 5) {
        for (const QByteArray &type : {QByteArray("mp3"), QByteArray("a")}) {
            const QByteArray head = page.left(cut);
            const QByteArray tail = page.mid(cut);
            ASSERT_EQ(show(ResultParser::parse(head, type)), show(statedRule(head, type)))
                << "head " << cut;
            ASSERT_EQ(show(ResultParser::parse(tail, type)), show(statedRule(tail, type)))
                << "tail " << cut;
        }
    }
}
