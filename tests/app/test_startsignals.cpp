// The real program under the offscreen platform, stopped by SIGTERM before its
// event loop runs.
#include "core/text.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

constexpr int ListRows = 200000;

class StartSignals : public ::testing::Test
{
protected:
    // Sets the program to run on the test's own session bus (bus-test.sh makes
    // one) with its trace on, and writes other.tvp for a second start to hand
    // over; false when there is no such bus.
    bool onOwnBus()
    {
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        if (qgetenv("TUNVALE_OWN_BUS") != "1" || bus.isEmpty())
            return false;
        QProcessEnvironment env = process.processEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(bus));
        env.insert("TUNVALE_TRACE", "1");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        writeFile(dir + "other.tvp", "5,2\r\n1,0,other\r\n1,1,more\r\n");
        return true;
    }

    // Whether the running program took other.tvp: its saves write it into the
    // kept list (waits up to 10 s).
    bool otherListTaken() const
    {
        for (int i = 0; i < 100; ++i) {
            QThread::msleep(100);
            if (readFile(dir + "list_history.txt").contains("1,1,more\r\n"))
                return true;
        }
        return false;
    }

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        dir = folder.path() + QLatin1Char('/');
        ASSERT_TRUE(QFile::copy(QStringLiteral(TUNVALE_PROGRAM_DIR "/tunvale"), dir + "tunvale"));
        QDir().mkpath(dir + "skin");
        QFile::copy(QStringLiteral(TUNVALE_PROGRAM_DIR "/skin/default.skn"),
                    dir + "skin/default.skn");
        // No site answers there: whatever the playlist asks for fails at once.
        writeFile(dir + "tvl.ini",
                  Text::toGbk(QStringLiteral("[站点]\r\n搜索站点=127.0.0.1:1\r\n")));
        QDir().mkpath(dir + "home");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TUNVALE_MPV_OPTIONS", "ao=null");
        env.insert("HOME", dir + "home");
        env.insert("XDG_CONFIG_HOME", dir + "home");
        env.insert("XDG_DATA_HOME", dir + "home");
        // The run's own user, as far as one Tunvale per user goes.
        QDir().mkpath(dir + "runtime");
        QFile::setPermissions(dir + "runtime", QFile::ReadOwner | QFile::WriteOwner
                                                   | QFile::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", dir + "runtime");
        env.insert("XDG_STATE_HOME", dir + "home/state");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir + "no-bus");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Waits until the program catches SIGTERM (its handler is installed),
    // then sends it.
    bool terminateOnceCaught() { return terminateOnceCaught(process); }
    static bool terminateOnceCaught(QProcess &program)
    {
        return waitUntilCaught(program) && ::kill(pid_t(program.processId()), SIGTERM) == 0;
    }
    static bool waitUntilCaught(QProcess &program)
    {
        const QString status = QStringLiteral("/proc/%1/status").arg(program.processId());
        for (int i = 0; i < 20000; ++i) {
            for (const QByteArray &line : readFile(status).split('\n')) {
                if (line.startsWith("SigCgt:")
                    && (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1) {
                    return true;
                }
            }
            QThread::usleep(500);
        }
        return false;
    }

    QTemporaryDir folder;
    QString dir;
    QProcess process;
};

} // namespace

// A SIGTERM while the command-line playlist loads ends Tunvale once it is
// loaded: the closing saves keep the whole list, never half of it.
TEST_F(StartSignals, DuringTheCommandLineLoadTheWholeListIsKept)
{
    QByteArray list = "5," + QByteArray::number(ListRows) + "\r\ncw 0,21\r\n";
    for (int r = 0; r < ListRows; ++r)
        list += "1," + QByteArray::number(r) + ",song " + QByteArray::number(r) + "\r\n";
    writeFile(dir + "big.tvp", list);

    process.start(dir + "tunvale", {dir + "big.tvp"});
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(terminateOnceCaught());
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    const QByteArray kept = readFile(dir + "list_history.txt");
    EXPECT_TRUE(kept.startsWith("5," + QByteArray::number(ListRows) + "\r\n"))
        << kept.left(40).toStdString();
    EXPECT_TRUE(kept.contains("1," + QByteArray::number(ListRows - 1) + ",song "
                              + QByteArray::number(ListRows - 1) + "\r\n"));
}

