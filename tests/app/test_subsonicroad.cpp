#include "app/application.h"
#include "app/musicsources.h"
#include "core/text.h"
#include "fakes/fakesecretstore.h"
#include "fakes/fakeuserdialogs.h"
#include "playlist/historymodel.h"
#include "playlist/playlistactions.h"
#include "playlist/playlistmodel.h"
#include "playlist/sequencer.h"
#include "search/candidatelist.h"
#include "search/playbackattempt.h"
#include "support/files.h"
#include "support/loopbackserver.h"
#include "support/supysonic.h"
#include "support/testmedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Password = QString::fromLatin1(Supysonic::Password);
const QString PasswordHex = QString::fromLatin1(Supysonic::PasswordHex);

// A site of the search site's form: its result page lists the links given
// ("%BASE%" standing for the site) and it serves one MP3.
struct Site
{
    LoopbackServer http;
    std::string page;
    std::string mp3;
    QString host;

    bool start(const QString &folder, const QStringList &links, const QStringList &titles)
    {
        const QString song = makeTestTone(folder, QStringLiteral("site.mp3"), 4);
        if (song.isEmpty())
            return false;
        mp3 = readFile(song).toStdString();
        http.server().Get("/m", [this](const httplib::Request &, httplib::Response &response) {
            response.set_content(page, "text/html; charset=gbk");
        });
        http.server().Get("/media/site.mp3", [this](const httplib::Request &,
                                                    httplib::Response &response) {
            response.set_content(mp3, "audio/mpeg");
        });
        host = QStringLiteral("127.0.0.1:%1").arg(http.start());
        QByteArray markup = Text::toGbk(QStringLiteral("<html><body>歌曲名<table>"));
        for (int i = 0; i < links.size(); ++i) {
            QString link = links[i];
            link.replace(QStringLiteral("%BASE%"), "http://" + host);
            markup += "<tr><td><a href=" + link.toLatin1() + " target=_blank>"
                + titles[i].toLatin1() + "</a></td><td>" + QByteArray(900, '.') + "</td></tr>";
        }
        page = (markup + "</table><br clear=all></body></html>").toStdString();
        return true;
    }
};

struct SubsonicRoad : ::testing::Test
{
    QTemporaryDir program;
    QString dir;
    Supysonic subsonic;
    Site searchSite;
    Site friendSite;

    void SetUp() override
    {
        dir = program.path() + QLatin1Char('/');
        ASSERT_TRUE(subsonic.start({QStringLiteral("realsong.mp3")}))
            << subsonic.failure.toStdString();
        // The search site knows only a dead host; the friend's site the song.
        ASSERT_TRUE(searchSite.start(program.path(), {"http://nosuch.invalid/realsong.mp3"},
                                     {"realsong"}));
        ASSERT_TRUE(friendSite.start(program.path(), {"%BASE%/media/site.mp3"}, {"realsong"}));
        writeFile(dir + "tvl.ini",
                  Text::toGbk(QStringLiteral("[站点]\r\n搜索站点=%1\r\n[音乐来源]\r\n"
                                             "来源1=subsonic|家|%2|alice|1\r\n"
                                             "来源2=站点|朋友|%3||1\r\n")
                                  .arg(searchSite.host, subsonic.base, friendSite.host)));
    }

    // Tunvale on the real back ends (libmpv without sound), the password given
    // when it is asked for, runs what the test does and closes.
    void run(const std::function<void(Application &)> &check)
    {
        qputenv("TUNVALE_MPV_OPTIONS", "ao=null");
        QStringList errors;
        {
            Application::Backends real = Application::Backends::real();
            auto dialogs = std::make_unique<FakeUserDialogs>();
            dialogs->errorLog = &errors;
            FakeUserDialogs *shown = dialogs.get();
            real.dialogs = std::move(dialogs);
            // No desktop secret store: the password is asked for and kept
            // for the run.
            auto secrets = std::make_unique<FakeSecretStore>();
            secrets->available = false;
            real.secrets = std::move(secrets);
            Application app(dir, dir + "tunvale", std::move(real));
            int asked = 0;
            app.musicSources().setPasswordAsker([&](const SourceEntry &entry, const QString &) {
                ++asked;
                EXPECT_EQ(entry.user, QStringLiteral("alice"));
                return Password;
            });
            check(app);
            // Told once that there is no secret store, and asked once.
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(shown->messages.filter(SecretStore::unavailableText()).size(), 1)
                << shown->messages.join('\n').toStdString();
            app.closeMainWindow();
        }
        qunsetenv("TUNVALE_MPV_OPTIONS");
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    }
};

