#include "app/application.h"
#include "app/mainwindow.h"
#include "core/text.h"
#include "fakes/fakeuserdialogs.h"
#include "support/files.h"
#include "support/loopbackserver.h"
#include "support/testmedia.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {


// The search site on the loopback: its result page lists a dead host, a
// missing file and a real MP3, in that order, and it serves the MP3.
struct RoadSite
{
    QTemporaryDir folder;
    QString dir;
    LoopbackServer site;
    std::string page;
    std::string mp3;
    QString base;

    bool start()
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
        const QStringList links = {QStringLiteral("http://nosuch.invalid/dead.mp3"),
                                   base + "/media/missing.mp3", base + "/media/song.mp3"};
        const QStringList titles = {"dead", "missing", "realsong"};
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

    // The real back ends, with the error boxes going to messages.
    Application::Backends backends(QStringList *messages)
    {
        Application::Backends real = Application::Backends::real();
        auto dialogs = std::make_unique<FakeUserDialogs>();
        dialogs->errorLog = messages;
        real.dialogs = std::move(dialogs);
        return real;
    }
};

} // namespace

// The whole request road on the loopback with the real page loader, host
// lookup and libmpv: a dead host and a missing file are skipped by themselves
// and the real MP3 plays, with its title in the status line.
TEST(RealRoad, RequestEndsUpPlayingTheWorkingCandidate)
{
    RoadSite road;
    ASSERT_TRUE(road.start());
    qputenv("TUNVALE_MPV_OPTIONS", "ao=null");
    QStringList messages;
    {
        Application app(road.dir, road.dir + "tunvale", road.backends(&messages));
        app.panel().setRequestText(QStringLiteral("realsong"));
        app.commands().run(CommandMap::Request);
        const bool playing = waitUntil(
            [&] {
                return app.panel().statusLine() == QLatin1String("realsong.mp3")
                    && app.player().playState() == MediaPlayer::Playing;
            },
            20000);
        EXPECT_TRUE(playing) << app.panel().statusLine().toStdString();
        EXPECT_EQ(app.state().currentCandidate, 3);
        EXPECT_EQ(app.player().url(), road.base + "/media/song.mp3");
        app.closeMainWindow();
    }
    qunsetenv("TUNVALE_MPV_OPTIONS");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// With no sound output that opens, the first address that loads says so in
// the status line; it is not taken for a dead address, so the candidates are
// not run through to "有效地址已到底".
TEST(RealRoad, NoSoundOutputIsSaidAndBlamesNoAddress)
{
    RoadSite road;
    ASSERT_TRUE(road.start());
    qputenv("TUNVALE_MPV_OPTIONS", "ao=alsa,audio-device=alsa/tunvale-no-such-device");
    QStringList messages;
    {
        Application app(road.dir, road.dir + "tunvale", road.backends(&messages));
        app.panel().setRequestText(QStringLiteral("realsong"));
        app.commands().run(CommandMap::Request);
        EXPECT_TRUE(waitUntil(
            [&] { return app.panel().statusLine().startsWith(QStringLiteral("无法打开音频输出")); },
            20000))
            << app.panel().statusLine().toStdString();
        waitUntil([] { return false; }, 500); // nothing more happens
        EXPECT_TRUE(app.panel().statusLine().startsWith(QStringLiteral("无法打开音频输出")));
        EXPECT_EQ(app.state().currentCandidate, 3);
        app.closeMainWindow();
    }
    qunsetenv("TUNVALE_MPV_OPTIONS");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}
