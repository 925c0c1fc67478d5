// The library search against the field-by-field search with QString's
// case-insensitive comparisons that it replaces: the same songs in the same
// order, over a generated catalogue of tricky texts.

#include "library.h"
#include "searchpages.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The search as the site did it before the search index: every field of every
// song compared with QString::contains(..., Qt::CaseInsensitive).
QList<const Song *> referenceSearch(const Library &library, const QString &rawWord,
                                    int limit = 200)
{
    const QString word = rawWord.simplified();
    if (word.isEmpty())
        return {};
    const QStringList parts = word.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<QPair<int, const Song *>> ranked;
    for (const Song &s : library.songs()) {
        int rank = -1;
        if (s.title.compare(word, Qt::CaseInsensitive) == 0)
            rank = 0;
        else if (s.title.contains(word, Qt::CaseInsensitive))
            rank = 1;
        else if (s.singer.contains(word, Qt::CaseInsensitive))
            rank = 2;
        else if (s.album.contains(word, Qt::CaseInsensitive))
            rank = 3;
        else if (parts.size() > 1
                 && std::all_of(parts.cbegin(), parts.cend(), [&s](const QString &p) {
                        return s.title.contains(p, Qt::CaseInsensitive)
                            || s.singer.contains(p, Qt::CaseInsensitive)
                            || s.album.contains(p, Qt::CaseInsensitive);
                    }))
            rank = 4;
        if (rank >= 0)
            ranked << qMakePair(rank, &s);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<const Song *> out;
    for (const auto &r : ranked) {
        if (out.size() >= limit)
            break;
        out << r.second;
    }
    return out;
}

// Pieces of titles, singers and albums where case folding is not plain ASCII:
// full-width Latin, sharp s and its capital, the Kelvin sign and long s,
// Greek final sigma, dotted and dotless i, Cherokee (whose lower case folds to
// upper case), Deseret and ancient scripts beyond the basic plane, Han
// characters beyond GBK (four bytes in GB18030), combining marks and a lone
// surrogate as broken tags leave them.
const char16_t *const kPieces[] = {
    u"晨光", u"小调", u"林晓雨", u"海阔天空", u"乐队", u"月光", u"Beyond", u"BEYOND",
    u"beyond", u"Ｍｉｒａ", u"ＭＩＲＡ", u"mira", u"Straße", u"STRASSE", u"STRAẞE", u"ß",
    u"\u212a", u"k", u"K", u"\u017f", u"s", u"ΣΟΦΊΑ", u"σοφία", u"ς", u"İstanbul", u"ıi",
    u"\u13a0\u13a1", u"\uab70\uab71", u"\U00010400\U00010401", u"\U00010428\U00010429",
    u"\U00020000", u"\U0002a6d6", u"e\u0301", u"\u00e9", u"\u3000", u"（）", u"ａｂｃ",
    u"ABC", u"Ǆ", u"ǅ", u"ǆ", u"\xd800", u"\xdc00", u"Ω", u"\u2126", u"ω", u"!", u" ",
    u"Mira Stone", u"雨桐", u"Night Ferry", u"the", u"The", u"THE", u"Ⅻ", u"ⅻ",
};

QString piece(QRandomGenerator &random)
{
    return QString::fromUtf16(kPieces[random.bounded(int(std::size(kPieces)))]);
}

QString field(QRandomGenerator &random, int most)
{
    QString out;
    for (int n = random.bounded(most + 1); n > 0; --n)
        out += piece(random);
    return out;
}

Library catalogue(int songs, quint32 seed)
{
    QRandomGenerator random(seed);
    QList<Song> list;
    for (int i = 0; i < songs; ++i) {
        Song s;
        s.title = piece(random) + field(random, 3);
        s.singer = field(random, 2);
        s.album = field(random, 2);
        s.extension = QStringLiteral("mp3");
        s.relativePath = QStringLiteral("%1.mp3").arg(i, 5, 10, QLatin1Char('0'));
        list << s;
    }
    return Library(std::move(list), ChartsFile());
}

QStringList ids(const QList<const Song *> &songs)
{
    QStringList out;
    for (const Song *s : songs)
        out << s->id;
    return out;
}

QString shown(const QString &word)
{
    QString out;
    for (QChar c : word)
        out += c.unicode() < 0x80 ? QString(c) : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16);
    return out;
}

} // namespace

