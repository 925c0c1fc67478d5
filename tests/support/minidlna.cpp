/*
 * Runs a real media server from a temporary folder and holds the caller until it is usable.
 * start() finds a free port, writes the configuration, launches the process and then waits twice:
 * for the log to report the end of the scan, and for a Search call to be answered without an
 * error. Both waits go through waitUntil(), which handles the Qt events that the process state and
 * the network replies depend on. makeTaggedTone() works apart from this and encodes audio files
 * for such a library.
 */
#include "support/minidlna.h"

#include "hosted/upnpmessages.h"
#include "support/loopbackserver.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTcpServer>

#include <gtest/gtest.h>

QString makeTaggedTone(const QString &dir, const QString &name, const QString &title,
                       const QString &artist)
{
    // The suffix is matched with its case, so "a.WMA" is encoded as MP3.
    const QString codec = name.endsWith(QLatin1String(".wma")) ? QStringLiteral("wmav2")
                                                               : QStringLiteral("libmp3lame");
    const QString path = QDir(dir).absoluteFilePath(name);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    // The sound comes from ffmpeg's own sine generator, so no input file is needed. The arguments
    // go without a shell, so spaces or quotes in a title stay inside one argument, and -y replaces
    // an earlier file of that name.
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-hide_banner",
                                            "-loglevel",
                                            "error",
                                            "-nostdin",
                                            "-y",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "sine=frequency=440:sample_rate=44100:duration=1.5",
                                            "-ac",
                                            "1",
                                            "-c:a",
                                            codec,
                                            "-b:a",
                                            "64k",
                                            "-metadata",
                                            "title=" + title,
                                            "-metadata",
                                            "artist=" + artist,
                                            path});
    // waitForFinished() is also false when ffmpeg could not be started, so that case ends here
    // too.
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg: " << ffmpeg.readAll().toStdString();
        return QString();
    }
    return path;
}

MiniDlna::~MiniDlna()
{
    // The server gets 5 seconds to end by itself before it is killed. Waiting after the kill makes
    // sure it is gone before m_dir removes the folder holding its database and log.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
}

QString MiniDlna::description() const
{
    return QStringLiteral("http://127.0.0.1:%1/rootDesc.xml").arg(m_port);
}

bool MiniDlna::start(const QString &mediaDir)
{
    // With folders given, findExecutable() looks only in them and not in PATH.
    const QString binary = QStandardPaths::findExecutable(
        QStringLiteral("minidlnad"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (binary.isEmpty()) {
        ADD_FAILURE() << "minidlnad is not installed (scripts/install-deps.sh --test)";
        return false;
    }
    // The port has to be known before the configuration is written, so a probe lets the system
    // choose one and then frees it for the server.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return false;
    m_port = probe.serverPort();
    probe.close();
    const QDir dir(m_dir.path());
    dir.mkpath(QStringLiteral("db"));
    QFile config(dir.filePath(QStringLiteral("minidlna.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    // The first arg() call fills %1 to %3 together, then the port takes %4 and the name %5. "A,"
    // limits the folder to audio. With inotify off, files added later are not noticed, so mediaDir
    // must be filled before start().
    config.write(QStringLiteral("media_dir=A,%1\ndb_dir=%2\nlog_dir=%3\nport=%4\n"
                                "network_interface=lo\nfriendly_name=%5\ninotify=no\n"
                                "notify_interval=900\n")
                     .arg(mediaDir, dir.filePath(QStringLiteral("db")), dir.path())
                     .arg(m_port)
                     .arg(QString::fromUtf8(Name))
                     .toUtf8());
    // Closing flushes the text to disk before the server reads it.
    config.close();
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // The server has to stay in the foreground, or m_process would lose track of it and could not
    // end it.
    m_process.start(binary, {QStringLiteral("-S"), QStringLiteral("-f"), config.fileName(),
                             QStringLiteral("-P"), dir.filePath(QStringLiteral("pid"))});
    if (!m_process.waitForStarted()) {
        ADD_FAILURE() << "minidlnad: " << m_process.errorString().toStdString();
        return false;
    }
    // The scan runs on after the server answers; its end is logged.
    const QString log = dir.filePath(QStringLiteral("minidlna.log"));
    // The log is opened afresh on each pass, as it may not exist at first and grows later. A
    // server that dies also ends the wait, which saves the 30 seconds, so the state is checked
    // again below.
    const bool scanned = waitUntil(
        [&] {
            QFile file(log);
            return m_process.state() != QProcess::Running
                || (file.open(QIODevice::ReadOnly) && file.readAll().contains("finished ("));
        },
        30000);
    if (!scanned || m_process.state() != QProcess::Running) {
        QFile file(log);
        file.open(QIODevice::ReadOnly);
        ADD_FAILURE() << "minidlnad did not scan: " << m_process.readAll().toStdString()
                      << file.readAll().toStdString();
        return false;
    }
    return waitForSearches();
}

// minidlna refuses searches for a moment after its scan (error 708).
bool MiniDlna::waitForSearches()
{
    // Declared outside the lambda so that one manager serves all attempts.
    QNetworkAccessManager manager;
    const bool searching = waitUntil(
        [&] {
            QNetworkRequest request(
                QUrl(QStringLiteral("http://127.0.0.1:%1/ctl/ContentDir").arg(m_port)));
            request.setHeader(QNetworkRequest::ContentTypeHeader, "text/xml");
            request.setRawHeader("SOAPACTION", Upnp::soapAction(QStringLiteral("Search")));
            const QByteArray call = Upnp::soapCall(
                QStringLiteral("Search"),
                {{QStringLiteral("ContainerID"), QStringLiteral("0")},
                 {QStringLiteral("SearchCriteria"), Upnp::searchCriteria(QStringLiteral("x"))},
                 {QStringLiteral("Filter"), QStringLiteral("*")},
                 {QStringLiteral("StartingIndex"), QStringLiteral("0")},
                 {QStringLiteral("RequestedCount"), QStringLiteral("1")},
                 {QStringLiteral("SortCriteria"), QString()}});
            QNetworkReply *reply = manager.post(request, call);
            // This inner wait has its own limit of 10 seconds, and the outer limit is looked at
            // only between attempts, so the whole can take longer than 20 seconds.
            waitUntil([reply] { return reply->isFinished(); });
            const QByteArray answer = reply->readAll();
            // Qt leaves a reply to its caller, so each attempt deletes its own, after the answer
            // has been read.
            delete reply;
            return Upnp::parseSoapAnswer(answer, QStringLiteral("Search")).ok();
        },
        20000);
    EXPECT_TRUE(searching) << "minidlnad refuses every search";
    return searching;
}
