#pragma once

#include <QString>

#include <functional>

// How a failure inside a handler reaches the user. Handlers whose steps are
// guarded swallow failures with guarded(); every other handler runs through
// reported(), which shows the failure's text in a message box (the default
// error report) and never lets it travel back into Qt or libmpv.
namespace ErrorReport {

using Reporter = std::function<void(const QString &message)>;

// Runs step; a std::exception (or anything else) thrown by it is swallowed.
// Returns false when step failed.
bool guarded(const std::function<void()> &step);
// Runs step; a failure is handed to the reporter. Returns false when step failed.
bool reported(const std::function<void()> &step);

// The reporter used by reported(); the default shows a critical message box.
// Tests install their own to collect messages.
void setReporter(Reporter reporter);
void report(const QString &message);

} // namespace ErrorReport
