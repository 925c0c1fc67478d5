#include "realprogram.h"

#include "playlist/gridfile.h"
#include "playlist/playlistmodel.h"
#include "support/files.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <random>

// Tunvale killed with SIGKILL at random moments while it saves: during the
// closing saves (SIGTERM, then SIGKILL a few milliseconds later) and during
// the save that follows a change (a playlist given on the command line). After
// every round each kept file is either as it was before the round or the
// whole new file, nothing else is left in the program folder but the
// temporary file of a save cut short, and the next start loads what is there
// (its closing save writes the same bytes again).
// The delays come from a seeded generator whose seed is printed; set
// TUNVALE_KILL_SEED to replay a failure.

namespace {

constexpr int Rows = 20000;
const QString List = QStringLiteral("list_history.txt");

// A 20,000-row playlist in Tunvale's own bytes. Row 0 has no title, so the
// command-line start plays nothing and no later change follows the load.
QByteArray playlistBytes(const QString &tag)
{
    PlaylistModel playlist;
    playlist.setRows(Rows);
    for (int r = 1; r < Rows; ++r) {
        playlist.setTitle(r, QStringLiteral("第%1首 %2 晨光小调").arg(r).arg(tag));
        playlist.setAddress(r,
                            QStringLiteral("http://127.0.0.1:9/media/%1%2.mp3").arg(tag).arg(r));
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(GridFile::write(playlist, &buffer));
    return buffer.data();
}

// The entries that are temporary files of a save: a kept file's name, a dot
// and six letters or digits.
QStringList leftovers(const QStringList &entries)
{
    static const QRegularExpression temporary(
        QStringLiteral("^(tvl\\.ini|Song_history\\.txt|list_history\\.txt|HistoryList\\.txt)"
                       "\\.[A-Za-z0-9]{6}$"));
    QStringList found;
    for (const QString &name : entries) {
        if (temporary.match(name).hasMatch())
            found << name;
    }
    return found;
}

qint64 msSince(const QElapsedTimer &clock)
{
    return clock.nsecsElapsed() / 1000000;
}

void sleepMs(qint64 ms)
{
    if (ms > 0)
        QThread::usleep(quint64(ms) * 1000);
}

enum class Moment { ClosingSaves, SaveOnChange };

class KillRounds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_program.isValid());
        m_playlists = {playlistBytes(QStringLiteral("甲")), playlistBytes(QStringLiteral("乙"))};
        for (int i = 0; i < 2; ++i) {
            m_tvp[i] = m_program.path(QStringLiteral("../list%1.tvp").arg(i));
            writeFile(m_tvp[i], m_playlists[i]);
        }
        // Settings that point at no site, and one plain start and closing,
        // so that every kept file exists in the form Tunvale writes.
        writeFile(m_program.path(QStringLiteral("tvl.ini")),
                  "[\xd5\xbe\xb5\xe3]\r\n\xcb\xd1\xcb\xf7\xd5\xbe\xb5\xe3=127.0.0.1:9\r\n");
        writeFile(m_program.path(List), m_playlists[1]);
        ASSERT_TRUE(m_program.start());
        ASSERT_TRUE(m_program.closeNormally()) << m_program.log().constData();
        m_stable = m_program.keptFiles();
        ASSERT_EQ(m_stable.value(List), m_playlists[1]) << "a start and closing keep the list";
        m_entries = m_program.entries();
    }

    // How long, from its start, the program takes to commit the save that
    // follows a command-line playlist; and from SIGTERM to its end.
    void calibrate()
    {
        QElapsedTimer clock;
        const quint64 before = inodeOf(m_program.path(List));
        clock.start();
        ASSERT_TRUE(m_program.start({m_tvp[0]}));
        while (inodeOf(m_program.path(List)) == before && msSince(clock) < 60000)
            QThread::usleep(500);
        m_saveAtMs = msSince(clock);
        ASSERT_TRUE(m_program.closeNormally());
        ASSERT_EQ(readFile(m_program.path(List)), m_playlists[0]);

        ASSERT_TRUE(m_program.start({m_tvp[1]}));
        ASSERT_TRUE(m_program.waitUntilSignalsHandled());
        clock.start();
        m_program.signal(SIGTERM);
        ASSERT_TRUE(m_program.waitForEnd());
        m_closingMs = msSince(clock);
        ASSERT_EQ(readFile(m_program.path(List)), m_playlists[1]);
        std::printf("calibration: save after a change committed %lld ms after start; "
                    "SIGTERM to end %lld ms\n", m_saveAtMs, m_closingMs);
    }

    void run(Moment moment, unsigned defaultSeed, int rounds)
    {
        calibrate();
        if (HasFatalFailure())
            return;
        const QByteArray chosen = qgetenv("TUNVALE_KILL_SEED");
        const unsigned seed = chosen.isEmpty() ? defaultSeed : chosen.toUInt();
        std::printf("seed %u (replay with TUNVALE_KILL_SEED=%u)\n", seed, seed);
        std::mt19937 random(seed);
        int current = 1; // the playlist the kept list holds
        int old = 0, whole = 0, duringWrite = 0, leftBehind = 0;
        QElapsedTimer wall;
        wall.start();
        for (int round = 0; round < rounds; ++round) {
            const int next = 1 - current;
            const QMap<QString, QByteArray> before = m_program.keptFiles();
            QElapsedTimer clock;
            clock.start();
            ASSERT_TRUE(m_program.start({m_tvp[next]}));
            qint64 termMs = -1;
            qint64 killMs = 0;
            if (moment == Moment::ClosingSaves) {
                ASSERT_TRUE(m_program.waitUntilSignalsHandled());
                // While it still loads or once it runs; then a few ms into
                // the closing, which the calibration saw take m_closingMs.
                sleepMs(std::uniform_int_distribution<qint64>(0, m_closingMs)(random));
                termMs = msSince(clock);
                m_program.signal(SIGTERM);
                sleepMs(std::uniform_int_distribution<qint64>(0, m_closingMs * 2 / 3 + 10)(
                    random));
            } else {
                // Around the moment the calibration saw the save land.
                const qint64 from = std::max<qint64>(0, m_saveAtMs - 150);
                sleepMs(std::uniform_int_distribution<qint64>(from, m_saveAtMs + 40)(random)
                        - msSince(clock));
            }
            const bool writing = m_program.holdsNewFile(m_entries);
            killMs = msSince(clock);
            m_program.signal(SIGKILL);
            ASSERT_TRUE(m_program.waitForEnd());
            duringWrite += writing;

            const QString replay = QStringLiteral("round %1 (SIGTERM at %2 ms, SIGKILL at %3 ms)")
                                       .arg(round).arg(termMs).arg(killMs);
            // A save killed before its rename may leave its temporary file
            // ("list_history.txt.AbC123"), which the next start must not mind;
            // nothing else may come or go.
            QStringList entries = m_program.entries();
            const QStringList left = leftovers(entries);
            for (const QString &name : left)
                entries.removeOne(name);
            ASSERT_EQ(entries, m_entries) << replay.toStdString();
            leftBehind += int(left.size());

            // Each kept file as before, or the whole new file.
            QMap<QString, QByteArray> after = m_program.keptFiles();
            for (const QString &name : left)
                after.remove(name);
            for (auto it = after.cbegin(); it != after.cend(); ++it) {
                const QByteArray fresh = it.key() == List ? m_playlists[next]
                                                          : m_stable.value(it.key());
                const bool ok = it.value() == before.value(it.key()) || it.value() == fresh;
                ASSERT_TRUE(ok) << replay.toStdString() << ": " << it.key().toStdString()
                                << " holds " << it.value().size() << " bytes, neither the "
                                << before.value(it.key()).size() << " of before nor the "
                                << fresh.size() << " of the new file";
            }
            const bool replaced = after.value(List) == m_playlists[next];
            (replaced ? whole : old) += 1;
            std::printf("%s: %s%s%s\n", replay.toUtf8().constData(),
                        replaced ? "new list" : "old list",
                        writing ? ", killed while a save was open" : "",
                        left.isEmpty() ? "" : ", its temporary file left");
            current = replaced ? next : current;

            // The next start loads it: its closing writes the same bytes anew.
            const quint64 inode = inodeOf(m_program.path(List));
            ASSERT_TRUE(m_program.start());
            ASSERT_TRUE(m_program.closeNormally()) << replay.toStdString() << "\n"
                                                   << m_program.log().right(2000).constData();
            ASSERT_NE(inodeOf(m_program.path(List)), inode) << replay.toStdString();
            for (const QString &name : left)
                ASSERT_TRUE(QFile::remove(m_program.path(name)));
            ASSERT_EQ(m_program.keptFiles(), after) << replay.toStdString();
        }
        std::printf("%d rounds in %lld ms: %d left the old list, %d the new one, %d were "
                    "killed while a save was open, %d temporary files left behind\n", rounds,
                    msSince(wall), old, whole, duringWrite, leftBehind);
    }

