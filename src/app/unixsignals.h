#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into the Qt signal received(), delivered on
// the thread that created the object (the user-interface thread), so that
// Tunvale can close its main window normally and run its closing sequence.
// The handler itself only writes the signal's number into a pipe, which is
// async-signal-safe. Every run of the handler gives one received(), in the
// order the signals came.
//
// One instance per process; a second one throws std::logic_error. The
// destructor puts back the handlers it found, unless ignoreAtEnd() was called.
class UnixSignals : public QObject
{
    Q_OBJECT
public:
    explicit UnixSignals(QObject *parent = nullptr);
    ~UnixSignals() override;

    // The program has decided how it ends: from the destructor on, the three
    // signals are ignored, so that a late one cannot turn the exit status
    // into a death by signal while the rest of the program is torn down.
    void ignoreAtEnd() { m_ignoreAtEnd = true; }

    UnixSignals(const UnixSignals &) = delete;
    UnixSignals &operator=(const UnixSignals &) = delete;

signals:
    // signalNumber is SIGTERM, SIGINT or SIGHUP.
    void received(int signalNumber);

private:
    static void handle(int signalNumber);
    void drain();

    int m_readFd = -1;
    int m_writeFd = -1;
    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_previous[3] = {};
    bool m_ignoreAtEnd = false;
};
