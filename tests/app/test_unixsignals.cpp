#include "app/unixsignals.h"

#include "support/loopbackserver.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

// Each signal, sent to the test process itself, arrives as received() on the
// user-interface thread; one sent from another thread too.
TEST(UnixSignals, SignalsArriveOnTheUserInterfaceThread)
{
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        for (const bool fromWorker : {false, true}) {
            UnixSignals handler;
            QList<int> got;
            bool onUiThread = false;
            QObject::connect(&handler, &UnixSignals::received, [&](int n) {
                got << n;
                onUiThread = QThread::currentThread() == qApp->thread();
            });
            if (fromWorker)
                std::thread([number] { ::raise(number); }).join();
            else
                ::kill(::getpid(), number);
            EXPECT_TRUE(waitUntil([&] { return !got.isEmpty(); }, 5000)) << number;
            EXPECT_EQ(got, QList<int>{number});
            EXPECT_TRUE(onUiThread);
        }
    }
}

TEST(UnixSignals, OneInstanceAndHandlersPutBack)
{
    struct sigaction before = {};
    before.sa_handler = SIG_IGN;
    struct sigaction saved = {};
    ASSERT_EQ(::sigaction(SIGHUP, &before, &saved), 0);
    {
        UnixSignals handler;
        EXPECT_THROW(UnixSignals second, std::logic_error);
        struct sigaction during = {};
        ::sigaction(SIGHUP, nullptr, &during);
        EXPECT_NE(during.sa_handler, SIG_IGN);
    }
    struct sigaction after = {};
    ::sigaction(SIGHUP, &saved, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    UnixSignals again; // the first one's end frees the place
}

// Once the program has decided how it ends, a late signal during the rest of
// its teardown changes nothing: the status stays the program's own.
TEST(UnixSignals, AfterIgnoreAtEndALateSignalDoesNotKill)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        {
            UnixSignals watcher;
            watcher.ignoreAtEnd();
        }
        ::raise(SIGTERM);
        ::raise(SIGINT);
        ::raise(SIGHUP);
        ::_exit(7);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 7);
}
