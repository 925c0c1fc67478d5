#include "app/application.h"
#include "app/mainwindow.h"
#include "core/text.h"
#include "fakes/fakeuserdialogs.h"
#include "support/loopbackserver.h"
#include "support/testmedia.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

std::string fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

} // namespace

// The whole request road on the loopback with the real page loader, host
// lookup and libmpv: a dead host and a missing file are skipped by themselves
// and the real MP3 plays, with its title in the status line.
TEST(RealRoad, RequestEndsUpPlayingTheWorkingCandidate)
{
    QTemporaryDir folder, dataHome;
    const QString dir = folder.path() + QLatin1Char('/');
    const QString song = makeTestTone(folder.path(), QStringLiteral("song.mp3"), 4);
    ASSERT_FALSE(song.isEmpty());
    const std::string mp3 = fileBytes(song);

    LoopbackServer site;
    std::string page;
    site.server().Get("/m", [&](const httplib::Request &, httplib::Response &response) {
        response.set_content(page, "text/html; charset=gbk");
    });
    site.server().Get("/media/song.mp3", [&](const httplib::Request &, httplib::Response &r) {
        r.set_content(mp3, "audio/mpeg");
    });
    const int port = site.start();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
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
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(Text::toGbk(QStringLiteral("[站点]\r\n搜索站点=127.0.0.1:%1\r\n").arg(port)));
    ini.close();

    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    qputenv("TUNVALE_MPV_OPTIONS", "ao=null");
    QStringList messages;
    {
        Application::Backends backends = Application::Backends::real();
        auto dialogs = std::make_unique<FakeUserDialogs>();
        dialogs->errorLog = &messages;
        backends.dialogs = std::move(dialogs);
        Application app(dir, dir + "tunvale", std::move(backends));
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
        EXPECT_EQ(app.player().url(), base + "/media/song.mp3");
        app.closeMainWindow();
    }
    qunsetenv("TUNVALE_MPV_OPTIONS");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}
