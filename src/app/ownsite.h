#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>

class QTcpSocket;
class QTimer;

// Tunvale's own site on one loopback address, started as a child process when
// nothing answers there. Lives on the user-interface thread; nothing blocks it
// but the bounded wait for the child to end when it is stopped.
//
// ensure() settles what serves the address: a Tunvale site already listening
// there (scripts/run.sh's, or one left by an earlier run) is used and never
// touched; another server there is said on the status line and left alone;
// with nothing listening, tunvale-site is started on the music folder (no
// shell; the kernel ends it when Tunvale dies, SIGKILL included) and waited
// for until it listens, for as long as its scan keeps reporting progress. A
// child that ends while serving is said, and the next ensure() starts it again,
// as it tries again after a failed start. A shared site and a foreign server
// are settled for good.
class OwnSite : public QObject
{
    Q_OBJECT
public:
    enum class State {
        Unknown,  // not looked at yet, or the own child has ended since
        Probing,  // asking the address who answers
        Starting, // the child runs and has not listened yet
        Ours,     // the child listens
        Shared,   // a Tunvale site that is not our child listens
        Foreign,  // another server holds the port
        Failed,   // the child could not start or did not listen in time
    };
    Q_ENUM(State)

    // Quiet time of a starting child (no line from it) after which it is
    // taken as hung and ended; a scan's progress lines restart the wait.
    static constexpr int StartQuietMs = 30000;
    // How long the address may take to answer the probe.
    static constexpr int ProbeMs = 3000;

    // program: the tunvale-site executable; host and port: where it serves.
    OwnSite(QString program, QString host, quint16 port, QObject *parent = nullptr);
    // Ends the child when it is ours.
    ~OwnSite() override;

    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    State state() const { return m_state; }
    // A site serves the address now, or it is known that none of ours can.
    bool isSettled() const;
    // The child's process id while it runs, else 0.
    qint64 childProcessId() const;

    // The folder the child serves. A running child of ours on another folder
    // is ended and started again on this one, so that the site's index follows.
    void setLibrary(const QString &folder);
    // A running child of ours is ended and started again on the same folder,
    // which it then reads afresh (songs added or removed since).
    void rescan();
    // Starts settling the address unless it is settled or on its way.
    void ensure();
    // Ends the child when it is ours (SIGTERM, then SIGKILL after a short wait).
    void stop();

signals:
    // The state became settled (isSettled()), whichever way.
    void settled();
    // A text for the status line.
    void status(const QString &text);
    // A line the child wrote (its request log), for the trace.
    void childLine(const QString &line);

private:
    void probe();
    void probeAnswered();
    void startChild();
    void readChild();
    void childLineRead(const QString &line);
    void childFinished(int exitCode, QProcess::ExitStatus status);
    void setState(State state);
    QString address() const;

    QString m_program;
    QString m_host;
    quint16 m_port;
    QString m_library;
    State m_state = State::Unknown;
    QTcpSocket *m_probe = nullptr;
    QByteArray m_probeAnswer;
    QProcess *m_child = nullptr;
    QByteArray m_childOutput; // the child's last unfinished line
    QString m_lastChildLine;
    qint64 m_songs = -1;
    bool m_stopping = false;
    QTimer *m_quiet = nullptr;
};
