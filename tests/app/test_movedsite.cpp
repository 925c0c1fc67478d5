/*
 * Runs the whole application against a real site process, twice, to show that a playlist survives
 * a change of the site's port. The first run requests each title and collects the addresses it
 * played from. The second gives those stale rows to a new application whose site listens
 * elsewhere, plays them in order and looks for the new host in the playlist. Both runs share the
 * program folder and the list of error messages.
 */
#include "app/application.h"
#include "fakes/fakeuserdialogs.h"
#include "playlist/playlistactions.h"
#include "playlist/sequencer.h"
#include "search/playbackattempt.h"
#include "support/loopbackserver.h"
#include "support/testmedia.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// tunvale-site on a free loopback port, over folder.
class OwnSite
{
public:
    // Ends the child process even when a failed ASSERT leaves the test early.
    ~OwnSite() { stop(); }
    // Port 0 lets the system choose; the real one is read from the line the program writes to
    // standard error. False if the program does not start, exits early or names no port in time.
    bool start(const QString &folder)
    {
        m_process.start(QStringLiteral(TUNVALE_SITE_BINARY),
                        {QStringLiteral("--library"), folder, QStringLiteral("--listen"),
                         QStringLiteral("127.0.0.1:0")});
        if (!m_process.waitForStarted(5000))
            return false;
        static const QRegularExpression listening("listening on http://127\\.0\\.0\\.1:(\\d+)/");
        QByteArray log;
        // Output arrives in pieces, so it is gathered before matching. The pattern's closing slash
        // matters: a log cut off at ":401" does not match yet, where ":40123/" gives 40123. A
        // program that has exited ends the wait early.
        waitUntil([&] {
            log += m_process.readAllStandardError();
            return listening.match(QString::fromUtf8(log)).hasMatch()
                || m_process.state() == QProcess::NotRunning;
        }, 10000);
        // Without a match the capture is empty and toInt() gives 0, which the next line reports as
        // failure.
        m_port = listening.match(QString::fromUtf8(log)).captured(1).toInt();
        return m_port > 0;
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

private:
    QProcess m_process;
    int m_port = 0;
};

// Tunvale on the real back ends (silent libmpv) with "--site" site.
std::unique_ptr<Application> startTunvale(const QString &dir, const QString &site,
                                          QStringList &messages)
{
    Application::Backends real = Application::Backends::real();
    auto dialogs = std::make_unique<FakeUserDialogs>();
    // Must be set before the dialogs are moved away. The fake keeps a pointer, so the list has to
    // outlive the application.
    dialogs->errorLog = &messages;
    real.dialogs = std::move(dialogs);
    return std::make_unique<Application>(dir, dir + "tunvale", std::move(real), site);
}

} // namespace

// A playlist that remembers the own site's addresses, and the site restarted
// on another port (given on the command line): every row plays, by a fresh
// search of its title, and remembers its new address.
TEST(MovedSite, APlaylistOfTheOldPortPlaysEveryRow)
{
    QTemporaryDir library;
    const QStringList titles = {QStringLiteral("Alpha"), QStringLiteral("Beta")};
    for (const QString &title : titles)
        ASSERT_FALSE(makeTestTone(library.path(), QStringLiteral("Mira Stone - %1.mp3").arg(title),
                                  2).isEmpty());
    // ao=null makes mpv discard the sound, so no audio device is needed.
    qputenv("TUNVALE_MPV_OPTIONS", "ao=null");
    QTemporaryDir program;
    const QString dir = program.path() + QLatin1Char('/');
    QStringList messages;

    // The rows' addresses, as the site on its first port gave them.
    QList<PlaylistSong> rows;
    {
        OwnSite first;
        ASSERT_TRUE(first.start(library.path()));
        auto app = startTunvale(dir, first.host(), messages);
        for (const QString &title : titles) {
            app->panel().setRequestText(title);
            app->commands().run(CommandMap::Request);
            ASSERT_TRUE(waitUntil([&] {
                return app->attempt().phase() == PlaybackAttempt::Phase::Playing;
            }, 15000)) << title.toStdString();
            rows.append({title, app->attempt().currentSong().address});
            // Guards the premise: a row without the old host would not be stale later.
            ASSERT_TRUE(rows.last().address.contains(first.host()));
        }
        app->closeMainWindow();
    }

    OwnSite moved;
    ASSERT_TRUE(moved.start(library.path()));
    auto app = startTunvale(dir, moved.host(), messages);
    ASSERT_TRUE(app->playlistActions().replacePlaylist(rows));
    QList<int> played;
    // Connected before playback starts, so that the first row's Playing is not missed.
    QObject::connect(&app->attempt(), &PlaybackAttempt::phaseChanged, app.get(),
                     [&](PlaybackAttempt::Phase phase) {
                         if (phase == PlaybackAttempt::Phase::Playing)
                             played.append(app->attempt().currentSong().playlistRow);
                     });
    app->sequencer().playInOrder();
    EXPECT_TRUE(waitUntil([&] { return played.contains(0) && played.contains(1); }, 30000))
        << app->panel().statusLine().toStdString();
    for (int row = 0; row < rows.size(); ++row) {
        EXPECT_TRUE(app->playlist().address(row).contains(moved.host()))
            << app->playlist().address(row).toStdString();
    }
    app->closeMainWindow();
    // Destroyed before the messages are read, so errors raised while closing count too.
    app.reset();
    qunsetenv("TUNVALE_MPV_OPTIONS");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}
