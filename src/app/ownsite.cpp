/*
 * Settles who serves one address by a chain of socket and process signals, with m_state as the one
 * record of progress. A probe sends a plain HTTP request: a recognised page ends in Shared, any
 * other outcome but a refused connection ends in Foreign, and a refusal leads on to starting the
 * child. The child's standard error then drives the state, line by line, until it reports that it
 * listens. Handlers compare their socket or process with m_probe or m_child, so signals of a
 * replaced one change nothing.
 */
#include "app/ownsite.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// The answer of a Tunvale site to "GET /": its index page is titled so.
bool isTunvaleSite(const QByteArray &answer)
{
    // The 7 skips "<title>" itself: with the tag at byte 200, bytes 207 to 213 must read
    // "Tunvale". A half-received title gives a shorter piece and so false, which lets the caller
    // ask again after each read.
    const qsizetype title = answer.indexOf("<title>");
    return answer.startsWith("HTTP/1.") && title >= 0
           && answer.mid(title + 7, 7) == QByteArrayLiteral("Tunvale");
}

// Bounds what an endless answer from another server can make the probe collect.
constexpr qsizetype MaxProbeAnswer = 64 * 1024;

} // namespace

OwnSite::OwnSite(QString program, QString host, quint16 port, QObject *parent)
    : QObject(parent), m_program(std::move(program)), m_host(std::move(host)), m_port(port)
{
    m_quiet = new QTimer(this);
    m_quiet->setSingleShot(true);
    m_quiet->setInterval(StartQuietMs);
    connect(m_quiet, &QTimer::timeout, this, [this] {
        // A child that could not be started at all leaves the timer running, so a timeout may find
        // another state.
        if (m_state != State::Starting)
            return;
        emit status(QStringLiteral("本地站点没有及时启动（%1）").arg(address()));
        // stop() turns Starting into Unknown, so Failed has to be set after it.
        stop();
        setState(State::Failed);
    });
}

OwnSite::~OwnSite()
{
    stop();
}

QString OwnSite::address() const
{
    // An IPv6 host needs brackets to keep its colons apart from the port's: "::1" and 8631 give
    // "[::1]:8631".
    return m_host.contains(QLatin1Char(':'))
               ? QStringLiteral("[%1]:%2").arg(m_host).arg(m_port)
               : QStringLiteral("%1:%2").arg(m_host).arg(m_port);
}

bool OwnSite::isSettled() const
{
    return m_state == State::Ours || m_state == State::Shared || m_state == State::Foreign
           || m_state == State::Failed;
}

qint64 OwnSite::childProcessId() const
{
    return m_child ? m_child->processId() : 0;
}

// Emits settled() only on the step from an unsettled to a settled state. A retry after Failed
// passes through Probing, so its outcome is signalled again. The state is stored before the
// signal, so slots already see the new one.
void OwnSite::setState(State state)
{
    const bool wasSettled = isSettled();
    m_state = state;
    if (isSettled() && !wasSettled)
        emit settled();
}

void OwnSite::setLibrary(const QString &folder)
{
    if (folder == m_library)
        return;
    // Stored without a child too, since startChild() reads it later. Leaving Failed makes the
    // address unsettled again, as the new folder may work where the old one did not.
    m_library = folder;
    if (m_child)
        rescan();
    else if (m_state == State::Failed)
        setState(State::Unknown);
}

void OwnSite::rescan()
{
    if (!m_child)
        return;
    stop();
    setState(State::Unknown);
    ensure();
}

void OwnSite::ensure()
{
    // A failed start is tried again at the next need. A shared site and a
    // foreign server are asked once: a probe before every request would
    // cost each request a round trip and fill the other site's log.
    if (m_state == State::Unknown || m_state == State::Failed)
        probe();
}

