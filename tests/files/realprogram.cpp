/*
 * Runs the built program as a child process inside a temporary tree and observes it from outside.
 * The constructor links the program's files into that tree, records them and prepares the
 * environment; start() then launches it, if asked as another user. What happens next is read from
 * QProcess, from the child's entries under /proc and from a log file that collects its output. The
 * list recorded before any start is what later separates the program's own files from those a run
 * has made.
 */
#include "realprogram.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "support/processlimits.h"

#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies (hard links where it can) the program's own files under from into
// to: the executable, the web module and the skins. Files Tunvale keeps there
// (from a run of the built program) are its user's, not the program's: a link
// to them would let a test write through to them.
bool linkTree(const QString &from, const QString &to)
{
    const auto isProgramFile = [](const QString &relative) {
        return relative == QLatin1String("tunvale")
            || relative == QLatin1String("tunvale-webview.so")
            || relative.startsWith(QLatin1String("skin/"));
    };
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString relative = QDir(from).relativeFilePath(source);
        // "skin/a.png" passes, while a settings file lying beside the executable is skipped.
        if (!isProgramFile(relative))
            continue;
        // The names are simply joined, so to must end in "/".
        const QString target = to + relative;
        QDir().mkpath(QFileInfo(target).absolutePath());
        // A hard link cannot cross file systems; the copy covers a temporary folder that lies on
        // another one.
        if (::link(QFile::encodeName(source).constData(),
                   QFile::encodeName(target).constData()) != 0
            && !QFile::copy(source, target))
            return false;
    }
    return true;
}

// Signals the process at pid catches, from the SigCgt line of its status.
quint64 caughtSignals(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The rest of the line is a hexadecimal mask in which signal n is bit n - 1.
        if (line.startsWith("SigCgt:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}

} // namespace

// stat() follows links, so a link gives the inode of its target.
quint64 inodeOf(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return quint64(info.st_ino);
}

RealProgram::RealProgram()
{
    if (!m_root.isValid())
        return;
    m_dir = m_root.path() + QStringLiteral("/program/");
    if (!linkTree(QStringLiteral(TUNVALE_PROGRAM_DIR "/"), m_dir))
        return;
    // Taken before the program first runs: keptFiles() and start() treat each entry missing from
    // this list as made later.
    m_programFiles = entries();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_root.path() + QStringLiteral("/home"));
    QDir().mkpath(m_root.path() + QStringLiteral("/home"));
    // The user's state and runtime folders are the run's own: parallel runs
    // are different users as far as Tunvale can tell.
    const QString home = m_root.path() + QStringLiteral("/home");
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    QDir().mkpath(home + QStringLiteral("/runtime"));
    ::chmod(QFile::encodeName(home + QStringLiteral("/runtime")).constData(), 0700);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TUNVALE_MPV_OPTIONS"), QStringLiteral("ao=null"));
    env.insert(QStringLiteral("TUNVALE_TRACE"), QStringLiteral("1"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // Off the session bus: parallel runs would compete for its names.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + m_root.path() + QStringLiteral("/no-bus"));
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(m_root.path());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Appending keeps the output of earlier starts of the same object, so log(), waitForLog() and
    // messages() see those runs too.
    m_process.setStandardOutputFile(m_root.path() + QStringLiteral("/tunvale.log"),
                                    QIODevice::Append);
    // Set last, so an early return above leaves the object invalid.
    m_valid = true;
}

RealProgram::~RealProgram()
{
    // The program has to be gone before m_root is destroyed, since that removes the folder it runs
    // in.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

bool RealProgram::start(const QStringList &arguments, bool unprivileged)
{
    QProcessEnvironment env = m_process.processEnvironment();
    // Clears the modifier an earlier unprivileged start may have left, which would otherwise drop
    // the rights of this one too.
    m_process.setChildProcessModifier({});
    if (unprivileged && geteuid() == 0) {
        const QString home = m_root.path() + QStringLiteral("/home");
        // Made before the walk below, so that they are among the paths handed to the other user.
        for (const char *sub :
             {"/.config", "/.local/share", "/.local/state", "/.cache", "/runtime"})
            QDir().mkpath(home + QLatin1String(sub));
        QStringList owned{m_root.path(), m_dir};
        QDirIterator it(home, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            owned << it.next();
        owned << home;
        // The program's own files are left out because they may be hard links: a change of owner
        // applies to the inode and would reach the built program itself.
        for (const QString &name : entries()) {
            if (!m_programFiles.contains(name))
                owned << m_dir + name;
        }
        for (const QString &path : owned) {
            // lchown() changes a link itself, so a link in these folders cannot pass the change on
            // to a file elsewhere.
            if (::lchown(QFile::encodeName(path).constData(), UnprivilegedId, UnprivilegedId)
                != 0)
                return false;
        }
        ::chmod(QFile::encodeName(m_root.path()).constData(), 0755);
        ::chmod(QFile::encodeName(home + QStringLiteral("/runtime")).constData(), 0700);
        QProcessEnvironment own = env;
        own.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        own.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        own.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        own.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
        own.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        m_process.setProcessEnvironment(own);
        // Runs in the child before the program is loaded. The order matters: once setuid() has
        // given up root, the groups can no longer be changed. _exit() leaves without running the
        // exit handlers copied from the test process.
        m_process.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(UnprivilegedId) != 0
                || ::setuid(UnprivilegedId) != 0)
                ::_exit(125);
        });
    }
    m_process.start(m_dir + QStringLiteral("tunvale"), arguments);
    if (!m_process.waitForStarted(30000))
        return false;
    m_pid = pid_t(m_process.processId());
    // The child has its environment by now; putting the former one back keeps the unprivileged
    // folders out of the next start.
    m_process.setProcessEnvironment(env);
    return true;
}

bool RealProgram::waitUntilSignalsHandled(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        // SIGTERM is 15, so this tests bit 14, the mask 0x4000. Before the handler is installed,
        // the signal would simply kill the program and no closing code would run.
        if (caughtSignals(m_pid) & (quint64(1) << (SIGTERM - 1)))
            return true;
        // The wait of 1 ms is also the pause between two looks at the status.
        if (m_process.waitForFinished(1))
            return true;
    }
    return false;
}

void RealProgram::signal(int number)
{
    // m_pid keeps its value after the end, when the system may give the number to another process;
    // the state check guards against signalling that one.
    if (m_pid > 0 && m_process.state() != QProcess::NotRunning)
        ::kill(m_pid, number);
}

bool RealProgram::endsWithin(int timeoutMs)
{
    // The state is asked first because waitForFinished() returns false for a process that is no
    // longer running.
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
}

bool RealProgram::waitForEnd(int timeoutMs)
{
    if (m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs))
        return true;
    // The kill makes sure that a hung program does not outlive the call; the exit status
    // afterwards is that of the kill, not of a normal exit.
    m_process.kill();
    m_process.waitForFinished(10000);
    return false;
}

