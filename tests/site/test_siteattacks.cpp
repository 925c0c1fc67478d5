// The real tunvale-site under attack from the file system and from hostile
// peers on the loopback: one table of cases, each on a fresh copy of the demo
// library with a site of its own.

#include "siterun.h"

#include "core/text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the address for a song: "/media/", the first 12 hex digits of the SHA-1 of its
// library-relative path in UTF-8, then the suffix with its dot, so "album/x.wma" ends in ".wma".
// The path needs a dot, or the whole of it would be appended.
QByteArray mediaPath(const QString &relativePath)
{
    return "/media/"
        + QCryptographicHash::hash(relativePath.toUtf8(), QCryptographicHash::Sha1)
              .toHex()
              .left(12)
        + relativePath.mid(relativePath.lastIndexOf('.')).toLatin1();
}

QByteArray coverPath(const QString &relativePath)
{
    // "/media/" is 7 characters long, so this takes just the 12 hash digits and leaves the suffix
    // behind.
    return "/cover/" + mediaPath(relativePath).mid(7, 12);
}

QByteArray lyricSearch(const QString &word)
{
    // The word travels as percent-encoded GBK bytes, not UTF-8: 海边 becomes %BA%A3%B1%DF.
    return "/m?rn=10&tn=baidump3lyric&ct=150994944&word=" + Text::toGbk(word).toPercentEncoding()
        + "&lm=-1";
}

// A loopback connection of our own, or -1 when the site did not take it
// within 2 s.
int connectTo(int port)
{
    // Non-blocking, so that connect() returns at once and the poll() below sets the limit on the
    // wait.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int error = 0;
    socklen_t size = sizeof error;
    pollfd p{fd, POLLOUT, 0};
    // A socket turns writable when a connection fails as well as when it succeeds, so SO_ERROR
    // must also read 0 before it counts as connected.
    const bool connected =
        (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
         || (errno == EINPROGRESS && ::poll(&p, 1, 2000) == 1
             && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0));
    // Clearing the flags makes the socket blocking again. Otherwise sendAll would give up as soon
    // as the send buffer was full.
    if (!connected || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends bytes, which may stop short when the site closes early.
void sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the whole test program.
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent),
                                 MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}

// The number of whole replies at the start of bytes (heads with a
// Content-Length and that many bytes of body; a reply to HEAD has none).
int wholeReplies(const QByteArray &bytes)
{
    static const QRegularExpression length("\r\ncontent-length: *(\\d+)\r\n",
                                           QRegularExpression::CaseInsensitiveOption);
    int count = 0;
    qsizetype at = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf("\r\n\r\n", at);
        if (end < 0)
            return count;
        // The slice takes in the CRLF that ends the last header, because the pattern wants a CRLF
        // on both sides of Content-Length.
        const auto m = length.match(QString::fromLatin1(bytes.mid(at, end + 2 - at)));
        // With the blank line found at 60 and a Content-Length of 5, the next reply starts at 60 +
        // 4 + 5 = 69; with 68 bytes in hand this one is not yet whole. No Content-Length counts as
        // an empty body.
        const qsizetype next = end + 4 + (m.hasMatch() ? m.captured(1).toLongLong() : 0);
        if (next > bytes.size())
            return count;
        ++count;
        at = next;
    }
}

// Reads from fd until `replies` whole replies came, the site closed, or
// timeoutMs passed.
QByteArray readReplies(int fd, int replies, int timeoutMs)
{
    QByteArray in;
    QElapsedTimer timer;
    timer.start();
    while (wholeReplies(in) < replies && timer.elapsed() < timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        // Time can run out between the loop's check and this line. At least 1 ms is asked for,
        // since a negative timeout would make poll() wait without end.
        if (::poll(&p, 1, int(qMax<qint64>(1, timeoutMs - timer.elapsed()))) <= 0)
            break;
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        in.append(buffer, n);
    }
    return in;
}

// True when the site closed fd within timeoutMs (whatever it sent before).
bool closedBySite(int fd, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(timeoutMs - timer.elapsed())) <= 0)
            return false;
        char buffer[65536];
        // 0 is an orderly close and a negative result a reset; both count as closed. Bytes that
        // arrive first are thrown away.
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
            return true;
    }
    return false;
}

