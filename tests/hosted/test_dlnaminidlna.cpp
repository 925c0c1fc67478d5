#include "hosted/dlnasource.h"
#include "hosted/mpvplayer.h"
#include "hosted/upnpmessages.h"
#include "support/loopbackserver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

#include <atomic>
#include <optional>

namespace {

// A tagged tone for the server's library, made with ffmpeg; empty on failure.
QString taggedTone(const QString &dir, const QString &name, const QString &title,
                   const QString &artist)
{
    const QString codec = name.endsWith(QLatin1String(".wma")) ? QStringLiteral("wmav2")
                                                               : QStringLiteral("libmp3lame");
    const QString path = QDir(dir).absoluteFilePath(name);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-hide_banner",
                                            "-loglevel",
                                            "error",
                                            "-nostdin",
                                            "-y",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "sine=frequency=440:sample_rate=44100:duration=1.5",
                                            "-ac",
                                            "1",
                                            "-c:a",
                                            codec,
                                            "-b:a",
                                            "64k",
                                            "-metadata",
                                            "title=" + title,
                                            "-metadata",
                                            "artist=" + artist,
                                            path});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg: " << ffmpeg.readAll().toStdString();
        return QString();
    }
    return path;
}

// minidlna on the loopback with a configuration, database and log of its own,
// in the foreground, ended by the destructor.
class MiniDlna
{
public:
    static constexpr const char *Name = "Tunvale 测试库";

