/*
 * Builds DIDL-Lite listings as text and checks the two steps that turn them into songs.
 * Didl::parse reads a listing into objects or gives an error, and Didl::songsOf then picks at most
 * one resource per item for the wanted music type and resolves its address against the server's.
 * Small helpers nest to make the XML: a resource goes into an item and items go into a listing. A
 * table covers the choice of songs and the refusals, and separate tests cover covers, order, size
 * limits and cut listings.
 */
#include "hosted/didlparser.h"
#include "hosted/safexml.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Stands for the address the server was found at. A relative address beginning with a slash
// replaces the whole path, so /MediaItems/7.mp3 loses rootDesc.xml and keeps host and port.
const QUrl kBase(QStringLiteral("http://127.0.0.1:8200/rootDesc.xml"));

// A DIDL-Lite listing around objects, with the declarations servers send.
QString didl(const QString &objects)
{
    // The objects go in unescaped and no XML declaration is written, so a caller can put a DOCTYPE
    // in front or break the markup on purpose.
    return QStringLiteral("<DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                          "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
                          "xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\">")
         + objects + QStringLiteral("</DIDL-Lite>");
}

QString res(const QString &protocolInfo, const QString &address)
{
    // One arg call fills both places, so a percent sign in a value, as in song%20one.mp3, is not
    // taken for a place marker. The address has to be escaped by the caller: an ampersand is
    // passed as &amp;.
    return QStringLiteral("<res protocolInfo=\"%1\">%2</res>").arg(protocolInfo, address);
}

QString mp3(const QString &address)
{
    // The third field, audio/mpeg, is the content type that the choice of a resource goes by.
    return res(QStringLiteral("http-get:*:audio/mpeg:DLNA.ORG_PN=MP3;DLNA.ORG_OP=01"), address);
}

QString wma(const QString &address)
{
    return res(QStringLiteral("http-get:*:audio/x-ms-wma:DLNA.ORG_PN=WMABASE"), address);
}

QString item(const QString &title, const QString &artist, const QString &resources,
             const QString &upnpClass = QStringLiteral("object.item.audioItem.musicTrack"))
{
    QString text = QStringLiteral("<item id=\"i\" parentID=\"p\" restricted=\"1\">");
    // Null and empty differ here: a null title or artist leaves the element out, while an empty
    // one would write an empty element. The table passes {} to get an item without the element.
    if (!title.isNull())
        text += QStringLiteral("<dc:title>%1</dc:title>").arg(title);
    if (!artist.isNull())
        text += QStringLiteral("<upnp:artist>%1</upnp:artist>").arg(artist);
    return text + QStringLiteral("<upnp:class>%1</upnp:class>").arg(upnpClass) + resources
         + QStringLiteral("</item>");
}

// Songs as "TITLE|ADDRESS" lines, so a table row reads at a glance.
QStringList shown(const QList<SourceSong> &songs)
{
    QStringList lines;
    for (const SourceSong &song : songs) {
        lines.append(song.title + QLatin1Char('|') + song.address);
        // Checked here so that each song passing through any table row is covered, without a
        // column for it.
        EXPECT_TRUE(song.remembered.isEmpty());
    }
    return lines;
}

struct Case
{
    const char *name;
    QString listing;
    // "mp3" and "wma" ask for one content type and "a" accepts either. Another type, such as "rm",
    // is matched by the address's extension.
    QString musicType;
    QStringList songs;
    QString error; // empty: the listing is read
};

