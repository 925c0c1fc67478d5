/*
 * Builds the HTML of the chart, singer and album pages from a Library and the fixed Catalog
 * tables. The public functions that take a key or a pointer return the 404 page first when it
 * leads to nothing; after that they join fragments from the helpers and hand title and content to
 * Html::page. Song, singer and album names shown as text pass through SiteText::htmlText, while
 * the fixed captions go in as they stand. The singer and album pages share songTable, and both
 * singer lists come from singerList.
 */
#include "browsepages.h"

#include "catalog.h"
#include "infopages.h"
#include "sitetext.h"

namespace BrowsePages {
namespace {

// A double quote would end the data-word attribute early, so each becomes a blank: a"b is written
// as a b.
QString chartValue(const QString &text)
{
    QString value = text;
    value.replace(QLatin1Char('"'), QLatin1Char(' '));
    return value;
}

QString singerName(const QString &name)
{
    return name.isEmpty() ? Library::unknownSinger() : name;
}

QString albumName(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("未知专辑") : name;
}

// Both values go in with one arg() call, so a "%1" in a singer's name stays plain text.
QString singerLink(const Singer &s)
{
    return QStringLiteral("<a href=\"/pigmp3/singer.php?id=%1\">%2</a>")
        .arg(s.id, SiteText::htmlText(singerName(s.name)));
}

// A chart link: a search link a browser follows, with the chart window's
// marker in an attribute of its own (see chart() in the header).
QString chartLink(const QString &text)
{
    return QStringLiteral("<a href=\"%1\" data-word=\"zsmp3?word=%2\">%3</a>")
        .arg(Html::searchHref(text), chartValue(text), SiteText::htmlText(text));
}

// Precondition: each id in s.albumIds names an album of this library, as the pointer is
// dereferenced directly. A singer without albums gives an empty string.
QString albumLinks(const Library &library, const Singer &s)
{
    QStringList links;
    for (const QString &id : s.albumIds) {
        const Album *a = library.album(id);
        links << QStringLiteral("<a href=\"/pigmp3/album.php?id=%1\">%2</a>")
                     .arg(a->id, SiteText::htmlText(albumName(a->name)));
    }
    return links.join(QStringLiteral("、"));
}

// The pointers must be non-null. An empty list gives a sentence in place of an empty <ul>, which a
// category page shows when it has no singers yet.
QString singerList(const Library &library, const QList<const Singer *> &singers)
{
    if (singers.isEmpty())
        return QStringLiteral("<p>这里还没有歌手。</p>\n");
    QString out = QStringLiteral("<ul>\n");
    for (const Singer *s : singers) {
        out += QStringLiteral("<li>%1：%2</li>\n")
                   .arg(singerLink(*s), albumLinks(library, *s));
    }
    return out + QStringLiteral("</ul>\n");
}

// Each id must name a song of this library. An empty songIds still gives the header row.
QString songTable(const Library &library, const QStringList &songIds)
{
    QString out = QStringLiteral("<table class=r>\n<tr><th>歌名</th><th>时长</th>"
                                 "<th></th><th></th><th></th></tr>\n");
    for (const QString &id : songIds) {
        const Song *s = library.song(id);
        // The lyric cell stays in the row but is empty when the song has no lyric lines, so the
        // five columns keep lining up.
        const QString lyric = s->lyricLines.isEmpty()
            ? QString()
            : QStringLiteral("<a href=\"%1\">歌词</a>").arg(Html::lyricHref(s->title));
        // One arg() call, so that a "%1" in a title is never taken for a place holder.
        out += QStringLiteral("<tr><td>%1</td><td>%2</td><td><a href=\"%3\">点歌</a></td>"
                              "<td><a href=\"/media/%4.%5\">试听 %5</a></td><td>%6</td></tr>\n")
                   .arg(SiteText::htmlText(s->title), Html::playLength(s->seconds),
                        Html::searchHref(s->title), s->id, s->extension, lyric);
    }
    return out + QStringLiteral("</table>\n");
}

} // namespace

Page chart(const Library &library, const QString &key)
{
    const Catalog::ChartCategory *category = Catalog::chartByName(key);
    if (!category)
        return InfoPages::notFound();
    // Looks up by the category's own key, not the caller's text: chartByName also takes the
    // caption and any letter case, so "TopSongs" has to become "topsongs" here.
    const QList<ChartEntry> entries = library.chart(QLatin1String(category->key));
    QString content = QStringLiteral("<h2>%1</h2>\n").arg(Catalog::text(category->name));
    if (entries.isEmpty())
        content += QStringLiteral("<p>这个排行榜还没有歌曲。</p>\n");
    else
        content += QStringLiteral("<ol>\n");
    // Titles and singers are joined with +, not arg(), so no place holder in them is ever
    // expanded. With no entries the loop does nothing, and neither <ol> nor </ol> is written.
    for (const ChartEntry &e : entries) {
        const QString singer = singerName(e.singer);
        content += QStringLiteral("<li>") + chartLink(e.title) + QStringLiteral(" - ");
        // Only a paired chart makes the singer a second search link with its own marker. In
        // "huaijiu" an entry gives two markers, in "topsongs" one, and the singer there is plain
        // text.
        if (category->paired)
            content += chartLink(singer);
        else
            content += SiteText::htmlText(singer);
        content += QStringLiteral("</li>\n");
    }
    if (!entries.isEmpty())
        content += QStringLiteral("</ol>\n");
    return Html::page(Catalog::text(category->name), content);
}

Page singerIndex(const Library &library)
{
    QString content = QStringLiteral("<h2>歌手与专辑</h2>\n<ul>\n");
    // The categories appear in the order of the Catalog table. The first arg() fills %1 and %2
    // from fixed text without place holders, which leaves %3 for the count.
    for (const Catalog::SingerCategory &c : Catalog::singerCategories()) {
        content += QStringLiteral("<li><a href=\"%1\">%2</a>（%3 位歌手）</li>\n")
                       .arg(QLatin1String(c.path), Catalog::text(c.name))
                       .arg(library.singersIn(QLatin1String(c.key)).size());
    }
    content += QStringLiteral("</ul>\n<h3>全部歌手</h3>\n");
    // singerList takes pointers, the form singersIn() gives for one category, so the full list is
    // brought into the same form.
    QList<const Singer *> all;
    for (const Singer &s : library.singers())
        all << &s;
    content += singerList(library, all);
    return Html::page(QStringLiteral("歌手与专辑"), content);
}

Page singerCategory(const Library &library, const QString &key)
{
    const Catalog::SingerCategory *category = Catalog::singerCategoryByName(key);
    if (!category)
        return InfoPages::notFound();
    // arg() applies to the heading alone; the singer list is appended afterwards, so its names are
    // not searched for place holders.
    const QString content = QStringLiteral("<h2>%1</h2>\n").arg(Catalog::text(category->name))
        + singerList(library, library.singersIn(QLatin1String(category->key)))
        + QStringLiteral("<p><a href=\"/pigmp3/pigmp3index.php\">返回歌手与专辑</a></p>\n");
    return Html::page(Catalog::text(category->name), content);
}

Page singer(const Library &library, const Singer *singer)
{
    if (!singer)
        return InfoPages::notFound();
    QString content =
        QStringLiteral("<h2>%1</h2>\n").arg(SiteText::htmlText(singerName(singer->name)));
    QStringList categories;
    // A key that Catalog does not know is left out, and the whole line is dropped when no category
    // remains.
    for (const QString &key : singer->categories) {
        if (const Catalog::SingerCategory *c = Catalog::singerCategoryByName(key))
            categories << QStringLiteral("<a href=\"%1\">%2</a>")
                              .arg(QLatin1String(c->path), Catalog::text(c->name));
    }
    if (!categories.isEmpty())
        content += QStringLiteral("<p>分类：%1</p>\n").arg(categories.join(QStringLiteral("、")));
    // One heading and one song table per album, in the order of albumIds; each id must name an
    // album of the library.
    for (const QString &id : singer->albumIds) {
        const Album *a = library.album(id);
        content += QStringLiteral("<h3>专辑：<a href=\"/pigmp3/album.php?id=%1\">%2</a></h3>\n")
                       .arg(a->id, SiteText::htmlText(albumName(a->name)));
        content += songTable(library, a->songIds);
    }
    return Html::page(singerName(singer->name), content);
}

Page album(const Library &library, const Album *album)
{
    if (!album)
        return InfoPages::notFound();
    // The album's singerId must name a singer of the library, because singerLink is given *s
    // without a null check.
    const Singer *s = library.singer(album->singerId);
    const QString content =
        QStringLiteral("<h2>%1</h2>\n<p>歌手：%2</p>\n")
            .arg(SiteText::htmlText(albumName(album->name)), singerLink(*s))
        + songTable(library, album->songIds);
    return Html::page(albumName(album->name), content);
}

} // namespace BrowsePages