    bool start(const QString &mediaDir)
    {
        const QString binary = QStandardPaths::findExecutable(
            QStringLiteral("minidlnad"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (binary.isEmpty()) {
            ADD_FAILURE() << "minidlnad is not installed (scripts/install-deps.sh --test)";
            return false;
        }
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return false;
        m_port = probe.serverPort();
        probe.close();
        const QDir dir(m_dir.path());
        dir.mkpath(QStringLiteral("db"));
        QFile config(dir.filePath(QStringLiteral("minidlna.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(QStringLiteral("media_dir=A,%1\ndb_dir=%2\nlog_dir=%3\nport=%4\n"
                                    "network_interface=lo\nfriendly_name=%5\ninotify=no\n"
                                    "notify_interval=900\n")
                         .arg(mediaDir, dir.filePath(QStringLiteral("db")), dir.path())
                         .arg(m_port)
                         .arg(QString::fromUtf8(Name))
                         .toUtf8());
        config.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(binary, {QStringLiteral("-S"), QStringLiteral("-f"), config.fileName(),
                                 QStringLiteral("-P"), dir.filePath(QStringLiteral("pid"))});
        if (!m_process.waitForStarted()) {
            ADD_FAILURE() << "minidlnad: " << m_process.errorString().toStdString();
            return false;
        }
        // The scan runs on after the server answers; its end is logged.
        const QString log = dir.filePath(QStringLiteral("minidlna.log"));
        const bool scanned = waitUntil(
            [&] {
                QFile file(log);
                return m_process.state() != QProcess::Running
                    || (file.open(QIODevice::ReadOnly) && file.readAll().contains("finished ("));
            },
            30000);
        if (!scanned || m_process.state() != QProcess::Running) {
            QFile file(log);
            file.open(QIODevice::ReadOnly);
            ADD_FAILURE() << "minidlnad did not scan: " << m_process.readAll().toStdString()
                          << file.readAll().toStdString();
            return false;
        }
        // minidlna refuses searches for a moment after its scan (error 708).
        QNetworkAccessManager manager;
        const bool searching = waitUntil(
            [&] {
                QNetworkRequest request(
                    QUrl(QStringLiteral("http://127.0.0.1:%1/ctl/ContentDir").arg(m_port)));
                request.setHeader(QNetworkRequest::ContentTypeHeader, "text/xml");
                request.setRawHeader("SOAPACTION", Upnp::soapAction(QStringLiteral("Search")));
                const QByteArray call = Upnp::soapCall(
                    QStringLiteral("Search"),
                    {{QStringLiteral("ContainerID"), QStringLiteral("0")},
                     {QStringLiteral("SearchCriteria"), Upnp::searchCriteria(QStringLiteral("x"))},
                     {QStringLiteral("Filter"), QStringLiteral("*")},
                     {QStringLiteral("StartingIndex"), QStringLiteral("0")},
                     {QStringLiteral("RequestedCount"), QStringLiteral("1")},
                     {QStringLiteral("SortCriteria"), QString()}});
                QNetworkReply *reply = manager.post(request, call);
                waitUntil([reply] { return reply->isFinished(); });
                const QByteArray answer = reply->readAll();
                delete reply;
                return Upnp::parseSoapAnswer(answer, QStringLiteral("Search")).ok();
            },
            20000);
        EXPECT_TRUE(searching) << "minidlnad refuses every search";
        return searching;
    }

    ~MiniDlna()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }

    int port() const { return m_port; }
    QString description() const
    {
        return QStringLiteral("http://127.0.0.1:%1/rootDesc.xml").arg(m_port);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// What one search or test of a source reported.
struct Report
{
    std::optional<QList<SourceSong>> songs;
    QString failure;
    bool done() const { return songs || !failure.isEmpty(); }
};

Report searchOnce(DlnaSource &source, const QString &text, const QString &type)
{
    Report report;
    QObject context;
    QObject::connect(&source, &MusicSource::found, &context,
                     [&](const QList<SourceSong> &songs) { report.songs = songs; });
    QObject::connect(&source, &MusicSource::failed, &context,
                     [&](const QString &why) { report.failure = why; });
    source.search(text, type);
    EXPECT_TRUE(waitUntil([&] { return report.done(); }, 20000)) << text.toStdString();
    return report;
}

QStringList titles(const Report &report)
{
    QStringList list;
    for (const SourceSong &song : report.songs.value_or(QList<SourceSong>()))
        list.append(song.title);
    return list;
}

// Three songs, one of them in a folder of its own.
bool makeLibrary(const QTemporaryDir &media)
{
    const QDir dir(media.path());
    return media.isValid() && dir.mkpath(QStringLiteral("more"))
        && !taggedTone(media.path(), "sunny.mp3", QStringLiteral("晴天 Sunny"),
                       QStringLiteral("周某 & <乐队>"))
                .isEmpty()
        && !taggedTone(media.path(), "rain.wma", QStringLiteral("Rain \"Drops\""),
                       QStringLiteral("Cloud"))
                .isEmpty()
        && !taggedTone(dir.filePath(QStringLiteral("more")), "other.mp3", QStringLiteral("Other"),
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
    std::optional<std::pair<bool, QString>> tested;
    QObject::connect(&source, &MusicSource::tested, [&](bool ok, const QString &message) {
        tested = {ok, message};
    });
    source.test();
    ASSERT_TRUE(waitUntil([&] { return tested.has_value(); }));
    EXPECT_TRUE(tested->first);
    EXPECT_EQ(tested->second, QStringLiteral("可用：") + QString::fromUtf8(MiniDlna::Name));

    const QString prefix = QStringLiteral("http://127.0.0.1:%1/MediaItems/").arg(server.port());
    const Report byTitle = searchOnce(source, QStringLiteral("sunny"), QStringLiteral("a"));
    ASSERT_EQ(titles(byTitle), QStringList{QStringLiteral("晴天 Sunny - 周某 & <乐队>")})
        << byTitle.failure.toStdString();
    const QString address = byTitle.songs->first().address;
    EXPECT_TRUE(address.startsWith(prefix) && address.endsWith(QLatin1String(".mp3")))
        << address.toStdString();

    const Report byArtist = searchOnce(source, QStringLiteral("Cloud"), QStringLiteral("a"));
    ASSERT_EQ(titles(byArtist), QStringList{QStringLiteral("Rain \"Drops\" - Cloud")});
    EXPECT_TRUE(byArtist.songs->first().address.endsWith(QLatin1String(".wma")));

    // The wanted type filters by the res's content type; quotes in the text
    // reach the server as text. (minidlna keeps "&", "<" and ">" of tags in
    // their escaped form and cannot find them; its listings unescape them.)
    EXPECT_EQ(titles(searchOnce(source, QStringLiteral("Cloud"), QStringLiteral("mp3"))),
              QStringList());
    EXPECT_EQ(titles(searchOnce(source, QStringLiteral("\"Drops\""), QStringLiteral("wma"))),
              QStringList{QStringLiteral("Rain \"Drops\" - Cloud")});
    EXPECT_EQ(titles(searchOnce(source, QStringLiteral("乐队"), QStringLiteral("mp3"))),
              QStringList{QStringLiteral("晴天 Sunny - 周某 & <乐队>")});
    EXPECT_EQ(titles(searchOnce(source, QStringLiteral("nothing like it"), QStringLiteral("a"))),
              QStringList());

    MpvPlayer player(QStringLiteral("ao=null"));
    ASSERT_TRUE(player.isAvailable()) << player.startError().toStdString();
    bool ended = false;
    bool error = false;
    bool played = false;
    QObject::connect(&player, &MediaPlayer::endOfMedia, [&] { ended = true; });
    QObject::connect(&player, &MediaPlayer::mediaError, [&] { error = true; });
    QObject::connect(&player, &MediaPlayer::positionChange,
                     [&](double, double to) { played = played || to > 0.5; });
    player.setUrl(address);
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
    std::atomic<int> browses = 0;
    std::atomic<int> searches = 0;
    const int port = server.port();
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
            ++(action.find("#Browse") != std::string::npos ? browses : searches);
            httplib::Client minidlna("127.0.0.1", port);
            const auto answer = minidlna.Post("/ctl/ContentDir", {{"SOAPACTION", action}}, req.body,
                                              "text/xml; charset=\"utf-8\"");
            if (answer) {
                res.status = answer->status;
                res.set_content(answer->body, "text/xml");
            }
        });
    front.start();

    QNetworkAccessManager manager;
    DlnaSource source(&manager, front.url(QStringLiteral("/rootDesc.xml")));
    const QString prefix = QStringLiteral("http://127.0.0.1:%1/MediaItems/").arg(port);
    const Report sunny = searchOnce(source, QStringLiteral("SUNNY"), QStringLiteral("a"));
    ASSERT_EQ(titles(sunny), QStringList{QStringLiteral("晴天 Sunny - 周某 & <乐队>")})
        << sunny.failure.toStdString();
    EXPECT_TRUE(sunny.songs->first().address.startsWith(prefix));
    EXPECT_EQ(titles(searchOnce(source, QStringLiteral("nobody"), QStringLiteral("mp3"))),
              QStringList{QStringLiteral("Other - Nobody")});
    EXPECT_EQ(
        titles(searchOnce(source, QStringLiteral("o"), QStringLiteral("a"))),
        QStringList({QStringLiteral("Rain \"Drops\" - Cloud"), QStringLiteral("Other - Nobody")}));
    EXPECT_EQ(searches, 0);
    EXPECT_GT(browses, 3);
}

} // namespace
