#include "app/application.h"
#include "app/musicsources.h"
#include "core/text.h"
#include "fakes/fakesecretstore.h"
#include "fakes/fakeuserdialogs.h"
#include "hosted/coverfinder.h"
#include "playlist/playlistmodel.h"
#include "playlist/sequencer.h"
#include "search/candidatelist.h"
#include "search/playbackattempt.h"
#include "support/files.h"
#include "support/loopbackserver.h"
#include "support/minidlna.h"
#include "support/resultpage.h"
#include "support/supysonic.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray coverJpeg(QColor colour)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// Waits for the cover finder's answer for songAddress; its cover's colour.
// Tunvale looks for covers only on a session bus (for the desktop's use of
// them): app_bus_sources runs this test on one; elsewhere it is the colour
// wanted.
QColor coverColour(CoverFinder *finder, const QString &songAddress, QColor wanted)
{
    EXPECT_TRUE(finder || !QDBusConnection::sessionBus().isConnected());
    if (!finder)
        return wanted;
    CoverFinder &covers = *finder;
    const bool done = waitUntil(
        [&] { return covers.songAddress() == songAddress && covers.isDone(); }, 15000);
    EXPECT_TRUE(done) << covers.songAddress().toStdString();
    const QImage image(covers.coverPath());
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

bool near(const QColor &a, const QColor &b)
{
    return a.isValid() && std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24
        && std::abs(a.blue() - b.blue()) < 24;
}

} // namespace

// One playlist row reaches the three kinds of source at once: the search site
// (whose only candidate is on a dead host), a Subsonic server and a DLNA
// server, in that order in tvl.ini. The candidate window lists them in that
// order, each named in "来源"; the dead candidate is left by itself, the
// Subsonic song plays through the real player, and "换址" moves on to the
// DLNA server's song, which plays too. The Subsonic song has the cover the
// server gives for it (the picture in the song's folder).
TEST(ThreeSources, TheAddressSwitchMovesFromTheSiteToSubsonicToDlna)
{
    Supysonic subsonic;
    ASSERT_TRUE(subsonic.start({QStringLiteral("realsong.mp3")}, coverJpeg(Qt::red)))
        << subsonic.failure.toStdString();
    QTemporaryDir media;
    ASSERT_FALSE(makeTaggedTone(media.path(), QStringLiteral("living.mp3"),
                                QStringLiteral("realsong"), QStringLiteral("客厅"))
                     .isEmpty());
    MiniDlna dlna;
    ASSERT_TRUE(dlna.start(media.path()));
    LoopbackServer site;
    const std::string page =
        makeResultPage({{QStringLiteral("realsong"), "http://nosuch.invalid/realsong.mp3"}})
            .toStdString();
    site.server().Get("/m", [&page](const httplib::Request &, httplib::Response &response) {
        response.set_content(page, "text/html; charset=gbk");
    });
    const QString siteHost = QStringLiteral("127.0.0.1:%1").arg(site.start());

    QTemporaryDir program;
    const QString dir = program.path() + QLatin1Char('/');
    writeFile(dir + "tvl.ini",
              Text::toGbk(QStringLiteral("[站点]\r\n搜索站点=%1\r\n[音乐来源]\r\n"
                                         "来源1=subsonic|家|%2|alice|1\r\n"
                                         "来源2=dlna|客厅|%3||1\r\n")
                              .arg(siteHost, subsonic.base, dlna.description())));
    SourceEntry home;
    ASSERT_TRUE(SourceEntry::fromLine(
        QStringLiteral("subsonic|家|%1|alice|1").arg(subsonic.base), home));

    qputenv("TUNVALE_MPV_OPTIONS", "ao=null");
    QStringList errors;
    {
        Application::Backends real = Application::Backends::real();
        auto dialogs = std::make_unique<FakeUserDialogs>();
        dialogs->errorLog = &errors;
        real.dialogs = std::move(dialogs);
        auto secrets = std::make_unique<FakeSecretStore>();
        secrets->stored.insert(home.secretKey(), QString::fromLatin1(Supysonic::Password));
        real.secrets = std::move(secrets);
        Application app(dir, dir + "tunvale", std::move(real));
        app.startDesktopServices(); // as the program does, once its window is up
        const CandidateList &list = app.candidates();
        const auto rows = [&] {
            QString shown;
            for (int r = 0; r < list.rows(); ++r)
                shown += list.rowTexts(r).join(QLatin1Char('\t')) + QLatin1Char('\n');
            return shown.toStdString();
        };

        app.playlist().setTitle(0, QStringLiteral("realsong"));
        app.sequencer().playRow(0);
        const QString stream = subsonic.base + QStringLiteral("/rest/stream.view?id=");
        EXPECT_TRUE(waitUntil(
            [&] {
                return app.player().url().startsWith(stream)
                    && app.player().playState() == MediaPlayer::Playing;
            },
            30000))
            << app.panel().statusLine().toStdString() << "\n" << rows();
        ASSERT_TRUE(waitUntil([&] { return list.rows() == 4; }, 10000)) << rows();
        EXPECT_EQ(list.address(1), QStringLiteral("http://nosuch.invalid/realsong.mp3"));
        EXPECT_EQ(list.status(1), CandidateList::hostNotFoundText());
        EXPECT_EQ(list.source(1), QString()); // the search site's own rows
        EXPECT_TRUE(list.address(2).startsWith(stream)) << rows();
        EXPECT_EQ(list.source(2), QStringLiteral("家"));
        EXPECT_EQ(list.title(3), QStringLiteral("realsong - 客厅"));
        EXPECT_EQ(list.source(3), QStringLiteral("客厅"));
        const QString dlnaSong = list.address(3);
        EXPECT_TRUE(dlnaSong.startsWith(
            QStringLiteral("http://127.0.0.1:%1/MediaItems/").arg(dlna.port())))
            << rows();
        EXPECT_TRUE(waitUntil([&] { return list.status(2) == CandidateList::playingText(); }));
        EXPECT_TRUE(near(coverColour(app.coverFinder(), list.address(2), Qt::red), Qt::red));

        app.commands().run(CommandMap::AddressSwitch);
        EXPECT_TRUE(waitUntil(
            [&] {
                return app.player().url() == dlnaSong
                    && app.player().playState() == MediaPlayer::Playing;
            },
            20000))
            << app.panel().statusLine().toStdString() << "\n" << rows();
        EXPECT_EQ(list.status(2), CandidateList::playedText());
        EXPECT_TRUE(waitUntil([&] { return list.status(3) == CandidateList::playingText(); }))
            << rows();
        app.closeMainWindow();
    }
    qunsetenv("TUNVALE_MPV_OPTIONS");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}