QString billionLaughs()
{
    // Each entity from l1 to l9 names the one before it ten times, so l9 stands for 10^9 copies of
    // "ha", two billion characters, from a listing of well under a thousand. The parser has to
    // refuse the declaration, because expanding it would exhaust memory.
    QString declarations = QStringLiteral("<!ENTITY l0 \"ha\">");
    for (int i = 1; i < 10; ++i) {
        QString ten;
        for (int j = 0; j < 10; ++j)
            ten += QStringLiteral("&l%1;").arg(i - 1);
        declarations += QStringLiteral("<!ENTITY l%1 \"%2\">").arg(i).arg(ten);
    }
    return QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE DIDL-Lite [") + declarations
         + QStringLiteral("]>") + didl(item(QStringLiteral("&l9;"), {}, mp3("http://h/a.mp3")));
}

const QString kAddress = QStringLiteral("http://127.0.0.1:8200/MediaItems/22.mp3");

QList<Case> cases()
{
    // Shared by the plain row, the DOCTYPE row and the cut row, so each refusal is due to the one
    // change made. Chopping 20 characters takes the two end tags of 12 and 7 and the last
    // character of the res end tag.
    const QString one = item(QStringLiteral("晴天"), QStringLiteral("周某"), mp3(kAddress));
    // A readable content type outweighs the extension: t.bin sent as audio/mpeg is an mp3, while
    // t.mp3 sent as audio/mp3 is not. In the row of refused schemes five bad resources come before
    // the https one, which shows that the search goes on within the item. Of two items with one
    // address the first keeps its title.
    return {
        {"one item as minidlna sends it",
         didl(one),
         "a",
         {QStringLiteral("晴天 - 周某|") + kAddress},
         {}},
        {"escaped text and character references",
         didl(item(QStringLiteral("Rock &amp; &lt;Roll&gt; &#x6674;&#22825;"),
                   QStringLiteral("A &quot;B&quot;"),
                   mp3(QStringLiteral("http://h/a.mp3?x=1&amp;y=2")))),
         "a",
         {QStringLiteral("Rock & <Roll> 晴天 - A \"B\"|http://h/a.mp3?x=1&y=2")},
         {}},
        {"no artist: the title alone; dc:creator stands in for the artist",
         didl(item(QStringLiteral("Solo"), {}, mp3("http://h/1.mp3"))
              + QStringLiteral("<item><dc:title>Two</dc:title><dc:creator>Maker</dc:creator>"
                               "<upnp:class>object.item.audioItem</upnp:class>")
              + mp3("http://h/2.mp3") + QStringLiteral("</item>")),
         "a",
         {QStringLiteral("Solo|http://h/1.mp3"), QStringLiteral("Two - Maker|http://h/2.mp3")},
         {}},
        {"no title: the address's file name",
         didl(item({}, QStringLiteral("X"), mp3("http://h/dir/song%20one.mp3"))),
         "a",
         {QStringLiteral("song one.mp3 - X|http://h/dir/song%20one.mp3")},
         {}},
        {"no title and no file name: the address",
         didl(item({}, {}, mp3("http://h/"))),
         "a",
         {QStringLiteral("http://h/|http://h/")},
         {}},
        {"several res: the first of the wanted type (mp3)",
         didl(item("T", "A", wma("http://h/t.wma") + mp3("http://h/t.mp3"))),
         "mp3",
         {QStringLiteral("T - A|http://h/t.mp3")},
         {}},
        {"several res: the first of the wanted type (wma)",
         didl(item("T", "A", mp3("http://h/t.mp3") + wma("http://h/t.wma"))),
         "wma",
         {QStringLiteral("T - A|http://h/t.wma")},
         {}},
        {"several res: the first of either for a",
         didl(item("T", "A", wma("http://h/t.wma") + mp3("http://h/t.mp3"))),
         "a",
         {QStringLiteral("T - A|http://h/t.wma")},
         {}},
        {"no res", didl(item("T", "A", {})), "a", {}, {}},
        {"no res of the wanted type",
         didl(item("T", "A", res("http-get:*:audio/flac:*", "http://h/t.flac"))),
         "a",
         {},
         {}},
        {"content type in capitals",
         didl(item("T", "A", res("HTTP-GET:*:AUDIO/MPEG:*", "http://h/t.bin"))),
         "mp3",
         {QStringLiteral("T - A|http://h/t.bin")},
         {}},
        {"audio/mp3 is not audio/mpeg",
         didl(item("T", "A", res("http-get:*:audio/mp3:*", "http://h/t.mp3"))),
         "mp3",
         {},
         {}},
        {"another protocol than http-get",
         didl(item("T", "A", res("rtsp-rtp-udp:*:audio/mpeg:*", "http://h/t.mp3"))),
         "a",
         {},
         {}},
        {"an unreadable protocolInfo: judged by the extension",
         didl(item("T", "A",
                   res("garbage", "http://h/t.wma") + QStringLiteral("<res>http://h/u.mp3</res>"))),
         "mp3",
         {QStringLiteral("T - A|http://h/u.mp3")},
         {}},
        {"another type: by the address's extension",
         didl(item("T", "A",
                   mp3("http://h/t.mp3")
                       + res("http-get:*:audio/x-pn-realaudio:*", "http://h/t.RM"))),
         "rm",
         {QStringLiteral("T - A|http://h/t.RM")},
         {}},
        {"a relative address is resolved against the server",
         didl(item("T", "A", mp3("/MediaItems/7.mp3"))),
         "a",
         {QStringLiteral("T - A|http://127.0.0.1:8200/MediaItems/7.mp3")},
         {}},
        {"local files and other schemes are never taken",
         didl(item("T", "A",
                   mp3("file:///etc/passwd.mp3") + mp3("ftp://h/t.mp3") + mp3("mms://h/t.mp3")
                       + mp3("http:///t.mp3") + mp3("C:/music/t.mp3") + mp3("https://h/ok.mp3"))),
         "a",
         {QStringLiteral("T - A|https://h/ok.mp3")},
         {}},
        {"only audio items",
         didl(item("V", "A", mp3("http://h/v.mp3"), "object.item.videoItem")
              + item("P", "A", mp3("http://h/p.mp3"), "object.item.imageItem.photo")
              + item("X", "A", mp3("http://h/x.mp3"), "object.item.audioItemish")
              + QStringLiteral("<container id=\"c\"><dc:title>C</dc:title>"
                               "<upnp:class>object.container</upnp:class>")
              + mp3("http://h/c.mp3") + QStringLiteral("</container>")),
         "a",
         {},
         {}},
        {"one song per address",
         didl(item("T", "A", mp3("http://h/t.mp3")) + item("T2", "A", mp3("http://h/t.mp3"))),
         "a",
         {QStringLiteral("T - A|http://h/t.mp3")},
         {}},
        {"undeclared prefixes and unknown elements",
         QStringLiteral("<DIDL-Lite><item><dc:title>T</dc:title><x:odd><y>deep</y></x:odd>"
                        "<upnp:class>object.item.audioItem.musicTrack</upnp:class>")
             + mp3("http://h/t.mp3") + QStringLiteral("</item></DIDL-Lite>"),
         "a",
         {QStringLiteral("T|http://h/t.mp3")},
         {}},
        {"entity expansion", billionLaughs(), "a", {}, SafeXml::declarationRefused()},
        {"an external entity",
         QStringLiteral("<!DOCTYPE d [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>")
             + didl(item(QStringLiteral("&x;"), "A", mp3("http://h/t.mp3"))),
         "a",
         {},
         SafeXml::declarationRefused()},
        {"a DOCTYPE alone",
         QStringLiteral("<!DOCTYPE DIDL-Lite>") + didl(one),
         "a",
         {},
         SafeXml::declarationRefused()},
        {"an undeclared entity",
         didl(item(QStringLiteral("&nbsp;"), "A", mp3(kAddress))),
         "a",
         {},
         SafeXml::unreadable()},
        {"cut short", didl(one).chopped(20), "a", {}, SafeXml::unreadable()},
        {"another root",
         QStringLiteral("<html><body>no</body></html>"),
         "a",
         {},
         SafeXml::unreadable()},
        {"not XML", QStringLiteral("{\"json\": true}"), "a", {}, SafeXml::unreadable()},
        {"empty", QString(), "a", {}, SafeXml::unreadable()},
    };
}

TEST(DidlParser, Table)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const Didl::Listing listing = Didl::parse(c.listing);
        EXPECT_EQ(listing.error, c.error);
        // Also run for refused listings, whose empty object list must give no songs.
        EXPECT_EQ(shown(Didl::songsOf(listing.objects, c.musicType, kBase)), c.songs);
        if (!c.error.isEmpty()) {
            // Looks at the objects themselves, since songsOf would hide a leftover container or
            // video item.
            EXPECT_TRUE(listing.objects.isEmpty());
        }
    }
}

