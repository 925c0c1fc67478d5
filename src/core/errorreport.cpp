/*
 * Runs handler steps inside a catch-all, so that an exception becomes a false return, and in
 * reported() also a message for the one process-wide reporter. Until setReporter() replaces it,
 * that reporter writes to Qt's warning log.
 */
#include "core/errorreport.h"

#include <QDebug>

#include <exception>

namespace ErrorReport {
namespace {

Reporter &currentReporter()
{
    // Built on first use, so it exists even when called during static initialisation.
    static Reporter reporter = [](const QString &message) { qWarning().noquote() << message; };
    return reporter;
}

} // namespace

bool guarded(const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (...) {
        return false;
    }
}

bool reported(const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const std::exception &e) {
        report(QString::fromUtf8(e.what()));
    } catch (...) {
        report(QStringLiteral("未知错误"));
    }
    return false;
}

void setReporter(Reporter reporter)
{
    currentReporter() = std::move(reporter);
}

void report(const QString &message)
{
    currentReporter()(message);
}

} // namespace ErrorReport
