#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Runs step and swallows any failure it throws: for the guarded steps (player
// calls in the supervisor, file loads at start) whose failure the user is not
// told about. Returns false when step failed.
bool guarded(const std::function<void()> &step);

// Where the failures of Tunvale's handlers go. Logic and windows are given the
// one sink the application owns and run their handlers through run(); the
// application shows what arrives at failed() in a message box. A sink nobody
// listens to drops the failure, so no caller can crash for want of a reporter.
// Everything runs on the user-interface thread.
class ErrorSink : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Runs step. A std::exception (or anything else) thrown by it ends the
    // step and is reported; nothing travels back to the caller, so a handler
    // run inside a Qt or libmpv signal never throws into it. Returns false
    // when step failed.
    bool run(const std::function<void()> &step);
    // Reports a failure's text, or a fixed message of Tunvale's.
    void report(const QString &message);

signals:
    void failed(const QString &message);
};