// An item's album art is its song's cover, resolved like its resources and
// under the same rules: a local file or another scheme gives no cover.
TEST(DidlParser, AlbumArtIsTheCover)
{
    const auto coverOf = [](const QString &art) {
        const QString element =
            QStringLiteral("<upnp:albumArtURI>%1</upnp:albumArtURI>").arg(art);
        const Didl::Listing listing =
            Didl::parse(didl(item(QStringLiteral("T"), QString(), element + mp3("/m/1.mp3"))));
        const QList<SourceSong> songs = Didl::songsOf(listing.objects, QStringLiteral("a"), kBase);
        // The marker keeps a lost song apart from a song without a cover, as both would otherwise
        // read as empty.
        return songs.size() == 1 ? songs[0].cover : QStringLiteral("<no song>");
    };
    EXPECT_EQ(coverOf(QStringLiteral("/AlbumArt/1-2.jpg")),
              QStringLiteral("http://127.0.0.1:8200/AlbumArt/1-2.jpg"));
    EXPECT_EQ(coverOf(QStringLiteral("http://10.0.0.5/a.jpg?x=1&amp;y=2")),
              QStringLiteral("http://10.0.0.5/a.jpg?x=1&y=2"));
    EXPECT_EQ(coverOf(QStringLiteral("file:///etc/passwd")), QString());
    // An empty reference resolves to the base address itself, so without a check for it the
    // server's description would become the cover.
    EXPECT_EQ(coverOf(QString()), QString());
}