// One request on a connection of its own; the reply's bytes.
QByteArray fetch(int port, const QByteArray &target, int timeoutMs = 5000)
{
    const int fd = connectTo(port);
    // An empty reply contains no secret either, so the cases that look for kSecret also check the
    // status line.
    if (fd < 0)
        return {};
    sendAll(fd, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    const QByteArray reply = readReplies(fd, 1, timeoutMs);
    ::close(fd);
    return reply;
}

// Reads the resident size from /proc, in kB. Gives -1 when the status file can't be opened and 0
// when it has no VmRSS line.
qint64 residentKilobytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression rss("VmRSS:\\s*(\\d+) kB");
    return rss.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What one case works on: a copy of the demo library, a folder outside it
// holding text that must never be served, and (once started) the site.
struct Attack
{
    QString lib;
    QString outside;
    // Started by the test body after Case::before has run, so only Case::run may ask it for a port
    // or a pid.
    SiteRun site;

    QString in(const char *name) const { return lib + QLatin1Char('/') + QLatin1String(name); }
    QString out(const char *name) const
    {
        return outside + QLatin1Char('/') + QLatin1String(name);
    }
};

// One row of the table. Both functions return void, which lets them use ASSERT_ macros; a failed
// one leaves just that function, and the caller has to notice.
struct Case
{
    // Also turned into the test's name, so two rows must still differ once their punctuation and
    // spaces have become underscores.
    const char *name;
    // May be nullptr when the plain copy of the library will do.
    std::function<void(Attack &)> before; // the library as the site finds it at start
    std::function<void(Attack &)> run;    // what is done to the running site, and checked
};

// The marker put in files outside the library; finding it in a reply means that the site followed
// a link out.
const QByteArray kSecret = "SECRET-OUTSIDE-THE-LIBRARY";

const Case kCases[] = {
    {"a lyric file linked out of the library is not read",
     [](Attack &a) {
         ASSERT_TRUE(writeFile(a.out("secret.lrc"), "[00:01.00]" + kSecret + "\n"));
         ASSERT_TRUE(QFile::link(a.out("secret.lrc"), a.in("02-haibian.lrc")));
     },
     [](Attack &a) {
         const QByteArray reply = fetch(a.site.port(), lyricSearch(QStringLiteral("海边")));
         EXPECT_TRUE(reply.startsWith("HTTP/1.1 200"));
         EXPECT_FALSE(reply.contains(kSecret));
     }},
    {"a lyric file linked inside the library is read",
     [](Attack &a) {
         ASSERT_TRUE(QDir(a.lib).mkdir("words"));
         ASSERT_TRUE(writeFile(a.in("words/rock.txt"), "INSIDE-LYRIC-LINE\n"));
         // The target is relative, so it resolves from the link's own folder, the library. This is
         // the counterpart of the case above: refusing every link would fail here.
         ASSERT_TRUE(QFile::link("words/rock.txt", a.in("04-rock-and-roll.txt")));
     },
     [](Attack &a) {
         EXPECT_TRUE(fetch(a.site.port(), lyricSearch("rock")).contains("INSIDE-LYRIC-LINE"));
     }},
    {"charts.txt linked out of the library is not read",
     [](Attack &a) {
         ASSERT_TRUE(writeFile(a.out("charts.txt"), "[topsongs]\n" + kSecret + "\n"));
         // A link can't be made over an existing name, so the copied file has to go first.
         ASSERT_TRUE(QFile::remove(a.in("charts.txt")));
         ASSERT_TRUE(QFile::link(a.out("charts.txt"), a.in("charts.txt")));
     },
     [](Attack &a) {
         const QByteArray reply = fetch(a.site.port(), "/topsongs.php");
         EXPECT_TRUE(reply.startsWith("HTTP/1.1 200"));
         EXPECT_FALSE(reply.contains(kSecret));
     }},
    {"charts.txt linked inside the library is read",
     [](Attack &a) {
         ASSERT_TRUE(QDir(a.lib).mkdir("lists"));
         ASSERT_TRUE(QFile::rename(a.in("charts.txt"), a.in("lists/charts.txt")));
         QFile f(a.in("lists/charts.txt"));
         ASSERT_TRUE(f.open(QIODevice::Append));
         // The leading newline puts the section header on a line of its own even if the copied
         // file doesn't end with one.
         f.write("\n[topsongs]\nINSIDE-CHART-ENTRY\n");
         f.close();
         ASSERT_TRUE(QFile::link("lists/charts.txt", a.in("charts.txt")));
     },
     [](Attack &a) {
         EXPECT_TRUE(fetch(a.site.port(), "/topsongs.php").contains("INSIDE-CHART-ENTRY"));
     }},
    {"a song linked out of the library is not indexed",
     [](Attack &a) {
         // A real song is copied, so that its place outside the library is what should keep it out
         // of the index, not its content.
         ASSERT_TRUE(QFile::copy(a.in("02-haibian.mp3"), a.out("song.mp3")));
         ASSERT_TRUE(QFile::link(a.out("song.mp3"), a.in("07-out.mp3")));
     },
     [](Attack &a) {
         EXPECT_TRUE(fetch(a.site.port(), mediaPath("07-out.mp3")).startsWith("HTTP/1.1 404"));
     }},
    {"a song swapped for a link out after the scan is not served",
     nullptr,
     [](Attack &a) {
         ASSERT_TRUE(writeFile(a.out("secret.mp3"), kSecret));
         ASSERT_TRUE(QFile::remove(a.in("01-chenguang.mp3")));
         ASSERT_TRUE(QFile::link(a.out("secret.mp3"), a.in("01-chenguang.mp3")));
         // The address depends on the path alone, so it is the one the song had before the swap.
         // The site has to judge the file when it is asked for, not just at the scan.
         const QByteArray reply = fetch(a.site.port(), mediaPath("01-chenguang.mp3"));
         EXPECT_TRUE(reply.startsWith("HTTP/1.1 404")) << reply.left(40).constData();
         EXPECT_FALSE(reply.contains(kSecret));
     }},
    {"a song's folder swapped for a link out after the scan is not served",
     [](Attack &a) {
         ASSERT_TRUE(QDir(a.lib).mkdir("album"));
         ASSERT_TRUE(QFile::copy(a.in("06-quiet-harbor.wma"), a.in("album/x.wma")));
     },
     [](Attack &a) {
         ASSERT_TRUE(QDir(a.outside).mkdir("album"));
         ASSERT_TRUE(writeFile(a.out("album/x.wma"), kSecret));
         ASSERT_TRUE(QFile::rename(a.in("album"), a.in("album-old")));
         // Here x.wma itself is a regular file and its parent folder is the link, so a check of
         // the last path element alone would miss it.
         ASSERT_TRUE(QFile::link(a.out("album"), a.in("album")));
         const QByteArray reply = fetch(a.site.port(), mediaPath("album/x.wma"));
         EXPECT_TRUE(reply.startsWith("HTTP/1.1 404")) << reply.left(40).constData();
         EXPECT_FALSE(reply.contains(kSecret));
     }},
    {"a song swapped for a link inside the library is served as that file",
     nullptr,
     [](Attack &a) {
         ASSERT_TRUE(QFile::remove(a.in("01-chenguang.mp3")));
         ASSERT_TRUE(QFile::link("02-haibian.mp3", a.in("01-chenguang.mp3")));
         const QByteArray reply = fetch(a.site.port(), mediaPath("01-chenguang.mp3"));
         EXPECT_TRUE(reply.startsWith("HTTP/1.1 200"));
         // The body comes last in the reply, so its end must match the linked file byte for byte.
         EXPECT_TRUE(reply.endsWith(readFile(a.in("02-haibian.mp3"))));
     }},
    {"a cover picture linked out of the library is not served",
     [](Attack &a) {
         // The JPEG start bytes make the file look like a picture, so that its content is no
         // reason to refuse it.
         ASSERT_TRUE(writeFile(a.out("secret.jpg"), "\xFF\xD8\xFF\xE0" + kSecret));
         ASSERT_TRUE(QFile::link(a.out("secret.jpg"), a.in("cover.jpg")));
     },
     [](Attack &a) {
         const QByteArray reply = fetch(a.site.port(), coverPath("02-haibian.mp3"));
         EXPECT_TRUE(reply.startsWith("HTTP/1.1 404")) << reply.left(40).constData();
         EXPECT_FALSE(reply.contains(kSecret));
     }},
    {"a song swapped for a FIFO is refused at once and SIGTERM still ends the site",
     nullptr,
     [](Attack &a) {
         ASSERT_TRUE(QFile::remove(a.in("01-chenguang.mp3")));
         // Opening a FIFO for reading normally blocks until a writer comes, and none does here. A
         // site that opened it that way would hang, which the 3 s limits on the reply and on the
         // stop would show.
         ASSERT_EQ(::mkfifo(QFile::encodeName(a.in("01-chenguang.mp3")).constData(), 0600), 0);
         const QByteArray reply = fetch(a.site.port(), mediaPath("01-chenguang.mp3"), 3000);
         EXPECT_TRUE(reply.startsWith("HTTP/1.1 404")) << reply.left(40).constData();
         const qint64 ended = a.site.stop();
         EXPECT_GE(ended, 0);
         EXPECT_LT(ended, 3000);
     }},
    {"slow heads from many connections never keep a request waiting",
     nullptr,
     [](Attack &a) {
         // 600 peers trickle their heads, a byte from each every 300 ms.
         std::vector<int> slow;
         // Guards slow: push_back may move the elements while the trickle thread is walking over
         // them.
         std::mutex mutex;
         std::atomic<bool> done{false};
         std::thread trickle([&] {
             while (!done) {
                 {
                     std::lock_guard<std::mutex> lock(mutex);
                     for (int fd : slow)
                         ::send(fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                 }
                 QThread::msleep(300);
             }
         });
         for (int i = 0; i < 600; ++i) {
             const int fd = connectTo(a.site.port());
             // EXPECT rather than ASSERT: returning from here with the thread still joinable would
             // end the program in std::terminate.
             EXPECT_GE(fd, 0) << "connection " << i << " was not taken";
             if (fd < 0)
                 break;
             sendAll(fd, "GET / HTTP/1.1\r\nX-Slow: ");
             std::lock_guard<std::mutex> lock(mutex);
             slow.push_back(fd);
         }
         for (int round = 0; round < 3; ++round) {
             QThread::msleep(300);
             EXPECT_TRUE(fetch(a.site.port(), "/guestbook", 2000).startsWith("HTTP/1.1 200"));
         }
         // Must be set before join(), or the thread would loop for ever. After the join, slow is
         // read without the lock.
         done = true;
         trickle.join();
         // A head not complete 10 s after its first byte loses its connection.
         if (!slow.empty()) {
             // The first connection is the oldest. 12 s covers the full 10 s limit with 2 s to
             // spare.
             EXPECT_TRUE(closedBySite(slow.front(), 12000));
         }
         for (int fd : slow)
             ::close(fd);
     }},
    {"a huge GET body is refused with 413 and never kept",
     nullptr,
     [](Attack &a) {
         const qint64 before = residentKilobytes(a.site.pid());
         const int fd = connectTo(a.site.port());
         ASSERT_GE(fd, 0);
         // Declares 500,000,000 bytes, though at most 4 MiB follow; the refusal has to come from
         // the declared length, without waiting for the body.
         sendAll(fd, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 500000000\r\n\r\n");
         const QByteArray chunk(64 * 1024, 'x');
         for (int i = 0; i < 64; ++i) // 4 MiB, as far as the site takes them
             ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
         const QByteArray reply = readReplies(fd, 1, 5000);
         ::close(fd);
         EXPECT_TRUE(reply.startsWith("HTTP/1.1 413")) << reply.left(40).constData();
         EXPECT_LT(residentKilobytes(a.site.pid()) - before, 8 * 1024);
     }},
    {"a small GET body is dropped and the next request on the connection answered",
     nullptr,
     [](Attack &a) {
         const int fd = connectTo(a.site.port());
         ASSERT_GE(fd, 0);
         // The five bytes of "hello" run straight into the second request. Were they not dropped,
         // its method would read as "helloGET".
         sendAll(fd, "GET /guestbook HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\n"
                     "helloGET /guestbook HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
         const QByteArray replies = readReplies(fd, 2, 5000);
         ::close(fd);
         EXPECT_EQ(wholeReplies(replies), 2);
         EXPECT_EQ(replies.count("HTTP/1.1 200 OK\r\n"), 2);
     }},
    {"too many headers or one huge header is 431",
     nullptr,
     [](Attack &a) {
         QByteArray many;
         // 200 short headers come to 4,090 bytes in all, so it is their number that is tested
         // here; the single 40 KiB header below tests size.
         for (int i = 0; i < 200; ++i)
             many += "X-Header-" + QByteArray::number(i) + ": value\r\n";
         const QByteArray huge = "X-Huge: " + QByteArray(40 * 1024, 'h') + "\r\n";
         for (const QByteArray &headers : {many, huge}) {
             const int fd = connectTo(a.site.port());
             ASSERT_GE(fd, 0);
             sendAll(fd, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
             const QByteArray reply = readReplies(fd, 1, 5000);
             ::close(fd);
             EXPECT_TRUE(reply.startsWith("HTTP/1.1 431")) << reply.left(40).constData();
         }
     }},
    {"two requests pipelined in one packet are both answered in order",
     nullptr,
     [](Attack &a) {
         const int fd = connectTo(a.site.port());
         ASSERT_GE(fd, 0);
         // The two targets have different outcomes, so the order of the replies can be told from
         // their status lines.
         sendAll(fd, "GET /guestbook HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                     "GET /no/such/page HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
         const QByteArray replies = readReplies(fd, 2, 5000);
         ::close(fd);
         EXPECT_EQ(wholeReplies(replies), 2);
         EXPECT_TRUE(replies.startsWith("HTTP/1.1 200"));
         EXPECT_GT(replies.indexOf("HTTP/1.1 404 Not Found\r\n"), 0);
     }},
};

} // namespace

// The parameter is an index into kCases. The demo library is prepared once for the suite, and each
// test then works on its own copy.
class SiteAttackTest : public ::testing::TestWithParam<size_t>
{
protected:
    static void SetUpTestSuite()
    {
        // The demo library the other site tests use (made once, under a lock).
        s_demo = QDir::cleanPath(QStringLiteral(TUNVALE_PROGRAM_DIR "/../site-test-library"));
        QLockFile lock(s_demo + QStringLiteral(".lock"));
        // 0 stops the lock from going stale by age, so a slow script in another test program
        // doesn't lose it halfway.
        lock.setStaleLockTime(0);
        // On a timeout s_ready stays false, and each test then fails at its first check.
        if (!lock.tryLock(120000))
            return;
        QProcess script;
        script.start(QStringLiteral("bash"),
                     {QStringLiteral(TUNVALE_SOURCE_DIR "/scripts/make-demo-library.sh"), s_demo});
        script.waitForFinished(120000);
        s_ready = script.exitCode() == 0;
    }

    static QString s_demo;
    static bool s_ready;
};

QString SiteAttackTest::s_demo;
bool SiteAttackTest::s_ready = false;

TEST_P(SiteAttackTest, Holds)
{
    ASSERT_TRUE(s_ready);
    const Case &c = kCases[GetParam()];
    SCOPED_TRACE(c.name);
    // Declared before the Attack, so it is destroyed after it: the site object goes first, then
    // the folder it was serving.
    QTemporaryDir dir;
    Attack a;
    a.lib = dir.path() + QStringLiteral("/lib");
    a.outside = dir.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(a.outside));
    // lib must not exist yet, or cp would put the copy in a folder inside it. That is why only
    // outside is created beforehand.
    ASSERT_EQ(QProcess::execute("cp", {"-a", s_demo, a.lib}), 0);
    if (c.before)
        c.before(a);
    // A failed ASSERT in before has merely left that function; this keeps the site from starting
    // on a half-prepared library.
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(a.site.start(a.lib)) << a.site.log().toStdString();
    c.run(a);
}

INSTANTIATE_TEST_SUITE_P(Cases, SiteAttackTest,
                         ::testing::Range(size_t(0), std::size(kCases)),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             QString name = QString::fromLatin1(kCases[info.param].name);
                             // Test names may hold only letters, digits and underscores. Each run
                             // of other characters becomes one underscore, so "charts.txt linked"
                             // turns into "charts_txt_linked".
                             name.replace(QRegularExpression("[^A-Za-z0-9]+"), "_");
                             return name.toStdString();
                         });
