/*
 * Searches a small tagged music library through DlnaSource while a minidlna process serves it, and
 * plays one of the found addresses in MpvPlayer. Both tests fill a temporary directory, start the
 * server on it and then drive the source through searchOnce, which turns the signals of one search
 * into a Report. In the first test the source talks to the server directly. In the second an HTTP
 * front sits between them and reports empty search capabilities, so the songs have to come from
 * Browse calls.
 */
#include "hosted/dlnasource.h"
#include "hosted/mpvplayer.h"
#include "support/loopbackserver.h"
#include "support/minidlna.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <atomic>
#include <optional>

namespace {

// What one search or test of a source reported.
struct Report
{
    std::optional<QList<SourceSong>> songs;
    QString failure;
    // An empty list of songs counts as done, because the optional is set by then. Only a timeout
    // leaves both fields as they were.
    bool done() const { return songs || !failure.isEmpty(); }
};

// Runs one search to its end and hands back what was reported; text also labels the failure
// message when nothing arrives in 20 seconds.
Report searchOnce(DlnaSource &source, const QString &text, const QString &type)
{
    Report report;
    // Both connections end with this object on return. Without it the lambdas would stay connected
    // to the source and write to a dead report during the next search.
    QObject context;
    QObject::connect(&source, &MusicSource::found, &context,
                     [&](const QList<SourceSong> &songs) { report.songs = songs; });
    QObject::connect(&source, &MusicSource::failed, &context,
                     [&](const QString &why) { report.failure = why; });
    source.search(text, type);
    // EXPECT instead of ASSERT, since ASSERT cannot be used in a function that returns a value.
    // After a timeout the caller gets a report with neither songs nor failure.
    EXPECT_TRUE(waitUntil([&] { return report.done(); }, 20000)) << text.toStdString();
    return report;
}

QStringList titles(const Report &report)
{
    // A failed search gives the same empty list as one that found nothing, which is why some
    // callers print the failure text next to the comparison.
    QStringList list;
    for (const SourceSong &song : report.songs.value_or(QList<SourceSong>()))
        list.append(song.title);
    return list;
}

// Three songs, one of them in a folder of its own.
bool makeLibrary(const QTemporaryDir &media)
{
    const QDir dir(media.path());
    // The chain stops at the first step that fails, and an empty result of makeTaggedTone counts
    // as failure. The folder has to be made before other.mp3 is written into it. The tags hold
    // quotes, an ampersand, angle brackets and Chinese text, so that escaping and encoding are
    // tested on the way.
    return media.isValid() && dir.mkpath(QStringLiteral("more"))
        && !makeTaggedTone(media.path(), "sunny.mp3", QStringLiteral("晴天 Sunny"),
                       QStringLiteral("周某 & <乐队>"))
                .isEmpty()
        && !makeTaggedTone(media.path(), "rain.wma", QStringLiteral("Rain \"Drops\""),
                       QStringLiteral("Cloud"))
                .isEmpty()
        && !makeTaggedTone(dir.filePath(QStringLiteral("more")), "other.mp3", QStringLiteral("Other"),
                       QStringLiteral("Nobody"))
                .isEmpty();
}

TEST(DlnaMinidlna, FindsByTitleAndArtistAndPlays)
{
    QTemporaryDir media;
    ASSERT_TRUE(makeLibrary(media));
    MiniDlna server;
    ASSERT_TRUE(server.start(media.path()));

    QNetworkAccessManager manager;
    DlnaSource source(&manager, server.description());
    // Unset means that no signal has come yet, which a plain false could not be told from.
    std::optional<std::pair<bool, QString>> tested;
    QObject::connect(&source, &MusicSource::tested, [&](bool ok, const QString &message) {
        tested = {ok, message};
    });
    source.test();
    // ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(waitUntil([&] { return tested.has_value(); }));
    EXPECT_TRUE(tested->first);
    EXPECT_EQ(tested->second, QStringLiteral("可用：") + QString::fromUtf8(MiniDlna::Name));

    const QString prefix = QStringLiteral("http://127.0.0.1:%1/MediaItems/").arg(server.port());
    const Report byTitle = searchOnce(source, QStringLiteral("sunny"), QStringLiteral("a"));
    // The lower-case text finds "Sunny", and the title shown is the tag's title and artist joined
    // by " - ". An empty list must stop the test here, as first() is called on it next.
    ASSERT_EQ(titles(byTitle), QStringList{QStringLiteral("晴天 Sunny - 周某 & <乐队>")})
        << byTitle.failure.toStdString();
    const QString address = byTitle.songs->first().address;
    EXPECT_TRUE(address.startsWith(prefix) && address.endsWith(QLatin1String(".mp3")))
        << address.toStdString();

    // "Cloud" stands in the artist tag alone, so a hit proves that the artist is searched too.
    const Report byArtist = searchOnce(source, QStringLiteral("Cloud"), QStringLiteral("a"));
    ASSERT_EQ(titles(byArtist), QStringList{QStringLiteral("Rain \"Drops\" - Cloud")});
    EXPECT_TRUE(byArtist.songs->first().address.endsWith(QLatin1String(".wma")));

    // The wanted type filters by the res's content type; quotes in the text
    // reach the server as text. (minidlna keeps "&", "<" and ">" of tags in
    // their escaped form and cannot find them; its listings unescape them.)
    EXPECT_EQ(titles(searchOnce(source, QStringLiteral("Cloud"), QStringLiteral("mp3"))),
              QStringList());
    // The quotes are part of the search text, so they have to survive both the search criteria and
    // the XML around them.
    EXPECT_EQ(titles(searchOnce(source, QStringLiteral("\"Drops\""), QStringLiteral("wma"))),
              QStringList{QStringLiteral("Rain \"Drops\" - Cloud")});
    EXPECT_EQ(titles(searchOnce(source, QStringLiteral("乐队"), QStringLiteral("mp3"))),
              QStringList{QStringLiteral("晴天 Sunny - 周某 & <乐队>")});
    EXPECT_EQ(titles(searchOnce(source, QStringLiteral("nothing like it"), QStringLiteral("a"))),
              QStringList());

    // The null audio output lets mpv play without a sound device.
    MpvPlayer player(QStringLiteral("ao=null"));
    ASSERT_TRUE(player.isAvailable()) << player.startError().toStdString();
    bool ended = false;
    bool error = false;
    bool played = false;
    QObject::connect(&player, &MediaPlayer::endOfMedia, [&] { ended = true; });
    QObject::connect(&player, &MediaPlayer::mediaError, [&] { error = true; });
    // Once a position past half a second is seen, played stays true whatever positions follow.
    // This tells real playback from a file that ends at once.
    QObject::connect(&player, &MediaPlayer::positionChange,
                     [&](double, double to) { played = played || to > 0.5; });
    player.setUrl(address);
    // Waiting for either signal lets a playback error fail the test right away instead of after 20
    // seconds.
    ASSERT_TRUE(waitUntil([&] { return ended || error; }, 20000));
    EXPECT_FALSE(error);
    EXPECT_TRUE(played);
}

// The walk a server without search capabilities gets, over minidlna's own
// tree (each song in several views of it): a stand-in in front of minidlna
// says it cannot search and passes every other call through.
TEST(DlnaMinidlna, WalksTheServerWhereItCannotSearch)
{
    QTemporaryDir media;
    ASSERT_TRUE(makeLibrary(media));
    MiniDlna server;
    ASSERT_TRUE(server.start(media.path()));

    LoopbackServer front;
    // The handlers count on the HTTP server's threads while the test reads on its own, so the
    // counters are atomic.
    std::atomic<int> browses = 0;
    std::atomic<int> searches = 0;
    // A copy of the number lets the handlers do without the server object.
    const int port = server.port();
    // The description is passed on unchanged. The control address in it has to lead back to the
    // front, or the handler below would see no calls and browses would stay at zero.
    front.server().Get("/rootDesc.xml", [port](const httplib::Request &, httplib::Response &res) {
        httplib::Client minidlna("127.0.0.1", port);
        const auto answer = minidlna.Get("/rootDesc.xml");
        if (answer)
            res.set_content(answer->body, "text/xml");
    });
    front.server().Post(
        "/ctl/ContentDir", [&, port](const httplib::Request &req, httplib::Response &res) {
            const std::string action = req.get_header_value("SOAPACTION");
            if (action.find("#GetSearchCapabilities") != std::string::npos) {
                res.set_content("<s:Envelope><s:Body><u:GetSearchCapabilitiesResponse><SearchCaps>"
                                "</SearchCaps></u:GetSearchCapabilitiesResponse></s:Body>"
                                "</s:Envelope>",
                                "text/xml");
                return;
            }
            // Whatever is neither a capability query nor a Browse is counted as a search, so an
            // unexpected action also breaks the check for zero searches.
            ++(action.find("#Browse") != std::string::npos ? browses : searches);
            httplib::Client minidlna("127.0.0.1", port);
            const auto answer = minidlna.Post("/ctl/ContentDir", {{"SOAPACTION", action}}, req.body,
                                              "text/xml; charset=\"utf-8\"");
            if (answer) {
                // The status is copied along with the body, so that a refusal by minidlna reaches
                // the source as a refusal.
                res.status = answer->status;
                res.set_content(answer->body, "text/xml");
            }
        });
    front.start();

    QNetworkAccessManager manager;
    DlnaSource source(&manager, front.url(QStringLiteral("/rootDesc.xml")));
    // The port is minidlna's and not the front's: song addresses inside the listings pass through
    // untouched and lead straight to the server.
    const QString prefix = QStringLiteral("http://127.0.0.1:%1/MediaItems/").arg(port);
    // Upper-case text has to match "Sunny", and the song has to come back once although several
    // views list it.
    const Report sunny = searchOnce(source, QStringLiteral("SUNNY"), QStringLiteral("a"));
    ASSERT_EQ(titles(sunny), QStringList{QStringLiteral("晴天 Sunny - 周某 & <乐队>")})
        << sunny.failure.toStdString();
    EXPECT_TRUE(sunny.songs->first().address.startsWith(prefix));
    EXPECT_EQ(titles(searchOnce(source, QStringLiteral("nobody"), QStringLiteral("mp3"))),
              QStringList{QStringLiteral("Other - Nobody")});
    // "o" is in "Drops" and "Cloud", and in "Other" and "Nobody", but not in the title or artist
    // of the first song, so two of the three match.
    EXPECT_EQ(
        titles(searchOnce(source, QStringLiteral("o"), QStringLiteral("a"))),
        QStringList({QStringLiteral("Rain \"Drops\" - Cloud"), QStringLiteral("Other - Nobody")}));
    EXPECT_EQ(searches, 0);
    // Three searches that asked for one page each would make three calls; more than that shows
    // that the walk went on past the first listing.
    EXPECT_GT(browses, 3);
}

} // namespace