void OwnSite::probe()
{
    setState(State::Probing);
    m_probeAnswer.clear();
    delete m_probe;
    m_probe = new QTcpSocket(this);
    QTcpSocket *socket = m_probe;
    QTimer::singleShot(ProbeMs, socket, [this, socket] {
        // It takes the connection but never answers like a site.
        if (socket == m_probe && m_state == State::Probing) {
            socket->abort();
            probeAnswered();
        }
    });
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        socket->write("GET / HTTP/1.0\r\nHost: " + address().toLatin1()
                      + "\r\nConnection: close\r\n\r\n");
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        m_probeAnswer += socket->read(MaxProbeAnswer - m_probeAnswer.size());
        // The title is enough to decide, so the rest of the page is not waited for.
        if (m_probeAnswer.size() >= MaxProbeAnswer || isTunvaleSite(m_probeAnswer)) {
            socket->abort();
            probeAnswered();
        }
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (socket == m_probe && m_state == State::Probing)
            probeAnswered();
    });
    connect(socket, &QTcpSocket::errorOccurred, this,
            [this, socket](QAbstractSocket::SocketError error) {
                if (socket != m_probe || m_state != State::Probing)
                    return;
                // Only a refusal proves that the port is free. A close by the other side is left
                // to the disconnected handler, which judges what has arrived; other errors are
                // judged here, and without an answer they end in Foreign.
                if (error == QAbstractSocket::ConnectionRefusedError)
                    startChild();
                else if (error != QAbstractSocket::RemoteHostClosedError)
                    probeAnswered();
            });
    socket->connectToHost(m_host, m_port);
}

void OwnSite::probeAnswered()
{
    // abort() on a connected socket emits disconnected at once, so a handler that aborts and then
    // calls this can bring two calls; the first one decides.
    if (m_state != State::Probing)
        return;
    // Deleted later because this can run inside one of the socket's own signals.
    if (m_probe)
        m_probe->deleteLater();
    m_probe = nullptr;
    if (isTunvaleSite(m_probeAnswer)) {
        setState(State::Shared);
        return;
    }
    emit status(QStringLiteral("端口 %1 已被其他程序占用，Tunvale没有启动本地站点").arg(address()));
    setState(State::Foreign);
}

void OwnSite::startChild()
{
    if (m_probe)
        m_probe->deleteLater();
    m_probe = nullptr;
    // An empty folder name fails here as well, before any process is made.
    if (!QFileInfo(m_library).isDir()) {
        emit status(QStringLiteral("音乐文件夹 %1 不存在，本地站点没有启动")
                        .arg(QDir::toNativeSeparators(m_library)));
        setState(State::Failed);
        return;
    }
    m_songs = -1;
    m_childOutput.clear();
    m_lastChildLine.clear();
    m_stopping = false;
    m_child = new QProcess(this);
    m_child->setProgram(m_program);
    m_child->setArguments({QStringLiteral("--library"), m_library, QStringLiteral("--listen"),
                           address()});
    m_child->setStandardInputFile(QProcess::nullDevice());
    m_child->setStandardOutputFile(QProcess::nullDevice());
    // The kernel ends the site when Tunvale dies, however it dies; a Tunvale
    // that died before this ran leaves the child to end at once.
    const pid_t parent = ::getpid();
    // Runs in the forked child before the program is loaded, where only plain system calls are
    // allowed. The parent's id was taken before the fork, so a differing getppid() means that the
    // parent is already gone and no death signal would come.
    m_child->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(1);
    });
    QProcess *child = m_child;
    connect(child, &QProcess::readyReadStandardError, this, &OwnSite::readChild);
    connect(child, &QProcess::finished, this, [this, child](int code, QProcess::ExitStatus how) {
        if (child == m_child)
            childFinished(code, how);
    });
    // After a failed start finished is not emitted, so the clean-up is done here. A crash also
    // reports an error, but finished follows it and childFinished() deals with that.
    connect(child, &QProcess::errorOccurred, this, [this, child](QProcess::ProcessError error) {
        if (child != m_child || error != QProcess::FailedToStart)
            return;
        emit status(QStringLiteral("无法启动本地站点 %1：%2").arg(m_program, child->errorString()));
        m_child = nullptr;
        child->deleteLater();
        setState(State::Failed);
    });
    // Set before start(), so that a failure reported from within that call ends in Failed and is
    // not overwritten.
    setState(State::Starting);
    emit status(QStringLiteral("正在启动本地站点 %1").arg(address()));
    m_quiet->start();
    m_child->start(QIODevice::ReadOnly);
}

