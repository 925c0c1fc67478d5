#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

// The real program, build/program/tunvale, run from a program folder of its
// own (the binaries hard-linked or copied into a temporary folder, so that
// its kept files are the test's) under the offscreen platform, with no sound
// (ao=null), off the session bus and with TUNVALE_TRACE on; its output goes to
// log(). The desktop folders are the test process's own (see TestDesktop).
class RealProgram
{
public:
    RealProgram();
    ~RealProgram();
    RealProgram(const RealProgram &) = delete;
    RealProgram &operator=(const RealProgram &) = delete;

    // False when the program folder could not be made.
    bool isValid() const { return m_valid; }
    // The program folder, with its trailing "/".
    QString dir() const { return m_dir; }
    QString path(const QString &name) const { return m_dir + name; }

    // Starts the program; false when it could not be started. Unprivileged:
    // as the user runUnprivileged() becomes when this process is root, so that
    // permission bits bind it; the program folder and the files in it that are
    // not binaries then belong to that user.
    bool start(const QStringList &arguments = {}, bool unprivileged = false);
    pid_t pid() const { return m_pid; }
    // Waits until the program handles SIGTERM (its closing then runs the
    // closing saves), or it ended; false on timeout.
    bool waitUntilSignalsHandled(int timeoutMs = 60000);
    void signal(int number);
    // Whether the program ends within timeoutMs; it runs on either way.
    bool endsWithin(int timeoutMs);
    // Waits for the end; false on timeout (the program is then killed).
    bool waitForEnd(int timeoutMs = 60000);
    // After waitForEnd(): whether it exited by itself, and with which code.
    bool exitedNormally() const;
    int exitCode() const;
    // SIGTERM, then the end; true when the program exited by itself with 0.
    bool closeNormally(int timeoutMs = 60000);
    // Whether the program holds a file in its folder open that is none of
    // the files named: a save in progress (the temporary file, named or not).
    bool holdsNewFile(const QStringList &known) const;

    QByteArray log() const;
    // Waits until the output holds text; false on timeout or when the program
    // ended without it.
    bool waitForLog(const QByteArray &text, int timeoutMs = 60000);
    // The texts of the message boxes shown so far, from the trace (line
    // breaks in them read as blanks).
    QStringList messages() const;
    // The most memory the program has held (VmHWM), in bytes; 0 when unknown.
    qint64 peakMemory() const;

    // The files in the program folder that Tunvale keeps (not its binaries or
    // skins), by name, with their bytes.
    QMap<QString, QByteArray> keptFiles() const;
    // Every entry of the program folder, sorted.
    QStringList entries() const;

private:
    QTemporaryDir m_root;
    QString m_dir;
    QProcess m_process;
    pid_t m_pid = 0;
    bool m_valid = false;
    QStringList m_programFiles; // what the program folder held before any start
};

// The inode number of the file at path, 0 when it is missing: an atomic save
// gives the file a new one.
quint64 inodeOf(const QString &path);
