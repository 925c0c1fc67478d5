/*
 * Sets up and runs a supysonic server for a test by way of its command-line tools. start() writes
 * the songs and the configuration first, then has run() add the user and the folder and scan it,
 * and launches the server last, on a database that is already filled. The tools and the server
 * work in the temporary folder, where supysonic.conf lies. A failing step leaves its reason in
 * failure and ends the start.
 */
#include "support/supysonic.h"

#include "support/files.h"
#include "support/loopbackserver.h"
#include "support/testmedia.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>

Supysonic::~Supysonic()
{
    // Also the way out when start() failed before it launched the server.
    if (server.state() == QProcess::NotRunning)
        return;
    server.terminate();
    if (!server.waitForFinished(5000)) {
        // After five seconds without an orderly end the process is killed; the wait lets it be
        // gone before folder deletes the files it uses.
        server.kill();
        server.waitForFinished();
    }
}

bool Supysonic::run(const QStringList &arguments)
{
    QProcess tool;
    tool.setWorkingDirectory(folder.path());
    tool.start(QStringLiteral("supysonic-cli"), arguments);
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0) {
        failure = arguments.join(' ') + ": " + QString::fromUtf8(tool.readAllStandardError());
        return false;
    }
    return true;
}

bool Supysonic::start(const QStringList &songs, const QByteArray &coverJpeg)
{
    const QString dir = folder.path();
    const QString music = dir + QStringLiteral("/music");
    QDir().mkpath(music);
    for (const QString &song : songs) {
        if (makeTestTone(music, song, 4).isEmpty()) {
            failure = QStringLiteral("no test tone ") + song;
            return false;
        }
    }
    // Written before the scan below, so that the scan finds it beside the songs.
    if (!coverJpeg.isEmpty())
        writeFile(music + QStringLiteral("/cover.jpg"), coverJpeg);
    writeFile(dir + QStringLiteral("/supysonic.conf"),
              QStringLiteral("[base]\ndatabase_uri = sqlite:///%1/db.sqlite\n"
                             "[webapp]\ncache_dir = %1/cache\nmount_webui = off\n"
                             "[daemon]\nsocket = %1/daemon.sock\nrun_watcher = no\n")
                  .arg(dir)
                  .toUtf8());
    if (!run({"user", "add", "alice", "-p", QString::fromLatin1(Password)}) || !run({"folder", "add", "lib", music})
        || !run({"folder", "scan", "-f", "lib"}))
        return false;
    // Listening without a port number makes the system pick a free one; the probe gives it up
    // again so that the server can bind it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const int port = probe.serverPort();
    probe.close();
    base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    server.setWorkingDirectory(dir);
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral("supysonic-server"),
                 {"-S", "waitress", "-h", "127.0.0.1", "-p", QString::number(port)});
    // Serving once a connection is taken.
    const bool serving = waitUntil(
        [&] {
            // Each try uses a new socket and takes at most 200 ms, until one connects or 30
            // seconds are over.
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, quint16(port));
            return socket.waitForConnected(200);
        },
        30000);
    if (!serving)
        failure = QStringLiteral("supysonic-server does not answer");
    return serving;
}