TEST(DidlParser, ReadsContainersAndItemsInOrder)
{
    const Didl::Listing listing = Didl::parse(didl(
        QStringLiteral("<container id=\"64\" childCount=\"2\"><dc:title>Browse Folders</dc:title>"
                       "<upnp:class>object.container.storageFolder</upnp:class></container>")
        + item("T", "A", mp3("http://h/t.mp3"))));
    // The checks that end the test come before the indexing below, which needs two objects.
    ASSERT_TRUE(listing.ok());
    ASSERT_EQ(listing.objects.size(), 2);
    EXPECT_TRUE(listing.objects[0].isContainer);
    EXPECT_EQ(listing.objects[0].id, QStringLiteral("64"));
    EXPECT_EQ(listing.objects[0].title, QStringLiteral("Browse Folders"));
    EXPECT_FALSE(listing.objects[1].isContainer);
    EXPECT_EQ(listing.objects[1].upnpClass, QStringLiteral("object.item.audioItem.musicTrack"));
    ASSERT_EQ(listing.objects[1].resources.size(), 1);
    EXPECT_EQ(listing.objects[1].resources[0].address, QStringLiteral("http://h/t.mp3"));
}

// A listing over the size cap is refused before it is read; one with more
// objects than the cap keeps the first ones.
TEST(DidlParser, Bounds)
{
    // The padding alone fills the cap and the wrapper goes past it. The listing is well formed, so
    // the error must be the one for size.
    const QString padding(Didl::MaxListingChars, QLatin1Char(' '));
    const Didl::Listing huge = Didl::parse(didl(padding));
    EXPECT_EQ(huge.error, SafeXml::tooLarge());

    QString many;
    // Titles count from 0, so the last object kept must be named MaxObjects - 1. The items have to
    // stay short enough for the text to fit under MaxListingChars, or the listing would be refused
    // instead.
    for (int i = 0; i < Didl::MaxObjects + 10; ++i)
        many += item(QString::number(i), {}, mp3(QStringLiteral("http://h/%1.mp3").arg(i)));
    const Didl::Listing listing = Didl::parse(didl(many));
    ASSERT_TRUE(listing.ok());
    // Being cut at the object cap is no error: ok() holds and the flag alone tells that objects
    // are left out.
    EXPECT_TRUE(listing.cut);
    ASSERT_EQ(listing.objects.size(), Didl::MaxObjects);
    EXPECT_EQ(listing.objects.last().title, QString::number(Didl::MaxObjects - 1));
}

} // namespace

namespace {

// Every cut of a listing is refused whole: a listing the size cap or a broken
// connection shortened never yields the songs before the cut as if complete.
TEST(DidlParser, EveryCutIsRefused)
{
    const QString listing = didl(item(QStringLiteral("晴天 &amp; 雨"), QStringLiteral("周某"),
                                      mp3(kAddress) + wma(QStringLiteral("http://h/a.wma")))
                                 + item(QStringLiteral("Two"), {}, mp3(QStringLiteral("/b.mp3"))));
    // Without this the loop would prove nothing, as a listing that is refused whole is refused at
    // each length too.
    ASSERT_TRUE(Didl::parse(listing).ok());
    // Runs from the empty text to the one that lacks only the final ">". Each prefix is parsed
    // from its start, so the time grows with the square of the length and the listing is best kept
    // short.
    for (qsizetype size = 0; size < listing.size(); ++size) {
        const Didl::Listing cut = Didl::parse(listing.first(size));
        ASSERT_FALSE(cut.ok()) << size;
        ASSERT_TRUE(cut.objects.isEmpty()) << size;
    }
}

} // namespace
