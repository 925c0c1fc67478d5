#include "hosted/httpdownloader.h"
#include "support/loopbackserver.h"
#include "support/files.h"
#include "support/rawserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

namespace {

// A certificate for 127.0.0.1, valid from 2000 to 2100, made for these tests.
const char kLoopbackKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgNjgEyrvtHFJUZ/cd
OS4vQ6Vy4IrMTmxoX46eemkLRq+hRANCAASgf31OKuyLXhzYf7fm8onpfZhhsZru
5emgbnVLToQYifBb/YAnnq1b6dDfipNiXkYjAt/cWF5tRL+i6Ne/R3st
-----END PRIVATE KEY-----)";
const char kLoopbackCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBXDCCAQKgAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w
LjEwIBcNMDAwMTAxMDAwMDAwWhgPMjEwMDAxMDEwMDAwMDBaMBQxEjAQBgNVBAMM
CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABKB/fU4q7IteHNh/
t+byiel9mGGxmu7l6aBudUtOhBiJ8Fv9gCeerVvp0N+Kk2JeRiMC39xYXm1Ev6Lo
179Hey2jQzBBMA8GA1UdEwEB/wQFMAMBAf8wDwYDVR0RBAgwBocEfwAAATAdBgNV
HQ4EFgQUKFAvcB2jVDFb+nVjRg6y0LBfAkwwCgYIKoZIzj0EAwIDSAAwRQIhALFN
bsyAEZ5aTeicnYsvWccdmf8vYLGTknFZhDK7iM+YAiAT2Vym3+/tifp1hZeIMRSO
p1uH13NM7zq02kKAXjzk6A==
-----END CERTIFICATE-----)";

std::string pattern(size_t size)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 251) & 0xff);
    return data;
}



// A downloader on a loopback site, recording every signal.
class DownloaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QObject::connect(&downloader, &Downloader::progress, [this](qint64 total, qint64 got) {
            steps.append({total, got});
        });
        QObject::connect(&downloader, &Downloader::doneFile,
                         [this](const QString &name, qint64 size) {
                             done.append({name, size});
                             busyInHandler = downloader.busy();
                         });
        QObject::connect(&downloader, &Downloader::error, [this](const QString &message) {
            errors.append(message);
            busyInHandler = downloader.busy();
        });
    }
    void TearDown() override { release = true; }

    QString path(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }
    bool ended() const { return !done.isEmpty() || !errors.isEmpty(); }
    // Runs one transfer to its end and lets late signals show up.
    void fetch(const QString &url, const QString &file)
    {
        downloader.start(url, file);
        EXPECT_FALSE(ended()); // never inside start()
        ASSERT_TRUE(waitUntil([this] { return ended(); }));
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(done.size() + errors.size(), 1);
        EXPECT_FALSE(downloader.busy());
        EXPECT_TRUE(busyInHandler);
    }

    QTemporaryDir folder;
    LoopbackServer site;
    HttpDownloader downloader;
    QList<QPair<qint64, qint64>> steps;
    QList<QPair<QString, qint64>> done;
    QStringList errors;
    bool busyInHandler = false;
    std::atomic<bool> release = false;
};

} // namespace

// The whole file arrives in small blocks, each reported with the announced
// total; an older, longer file of the same name is emptied first.
TEST_F(DownloaderTest, AFileWithALengthArrivesWhole)
{
    const std::string song = pattern(30000);
    site.server().Get("/song.mp3", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(song, "audio/mpeg");
    });
    site.start();
    const QString target = path("song.mp3");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(50000, 'o'));
    }
    fetch(site.url("/song.mp3"), target);
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done.first(), qMakePair(target, qint64(30000)));
    EXPECT_EQ(readFile(target), QByteArray::fromStdString(song));
    ASSERT_FALSE(steps.isEmpty());
    qint64 before = 0;
    for (const auto &step : steps) {
        EXPECT_EQ(step.first, 30000);
        EXPECT_GT(step.second, before);
        EXPECT_LE(step.second - before, HttpDownloader::kBlockSize);
        before = step.second;
    }
    EXPECT_EQ(before, 30000);
}

