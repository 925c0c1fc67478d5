#include "app/application.h"
#include "app/mainwindow.h"
#include "core/text.h"
#include "fakes/fakeuserdialogs.h"
#include "search/candidatelist.h"
#include "search/playbackattempt.h"
#include "support/files.h"
#include "support/loopbackserver.h"
#include "support/testmedia.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {


// The search site on the loopback: its result page lists a dead host, a
// missing file and a real MP3, in that order (or the links given, "%BASE%"
// standing for the site), and it serves the MP3.
struct RoadSite
{
    QTemporaryDir folder;
    QString dir;
    LoopbackServer site;
    std::string page;
    std::string mp3;
    QString base;

    bool start(QStringList links = {}, QStringList titles = {})
    {
        dir = folder.path() + QLatin1Char('/');
        const QString song = makeTestTone(folder.path(), QStringLiteral("song.mp3"), 4);
        if (song.isEmpty())
            return false;
        mp3 = readFile(song).toStdString();
        site.server().Get("/m", [this](const httplib::Request &, httplib::Response &response) {
            response.set_content(page, "text/html; charset=gbk");
        });
        site.server().Get("/media/song.mp3",
                          [this](const httplib::Request &, httplib::Response &r) {
                              r.set_content(mp3, "audio/mpeg");
                          });
        const int port = site.start();
        base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        QByteArray markup = Text::toGbk(QStringLiteral("<html><body>歌曲名<table>"));
        if (links.isEmpty()) {
            links = {"http://nosuch.invalid/dead.mp3", "%BASE%/media/missing.mp3",
                     "%BASE%/media/song.mp3"};
            titles = {"dead", "missing", "realsong"};
        }
        links.replaceInStrings(QStringLiteral("%BASE%"), base);
        for (int i = 0; i < links.size(); ++i)
            markup += "<tr><td><a href=" + links[i].toLatin1() + " target=_blank>"
                + titles[i].toLatin1() + "</a></td><td>" + QByteArray(900, '.') + "</td></tr>";
        markup += "</table><br clear=all></body></html>";
        page = markup.toStdString();

        QFile ini(dir + "tvl.ini");
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        ini.write(Text::toGbk(QStringLiteral("[站点]\r\n搜索站点=127.0.0.1:%1\r\n").arg(port)));
        return true;
    }

    // Tunvale on the real back ends, the player with mpvOptions, requests
    // "realsong" and runs check while the road runs; then it closes. No error
    // box may come up on the way, unless shown is given to receive them.
    void request(const char *mpvOptions, const std::function<void(Application &)> &check,
                 QStringList *shown = nullptr)
    {
        qputenv("TUNVALE_MPV_OPTIONS", mpvOptions);
        QStringList messages;
        {
            Application::Backends real = Application::Backends::real();
            auto dialogs = std::make_unique<FakeUserDialogs>();
            dialogs->errorLog = &messages;
            real.dialogs = std::move(dialogs);
            Application app(dir, dir + "tunvale", std::move(real));
            app.panel().setRequestText(QStringLiteral("realsong"));
            app.commands().run(CommandMap::Request);
            check(app);
            app.closeMainWindow();
        }
        qunsetenv("TUNVALE_MPV_OPTIONS");
        if (shown)
            *shown = messages;
        else
            EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    }
};

// Runs one test of this program in a child process, with or without the
// trace; gives its standard error.
QString childStandardError(const QString &test, bool trace)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("TUNVALE_TRACE"));
    if (trace)
        environment.insert(QStringLiteral("TUNVALE_TRACE"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + test});
    if (!child.waitForFinished(40000)) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << "the child test did not end";
    }
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    return QString::fromUtf8(child.readAllStandardError());
}

} // namespace

// The whole request road on the loopback with the real page loader, host
// lookup and libmpv: a dead host and a missing file are skipped by themselves
// and the real MP3 plays, with its title in the status line.
TEST(RealRoad, RequestEndsUpPlayingTheWorkingCandidate)
{
    RoadSite road;
    ASSERT_TRUE(road.start());
    road.request("ao=null", [&](Application &app) {
        const bool playing = waitUntil(
            [&] {
                return app.panel().statusLine() == QLatin1String("realsong.mp3")
                    && app.player().playState() == MediaPlayer::Playing;
            },
            20000);
        EXPECT_TRUE(playing) << app.panel().statusLine().toStdString();
        EXPECT_EQ(app.attempt().currentCandidate(), 3);
        EXPECT_EQ(app.player().url(), road.base + "/media/song.mp3");
    });
}