TEST(SiteSearch, SameSongsInTheSameOrderAsTheFieldByFieldSearch)
{
    const Library lib = catalogue(1500, 22);
    QStringList words;
    for (const char16_t *p : kPieces)
        words << QString::fromUtf16(p);
    words << u"STRASSE MIRA"_qs << u"ß ｍｉｒａ"_qs << u"\u212a \U00010428"_qs
          << u"  mira\tstone  "_qs << u"晨光小调"_qs << u"xyz nothing"_qs << u"\uffff"_qs
          << u"a\uffffb"_qs << u"\xd801"_qs << u"\U00010400 \xdc01"_qs << QString() << u"   "_qs;
    // Whole fields as they are and with changed case, and pieces of them.
    QRandomGenerator random(7);
    for (int i = 0; i < 200; ++i) {
        const Song &s = lib.songs().at(random.bounded(int(lib.songs().size())));
        const QString &text = i % 3 == 0 ? s.title : i % 3 == 1 ? s.singer : s.album;
        const int from = text.isEmpty() ? 0 : random.bounded(int(text.size()));
        const QString cut = text.mid(from, 1 + random.bounded(6));
        words << text << text.toUpper() << text.toLower() << cut << cut.toCaseFolded()
              << cut + QLatin1Char(' ') + piece(random);
    }
    for (const QString &word : words) {
        SCOPED_TRACE(shown(word).toStdString());
        ASSERT_EQ(ids(lib.search(word)), ids(referenceSearch(lib, word)));
        ASSERT_EQ(ids(lib.search(word, 3)), ids(referenceSearch(lib, word, 3)));
    }
}

TEST(SiteSearch, EmptyFieldsAndTheLimit)
{
    QList<Song> list;
    for (const char *title : {"Ａ", "a", "A b", "ab", "b a"}) {
        Song s;
        s.title = QString::fromUtf8(title);
        s.extension = QStringLiteral("mp3");
        s.relativePath = s.title + QStringLiteral(".mp3");
        list << s;
    }
    const Library lib(std::move(list), ChartsFile());
    for (const char *word : {"a", "A", "ａ", "b A", "a b", "ab", "x"}) {
        SCOPED_TRACE(word);
        for (int limit : {0, 1, 2, 200})
            EXPECT_EQ(ids(lib.search(QString::fromUtf8(word), limit)),
                      ids(referenceSearch(lib, QString::fromUtf8(word), limit)));
    }
}

TEST(SiteSearch, ResultPagesStayByteForByte)
{
    // The song result page of a few words over a fixed catalogue, as SHA-1
    // of its bytes taken before the search index: the page depends on the
    // songs found and their order only, and this pins both with the markup.
    const Library lib = catalogue(600, 5);
    const struct { const char16_t *word; const char *sha1; } cases[] = {
        {u"mira", "e474d9a9ee0a212066ac2c0435deab8d60cd57c0"},
        {u"STRASSE", "9ad6ba29a44df3c2dbca8525bc81aac231a44b33"},
        {u"晨光", "0936580dbeb8a89275a1f52e0aaf28c24f956010"},
        {u"\U00010400", "5ca5f4f16791fa8eeb03b0c7628fddb11a376be0"},
        {u"k s", "9375d17e6b1f068f3a79408bea40662e84d77a9b"},
        {u"nothing", "4ae65be491ce18879d5b05a14fa86afe6ce090dc"},
    };
    for (const auto &c : cases) {
        const Page page = SearchPages::songResults(lib, QString::fromUtf16(c.word),
                                                   QStringLiteral("127.0.0.1:8631"));
        EXPECT_EQ(QCryptographicHash::hash(page.body, QCryptographicHash::Sha1)
                      .toHex()
                      .toStdString(),
                  c.sha1);
    }
}

// Albums and their songs are ordered by QString's case-insensitive order of
// names and titles, which the library now takes from the folded texts.
TEST(SiteSearch, AlbumsAndSongsKeepTheCaseInsensitiveOrder)
{
    const Library lib = catalogue(1500, 9);
    const auto lessText = [](const QString &a, const QString &b) {
        if (a.isEmpty() != b.isEmpty())
            return b.isEmpty();
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    };
    QList<const Song *> order;
    for (const Song &s : lib.songs())
        order << &s;
    std::stable_sort(order.begin(), order.end(), [&](const Song *x, const Song *y) {
        return x->album != y->album ? lessText(x->album, y->album) : lessText(x->title, y->title);
    });
    for (const Singer &singer : lib.singers()) {
        QStringList expected, actual;
        for (const Song *s : order) {
            if (s->singer == singer.name)
                expected << s->album + u'\x1f' + s->id;
        }
        for (const QString &albumId : singer.albumIds) {
            for (const QString &songId : lib.album(albumId)->songIds)
                actual << lib.album(albumId)->name + u'\x1f' + songId;
        }
        ASSERT_EQ(actual, expected) << shown(singer.name).toStdString();
    }
}