private:
    RealProgram m_program;
    QList<QByteArray> m_playlists;
    QString m_tvp[2];
    QMap<QString, QByteArray> m_stable;
    QStringList m_entries;
    qint64 m_saveAtMs = 0;
    qint64 m_closingMs = 0;
};

constexpr int RoundsPerTest = 25;

} // namespace

// 200 rounds in all, in eight tests that ctest may run side by side.
TEST_F(KillRounds, DuringClosingSaves1) { run(Moment::ClosingSaves, 1, RoundsPerTest); }
TEST_F(KillRounds, DuringClosingSaves2) { run(Moment::ClosingSaves, 2, RoundsPerTest); }
TEST_F(KillRounds, DuringClosingSaves3) { run(Moment::ClosingSaves, 3, RoundsPerTest); }
TEST_F(KillRounds, DuringClosingSaves4) { run(Moment::ClosingSaves, 4, RoundsPerTest); }
TEST_F(KillRounds, DuringSaveOnChange1) { run(Moment::SaveOnChange, 5, RoundsPerTest); }
TEST_F(KillRounds, DuringSaveOnChange2) { run(Moment::SaveOnChange, 6, RoundsPerTest); }
TEST_F(KillRounds, DuringSaveOnChange3) { run(Moment::SaveOnChange, 7, RoundsPerTest); }
TEST_F(KillRounds, DuringSaveOnChange4) { run(Moment::SaveOnChange, 8, RoundsPerTest); }