TEST_F(DownloaderTest, SendsItsHeadersAndFollowsRedirects)
{
    httplib::Headers seen;
    site.server().Get("/old", [](const httplib::Request &, httplib::Response &res) {
        res.set_redirect("/new.wma");
    });
    site.server().Get("/new.wma", [&](const httplib::Request &req, httplib::Response &res) {
        seen = req.headers;
        res.set_content("WMA", "audio/x-ms-wma");
    });
    site.start();
    fetch(site.url("/old"), path("a.wma"));
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(readFile(path("a.wma")), "WMA");
    const auto header = [&](const char *name) {
        const auto found = seen.find(name);
        return found == seen.end() ? std::string("<none>") : found->second;
    };
    EXPECT_EQ(header("Accept"), "*/*");
    EXPECT_EQ(header("User-Agent"), "UtilMind HTTPGet");
    EXPECT_EQ(header("Cache-Control"), "no-cache");
    EXPECT_EQ(header("Accept-Encoding"), "identity");
}

// Every other end is an error, delivered once; what arrived stays in the file,
// and a transfer that never got an answer leaves the target alone.
TEST_F(DownloaderTest, IncompleteOrFailedTransfersEndInError)
{
    site.server().Get("/missing", [](const httplib::Request &, httplib::Response &res) {
        res.status = 404;
        res.set_content("<html>not here</html>", "text/html");
    });
    site.start();
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/a.mp3").arg(closed.serverPort());
    closed.close();

    RawServer noLength("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\nabcdef");
    RawServer tooShort("HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n"
                       + QByteArray(5000, 'h'));

    const struct
    {
        QString url;
        QByteArray fileAfter;
    } cases[] = {
        {noLength.url(), "abcdef"},
        {tooShort.url(), QByteArray(5000, 'h')},
        {site.url("/missing"), "untouched"},
        {refused, "untouched"},
        {QStringLiteral("file:///etc/hostname"), "untouched"},
        {QStringLiteral("mms://127.0.0.1/a.wma"), "untouched"},
    };
    for (const auto &c : cases) {
        const QString target = path("target.mp3");
        {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("untouched");
        }
        done.clear();
        errors.clear();
        fetch(c.url, target);
        EXPECT_TRUE(done.isEmpty()) << qPrintable(c.url);
        ASSERT_EQ(errors.size(), 1) << qPrintable(c.url);
        EXPECT_FALSE(errors.first().isEmpty());
        EXPECT_EQ(readFile(target), c.fileAfter) << qPrintable(c.url);
    }
}

TEST_F(DownloaderTest, AnUncreatableTargetEndsInError)
{
    site.server().Get("/a.mp3", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("MP3", "audio/mpeg");
    });
    site.start();
    const QString targets[] = {path("no-such-folder/a.mp3"), folder.path(), QString()};
    for (const QString &target : targets) {
        errors.clear();
        fetch(site.url("/a.mp3"), target);
        EXPECT_TRUE(done.isEmpty());
        EXPECT_EQ(errors.size(), 1) << qPrintable(target);
    }
}

// A link or a second hard link already at the target name is replaced by the
// new file, never written through: the file elsewhere keeps its bytes.
TEST_F(DownloaderTest, NeverWritesThroughALinkAtTheTarget)
{
    site.server().Get("/a.mp3", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("MP3 BODY", "audio/mpeg");
    });
    site.start();
    QTemporaryDir outside;
    const QString victim = outside.filePath(QStringLiteral("victim"));
    for (const bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        {
            QFile file(victim);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("precious");
        }
        const QString target = path(symbolic ? "sym.mp3" : "hard.mp3");
        if (symbolic)
            ASSERT_TRUE(QFile::link(victim, target));
        else
            ASSERT_EQ(::link(QFile::encodeName(victim), QFile::encodeName(target)), 0);
        done.clear();
        fetch(site.url("/a.mp3"), target);
        ASSERT_EQ(done.size(), 1);
        EXPECT_EQ(readFile(victim), QByteArray("precious"));
        EXPECT_FALSE(QFileInfo(target).isSymLink());
        EXPECT_EQ(readFile(target), QByteArray("MP3 BODY"));
    }
    // Nothing but the targets is left in the folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList({QStringLiteral("hard.mp3"), QStringLiteral("sym.mp3")}));
}