bool RealProgram::exitedNormally() const
{
    return m_process.exitStatus() == QProcess::NormalExit;
}

int RealProgram::exitCode() const
{
    return m_process.exitCode();
}

// Each of the two waits has the full timeoutMs, so a call with 60000 can take about two minutes
// before the program is killed. If the program ends before the signal is sent, the result rests on
// its own exit code.
bool RealProgram::closeNormally(int timeoutMs)
{
    if (!waitUntilSignalsHandled(timeoutMs))
        return false;
    signal(SIGTERM);
    return waitForEnd(timeoutMs) && exitedNormally() && exitCode() == 0;
}

bool RealProgram::holdsNewFile(const QStringList &known) const
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(m_pid);
    // Each entry is a link to what the descriptor has open. QDir::System is needed to list links
    // whose target has no path, such as pipes and deleted files.
    for (const QString &fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds + QLatin1Char('/') + fd);
        // With the folder cut off, the target is compared as a relative name, the form entries()
        // returns. An unnamed or deleted file reads as a name ending in " (deleted)", so it does
        // not match the plain name of a known file.
        if (target.startsWith(m_dir) && !known.contains(target.mid(m_dir.size())))
            return true;
    }
    return false;
}

QByteArray RealProgram::log() const
{
    QFile file(m_root.path() + QStringLiteral("/tunvale.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QMap<QString, QByteArray> RealProgram::keptFiles() const
{
    QMap<QString, QByteArray> files;
    for (const QString &name : entries()) {
        if (m_programFiles.contains(name))
            continue;
        QFile file(m_dir + name);
        // An entry that cannot be opened, a folder included, stays in the map with this marker, so
        // it still shows in a comparison.
        files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>");
    }
    return files;
}

QStringList RealProgram::entries() const
{
    QStringList names;
    QDirIterator it(m_dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(m_dir).relativeFilePath(it.next());
    // The iterator promises no order; sorting makes two listings comparable.
    names.sort();
    return names;
}

bool RealProgram::waitForLog(const QByteArray &text, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (log().contains(text))
            return true;
        // The log is read once more after the end, since the last output may have arrived after
        // the check above. While the program runs, the wait of 20 ms paces the loop.
        if (m_process.state() == QProcess::NotRunning || m_process.waitForFinished(20))
            return log().contains(text);
    }
    return false;
}

QStringList RealProgram::messages() const
{
    // A trace line is "DATE TIME [message] TEXT", the message's line breaks
    // turned into blanks.
    QStringList found;
    const QString tag = QStringLiteral(" [message] ");
    for (const QString &line : QString::fromUtf8(log()).split(QLatin1Char('\n'))) {
        // The first tag in the line counts, so a message that contains the tag itself is kept
        // whole.
        const qsizetype at = line.indexOf(tag);
        if (at >= 0)
            found << line.mid(at + tag.size());
    }
    return found;
}

// Has to be called while the program runs: after its end there is no figure to read and the result
// is 0.
qint64 RealProgram::peakMemory() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // "VmHWM: 2048 kB" leaves "2048" after the cuts, and 2048 * 1024 gives 2097152 bytes.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}
