/*
 * Turns exceptions from a step into a false return: guarded() drops them silently, while
 * ErrorSink::run() first emits their text, or a fixed one, through failed().
 */
#include "core/errorsink.h"

#include <exception>

bool guarded(const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (...) {
        return false;
    }
}

bool ErrorSink::run(const std::function<void()> &step)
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

void ErrorSink::report(const QString &message)
{
    emit failed(message);
}