void OwnSite::readChild()
{
    if (!m_child)
        return;
    m_childOutput += m_child->readAllStandardError();
    qsizetype end;
    // Output arrives in arbitrary pieces: after "a\nb" the line "a" is handed on and "b" waits for
    // its end.
    while ((end = m_childOutput.indexOf('\n')) >= 0) {
        const QString line = QString::fromLocal8Bit(m_childOutput.left(end));
        m_childOutput.remove(0, end + 1);
        childLineRead(line);
    }
}

void OwnSite::childLineRead(const QString &line)
{
    emit childLine(line);
    m_lastChildLine = line;
    // Once the child listens, its lines are only passed on and remembered.
    if (m_state != State::Starting)
        return;
    m_quiet->start();
    static const QRegularExpression scanning(QStringLiteral("^tunvale-site: scanning (\\d+) "));
    static const QRegularExpression songs(QStringLiteral("^tunvale-site: (\\d+) songs from "));
    QRegularExpressionMatch match = scanning.match(line);
    if (match.hasMatch()) {
        emit status(QStringLiteral("正在整理音乐文件夹：%1 首").arg(match.captured(1)));
        return;
    }
    // "tunvale-site: 1200 songs from ..." stores 1200, which the listening line then reports;
    // without such a line m_songs is still -1 and 0 is shown.
    match = songs.match(line);
    if (match.hasMatch()) {
        m_songs = match.captured(1).toLongLong();
        return;
    }
    if (line.startsWith(QLatin1String("tunvale-site: listening on "))) {
        m_quiet->stop();
        emit status(QStringLiteral("音乐文件夹：%1 首").arg(qMax<qint64>(m_songs, 0)));
        setState(State::Ours);
    }
}

void OwnSite::childFinished(int exitCode, QProcess::ExitStatus how)
{
    // Output still waiting is read first, while m_child is set, because the last line explains a
    // failed start below.
    readChild();
    QProcess *child = m_child;
    m_child = nullptr;
    child->deleteLater();
    m_quiet->stop();
    if (m_stopping)
        return;
    // A child lost while serving gives Unknown, which is not settled; one lost while starting
    // gives Failed, which is, so those waiting for settled() hear of it.
    if (m_state == State::Ours) {
        emit status(QStringLiteral("本地站点意外退出，下次点歌时重新启动"));
        setState(State::Unknown);
        return;
    }
    const QString why = how == QProcess::CrashExit
                            ? QStringLiteral("意外退出")
                            : QStringLiteral("退出码 %1").arg(exitCode);
    emit status(QStringLiteral("本地站点无法启动（%1）：%2").arg(why, m_lastChildLine));
    setState(State::Failed);
}

void OwnSite::stop()
{
    if (!m_child)
        return;
    QProcess *child = m_child;
    m_stopping = true;
    // Must come before the waits: finished would otherwise reach childFinished(), which would
    // report a wanted end as a failure.
    child->disconnect(this);
    m_child = nullptr;
    if (child->state() != QProcess::NotRunning) {
        // The two waits block the caller for at most about four seconds.
        child->terminate();
        if (!child->waitForFinished(3000)) {
            child->kill();
            child->waitForFinished(1000);
        }
    }
    delete child;
    m_quiet->stop();
    // Set directly, as Unknown is unsettled and has no signal to send; other states stay as they
    // are.
    if (m_state == State::Starting || m_state == State::Ours)
        m_state = State::Unknown;
}