// The credential forms a run with a Subsonic server could leave behind.
QStringList secretsIn(const QString &text)
{
    QStringList found;
    for (const QString &secret : {Password, PasswordHex, QStringLiteral("enc:"),
                                  QStringLiteral("&t="), QStringLiteral("&s="),
                                  QStringLiteral("&p=")}) {
        if (text.contains(secret))
            found << secret;
    }
    return found;
}

// Runs one test of this program in a child process with the trace on; gives
// its standard error.
QString tracedRun(const QString &test)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TUNVALE_TRACE"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + test});
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << "the child test did not end";
    }
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    return QString::fromUtf8(child.readAllStandardError());
}

} // namespace

// A playlist row located by its title reaches the search site, the Subsonic
// server and a friend's site at once: the dead site candidate is left by
// itself, the Subsonic song plays through the real player and the row keeps
// its remembered form, and the address switch moves on to the friend's song.
// Nothing that stays after the run holds a password or token: not tvl.ini,
// the playlist, the history, the candidate window.
TEST_F(SubsonicRoad, RequestPlaysFromSubsonicAndSwitchesToTheNextSource)
{
    QString remembered;
    run([&](Application &app) {
        const CandidateList &list = app.candidates();
        app.playlist().setTitle(0, QStringLiteral("realsong"));
        app.sequencer().playRow(0);
        const QString stream = subsonic.base + QStringLiteral("/rest/stream.view?id=");
        EXPECT_TRUE(waitUntil(
            [&] {
                return app.player().url().startsWith(stream)
                    && app.player().playState() == MediaPlayer::Playing;
            },
            30000))
            << app.panel().statusLine().toStdString() << " " << list.status(2).toStdString();
        EXPECT_EQ(list.status(1), CandidateList::hostNotFoundText());
        EXPECT_EQ(list.title(2), QStringLiteral("realsong.mp3 - [unknown]"));
        EXPECT_EQ(list.source(2), QStringLiteral("家"));
        remembered = list.address(2);
        EXPECT_TRUE(remembered.startsWith(stream));
        EXPECT_EQ(app.attempt().currentSong().address, remembered);
        EXPECT_TRUE(app.player().url().contains(QStringLiteral("p=enc:") + PasswordHex));
        EXPECT_TRUE(waitUntil([&] { return list.rows() == 4; }, 10000));
        EXPECT_EQ(list.title(3), QStringLiteral("realsong"));
        EXPECT_EQ(list.source(3), QStringLiteral("朋友"));
        EXPECT_TRUE(waitUntil([&] { return app.history().address(0) == remembered; }, 5000));
        EXPECT_TRUE(waitUntil([&] { return list.status(2) == CandidateList::playingText(); }));
        EXPECT_TRUE(waitUntil([&] { return app.playlist().address(0) == remembered; }, 5000))
            << app.playlist().address(0).toStdString();

        app.commands().run(CommandMap::AddressSwitch);
        EXPECT_TRUE(waitUntil(
            [&] {
                return app.player().url() == "http://" + friendSite.host + "/media/site.mp3"
                    && app.player().playState() == MediaPlayer::Playing;
            },
            20000))
            << app.panel().statusLine().toStdString();
        EXPECT_EQ(list.status(2), CandidateList::playedText());

        QString shown;
        for (int r = 0; r < list.rows(); ++r)
            shown += list.rowTexts(r).join(QLatin1Char('\t')) + QLatin1Char('\n');
        EXPECT_EQ(secretsIn(shown), QStringList()) << shown.toStdString();
    });
    QDirIterator files(dir, QDir::Files, QDirIterator::Subdirectories);
    int read = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.endsWith(QLatin1String(".mp3")))
            continue;
        ++read;
        const QString text = Text::fromGbk(readFile(path)) + QString::fromUtf8(readFile(path));
        EXPECT_EQ(secretsIn(text), QStringList()) << path.toStdString();
        if (path.endsWith(QLatin1String("tvl.ini"))) {
            EXPECT_TRUE(text.contains(QStringLiteral("来源1=subsonic|家|"))) << text.toStdString();
        }
    }
    EXPECT_GE(read, 3); // tvl.ini, the playlist and the history at least
    EXPECT_TRUE(readFile(dir + PlaylistActions::KeptPlaylistFileName).contains("realsong"));
}

// The trace of that run names the Subsonic addresses with every
// credential starred out.
TEST(SubsonicTrace, TheTraceHoldsNoCredential)
{
    QString trace = tracedRun(
        QStringLiteral("SubsonicRoad.RequestPlaysFromSubsonicAndSwitchesToTheNextSource"));
    EXPECT_TRUE(trace.contains(QStringLiteral("/rest/stream.view?id="))) << trace.toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("p=***")));
    EXPECT_EQ(secretsIn(trace.replace(QStringLiteral("&p=***"), QString())), QStringList())
        << trace.toStdString();
}