// Abort ends the transfer inside the call, keeps the part written, and the
// downloader takes a new start right away.
TEST_F(DownloaderTest, AbortKeepsThePartialFile)
{
    const std::string first = pattern(20000);
    site.server().Get("/long.mp3", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(1000000, "audio/mpeg",
                                 [&](size_t offset, size_t, httplib::DataSink &sink) {
            if (offset == 0)
                return sink.write(first.data(), first.size());
            for (int i = 0; i < 250 && !release && sink.is_writable(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return false;
        });
    });
    site.server().Get("/a.mp3", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("MP3", "audio/mpeg");
    });
    site.start();
    const QString partial = path("long.mp3");
    downloader.start(site.url("/long.mp3"), partial);
    downloader.start(site.url("/a.mp3"), path("ignored.mp3")); // busy: ignored
    ASSERT_TRUE(waitUntil([&] { return !steps.isEmpty() && steps.last().second == 20000; }));
    EXPECT_EQ(steps.last().first, 1000000);
    downloader.abort();
    EXPECT_EQ(errors, QStringList{QStringLiteral("下载已中止")});
    EXPECT_TRUE(busyInHandler);
    EXPECT_FALSE(downloader.busy());
    EXPECT_EQ(readFile(partial), QByteArray::fromStdString(first));
    downloader.abort(); // nothing runs: no second error
    EXPECT_EQ(errors.size(), 1);

    errors.clear();
    fetch(site.url("/a.mp3"), path("a.mp3"));
    EXPECT_EQ(done.size(), 1);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(QFile::exists(path("ignored.mp3")));
    EXPECT_EQ(readFile(partial).size(), 20000);
}

// A start from inside the doneFile handler is ignored: the downloader is still
// busy there.
TEST_F(DownloaderTest, IgnoresAStartFromItsDoneHandler)
{
    int requests = 0;
    site.server().Get("/a.mp3", [&](const httplib::Request &, httplib::Response &res) {
        ++requests;
        res.set_content("MP3", "audio/mpeg");
    });
    site.start();
    QObject::connect(&downloader, &Downloader::doneFile, [&] {
        downloader.start(site.url("/a.mp3"), path("again.mp3"));
    });
    fetch(site.url("/a.mp3"), path("a.mp3"));
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(downloader.busy());
}

TEST_F(DownloaderTest, FetchesOverHttps)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS back end";
    const QSslCertificate certificate{QByteArray(kLoopbackCertificate)};
    QSslConfiguration serverSide = QSslConfiguration::defaultConfiguration();
    serverSide.setLocalCertificate(certificate);
    serverSide.setPrivateKey(QSslKey(QByteArray(kLoopbackKey), QSsl::Ec));
    QSslServer server;
    server.setSslConfiguration(serverSide);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QSslServer::pendingConnectionAvailable, [&server] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [socket] {
            if (!socket->peek(4096).contains("\r\n\r\n"))
                return;
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\n"
                          "hello");
            socket->disconnectFromHost();
        });
    });
    // The client trusts the loopback certificate for this test only.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    fetch(QStringLiteral("https://127.0.0.1:%1/s.mp3").arg(server.serverPort()), path("s.mp3"));
    QSslConfiguration::setDefaultConfiguration(saved);
    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(readFile(path("s.mp3")), "hello");
}

// Made to take a body without a length, the downloader completes it when the
// server closes cleanly (or sends the last chunk); a chunked body cut short
// still fails, and a short body with a length still fails.
TEST_F(DownloaderTest, CompletesABodyWithoutALengthWhenTold)
{
    downloader.setCompleteWithoutLength(true);
    RawServer closed("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\nabcdef");
    RawServer chunked("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "3\r\nabc\r\n3\r\ndef\r\n0\r\n\r\n");
    RawServer cutChunks("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                        "3\r\nabc\r\n9\r\ndef");
    RawServer tooShort("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcdef");
    const struct
    {
        QString url;
        bool complete;
    } cases[] = {
        {closed.url(), true},
        {chunked.url(), true},
        {cutChunks.url(), false},
        {tooShort.url(), false},
    };
    for (const auto &c : cases) {
        done.clear();
        errors.clear();
        steps.clear();
        fetch(c.url, path("a.mp3"));
        EXPECT_EQ(done.size(), c.complete ? 1 : 0) << qPrintable(c.url);
        EXPECT_EQ(errors.size(), c.complete ? 0 : 1) << qPrintable(c.url);
        if (c.complete) {
            EXPECT_EQ(readFile(path("a.mp3")), "abcdef");
            EXPECT_EQ(done.first().second, 6);
            ASSERT_FALSE(steps.isEmpty());
            EXPECT_EQ(steps.last(), qMakePair(qint64(0), qint64(6)));
        }
    }
}