// With no sound output that opens (an ALSA device no machine has), the first
// address that loads says so in the status line and, once, in a message that
// names what to do; it is not taken for a dead address, so the candidates are
// not run through to "有效地址已到底". A second request says nothing more.
TEST(RealRoad, NoSoundOutputIsSaidOnceAndBlamesNoAddress)
{
    RoadSite road;
    ASSERT_TRUE(road.start());
    QStringList messages;
    const auto outputFailed = [](Application &app) {
        return app.panel().statusLine().startsWith(QStringLiteral("无法打开音频输出"));
    };
    road.request("ao=alsa,audio-device=alsa/tunvale-no-such-device", [&](Application &app) {
        EXPECT_TRUE(waitUntil([&] { return outputFailed(app); }, 20000))
            << app.panel().statusLine().toStdString();
        waitUntil([] { return false; }, 500); // nothing more happens
        EXPECT_TRUE(outputFailed(app));
        EXPECT_EQ(app.attempt().currentCandidate(), 3);
        app.panel().setStatusLine(QString());
        app.commands().run(CommandMap::Request);
        EXPECT_TRUE(waitUntil([&] { return outputFailed(app); }, 20000));
    }, &messages);
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages.first().startsWith(QStringLiteral("无法打开音频输出")));
    EXPECT_TRUE(messages.first().contains(QStringLiteral("声音输出...")));
    EXPECT_TRUE(messages.first().contains(QStringLiteral("TUNVALE_MPV_OPTIONS=ao=null")));
}

// Each candidate says why it was left: a dead host, a 404 and a server that
// accepts and never answers (left by the 5 s connection limit, well before
// the player's own network time-out), and the working address plays.
TEST(RealRoad, StatusColumnSaysWhyEachCandidateWasLeft)
{
    QTcpServer hanging; // listens, so connections are accepted; never answers
    ASSERT_TRUE(hanging.listen(QHostAddress::LocalHost));
    const QString hang = QStringLiteral("http://127.0.0.1:%1/hang.mp3").arg(hanging.serverPort());
    RoadSite road;
    ASSERT_TRUE(road.start({"http://nosuch.invalid/dead.mp3", "%BASE%/media/missing.mp3", hang,
                            "%BASE%/media/song.mp3"},
                           {"dead", "missing", "hang", "realsong"}));
    road.request("ao=null", [&](Application &app) {
        const CandidateList &list = app.candidates();
        EXPECT_TRUE(waitUntil([&] { return list.status(4) == QStringLiteral("正在播放"); },
                              15000))
            << list.status(3).toStdString();
        EXPECT_EQ(list.status(1), QStringLiteral("主机不存在"));
        EXPECT_TRUE(list.status(2).startsWith(QStringLiteral("播放失败：")));
        EXPECT_TRUE(list.status(2).contains(QLatin1String("404"))) << list.status(2).toStdString();
        EXPECT_EQ(list.status(3), QStringLiteral("连接超时"));
        EXPECT_EQ(app.player().playState(), MediaPlayer::Playing);
    });
}

// With TUNVALE_TRACE=1 the road writes its page loads, lookups, player
// states, switches and the closing saves to standard error, one timestamped
// line each; without it, none of them.
TEST(RealRoad, TraceWritesEveryStepOnlyWhenAsked)
{
    const QString test = QStringLiteral("RealRoad.RequestEndsUpPlayingTheWorkingCandidate");
    const QStringList lines = childStandardError(test, true).split(QLatin1Char('\n'));
    const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[(\\w+)\\] (.*)$"));
    QStringList traced;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = shape.match(line);
        if (match.hasMatch())
            traced << match.captured(1) + QLatin1Char(' ') + match.captured(2);
    }
    const QString all = traced.join(QLatin1Char('\n'));
    const auto has = [&](const QString &pattern) {
        const QRegularExpression line(pattern, QRegularExpression::MultilineOption);
        return line.match(all).hasMatch();
    };
    EXPECT_TRUE(has("^page start http://127\\.0\\.0\\.1:\\d+/m\\?")) << all.toStdString();
    EXPECT_TRUE(has("^page done http://127\\.0\\.0\\.1:\\d+/m\\?.*HTTP 200"));
    EXPECT_TRUE(has("^lookup start nosuch\\.invalid$"));
    EXPECT_TRUE(has("^lookup nosuch\\.invalid: not found"));
    EXPECT_TRUE(has("^switch from row 1 http://nosuch\\.invalid/dead\\.mp3 \\(主机不存在\\)$"));
    EXPECT_TRUE(has("^switch from row 2 .*/media/missing\\.mp3 \\(播放失败：.*404"));
    EXPECT_TRUE(has("^player state 9 .*/media/song\\.mp3$"));
    EXPECT_TRUE(has("^player state 3 正在播放 .*/media/song\\.mp3$"));
    EXPECT_TRUE(has("^save saved .*tvl\\.ini$"));

    const QString quiet = childStandardError(test, false);
    EXPECT_FALSE(QRegularExpression(QStringLiteral("\\[(page|lookup|player|switch|save)\\] "))
                     .match(quiet)
                     .hasMatch())
        << quiet.toStdString();
}
