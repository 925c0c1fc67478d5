#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

// Checks at start that the player can start, in a child process, so that
// libmpv and the few hundred libraries it pulls in are mapped into Tunvale
// only when the player is first needed. The child is Tunvale's own
// executable run with Argument alone: main() hands it to runInChild() before
// any Qt application exists. Lives on the user-interface thread.
class PlayerProbe final : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *Argument = "--tunvale-player-probe";

    // Whether this process is the probe child (argv is exactly the program
    // and Argument).
    static bool isChild(int argc, char **argv);
    // The child's work: loads libmpv, starts and ends a player with the
    // options the real one has, playing nothing, and prints "ok" or the one
    // line that says why the player cannot start. Returns the exit status
    // (0 when it can start).
    static int runInChild();

    explicit PlayerProbe(const QString &executable, QObject *parent = nullptr);
    // Ends a child still running.
    ~PlayerProbe() override;

    // Starts the child (no shell) and returns at once; exactly one of the
    // signals follows.
    void start();

signals:
    // The player can start.
    void passed();
    // The player cannot start; reason is the child's line (or how it ended).
    void failed(const QString &reason);
    // The child could not be run at all: nothing is known of the player.
    void notRun();

private:
    void finished(int exitCode, QProcess::ExitStatus status);

    QString m_executable;
    QProcess m_process;
    bool m_reported = false;
};