// A playlist that cannot be opened shows its message; a SIGTERM then ends
// Tunvale at once, without the closing saves.
TEST_F(StartSignals, DuringTheCannotOpenMessageTunvaleEndsAtOnceWithoutSaving)
{
    writeFile(dir + "list_history.txt", "5,1\r\n1,0,kept\r\n");
    process.start(dir + "tunvale", {dir + "missing.tvp"});
    ASSERT_TRUE(process.waitForStarted());
    // The message is up once the program idles in its nested loop.
    QThread::msleep(1500);
    ASSERT_EQ(process.state(), QProcess::Running);
    ASSERT_TRUE(terminateOnceCaught());
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_EQ(readFile(dir + "list_history.txt"), "5,1\r\n1,0,kept\r\n");
    EXPECT_FALSE(QFile::exists(dir + "Song_history.txt"));
}

// Without a display Tunvale says on standard error that it needs one and
// exits with 1, instead of aborting.
TEST_F(StartSignals, WithoutADisplayItSaysSoAndExitsWithOne)
{
    QProcessEnvironment env = process.processEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(dir + "tunvale");
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("needs a graphical display"));
}

// Under a file size limit a save fails and is said like a full disk; the
// limit's signal does not end Tunvale.
TEST_F(StartSignals, UnderAFileSizeLimitASaveFailsAndIsSaid)
{
    QProcessEnvironment env = process.processEnvironment();
    env.insert("TUNVALE_TRACE", "1");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setChildProcessModifier([] {
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    process.start(dir + "tunvale");
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(terminateOnceCaught());
    QByteArray output;
    const QByteArray closing = QStringLiteral("以下内容未能保存").toUtf8();
    for (int i = 0; i < 300 && !output.contains(closing); ++i) {
        process.waitForReadyRead(100);
        output += process.readAll();
        ASSERT_NE(process.state(), QProcess::NotRunning) << output.toStdString();
    }
    const QByteArray message = output.mid(output.indexOf(closing));
    EXPECT_TRUE(message.contains("File too large")) << output.toStdString();
}

// One Tunvale per user: without a bus a second start says that another runs
// and ends, leaving the running one and its kept list alone.
TEST_F(StartSignals, WithoutABusASecondStartSaysAnotherRuns)
{
    writeFile(dir + "list_history.txt", "5,1\r\n1,0,kept\r\n");
    writeFile(dir + "other.tvp", "5,1\r\n1,0,other\r\n");
    process.start(dir + "tunvale");
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(waitUntilCaught(process));

    QProcess second;
    second.setProcessEnvironment(process.processEnvironment());
    second.setWorkingDirectory(dir);
    second.start(dir + "tunvale", {dir + "other.tvp"});
    ASSERT_TRUE(second.waitForStarted());
    QByteArray said;
    for (int i = 0; i < 300 && !said.contains("another Tunvale is running"); ++i) {
        second.waitForReadyRead(100);
        said += second.readAllStandardError();
    }
    EXPECT_TRUE(said.contains("another Tunvale is running")) << said.toStdString();
    ASSERT_TRUE(terminateOnceCaught(second));
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);

    EXPECT_EQ(process.state(), QProcess::Running);
    ASSERT_TRUE(terminateOnceCaught());
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(readFile(dir + "list_history.txt").contains("1,0,kept\r\n"));
}

// On a session bus a second start hands its playlist to the running one, which
// opens it as a command-line playlist, and ends at once. Run by bus-test.sh.
TEST_F(StartSignals, OnABusASecondStartHandsOverItsPlaylist)
{
    if (!onOwnBus())
        GTEST_SKIP() << "needs a session bus of its own (see bus-test.sh)";
    const QProcessEnvironment env = process.processEnvironment();
    process.start(dir + "tunvale");
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(waitUntilCaught(process));

    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(dir);
    second.start(dir + "tunvale", {"other.tvp"});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    EXPECT_TRUE(otherListTaken());
    EXPECT_EQ(process.state(), QProcess::Running);
    ASSERT_TRUE(terminateOnceCaught());
    ASSERT_TRUE(process.waitForFinished(30000));
}

// The running one offers itself on the bus only once its window shows: a
// second start at the same moment waits for the offer and hands over. Run by
// bus-test.sh.
TEST_F(StartSignals, OnABusASecondStartAtOnceStillHandsOver)
{
    if (!onOwnBus())
        GTEST_SKIP() << "needs a session bus of its own (see bus-test.sh)";
    const QProcessEnvironment env = process.processEnvironment();
    process.start(dir + "tunvale");
    ASSERT_TRUE(process.waitForStarted());
    // As soon as the first holds its lock, long before its window shows.
    for (int i = 0; i < 5000 && !QFileInfo::exists(dir + "runtime/tunvale.lock"); ++i)
        QThread::msleep(2);

    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(dir);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(dir + "tunvale", {"other.tvp"});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().constData();

    EXPECT_TRUE(otherListTaken());
    EXPECT_EQ(process.state(), QProcess::Running);
    ASSERT_TRUE(terminateOnceCaught());
    ASSERT_TRUE(process.waitForFinished(30000));
}
