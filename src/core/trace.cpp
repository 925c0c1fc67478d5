#include "core/trace.h"

#include <QByteArray>
#include <QDateTime>

#include <cstdio>

namespace Trace {

bool enabled()
{
    static const bool on = qEnvironmentVariable("TUNVALE_TRACE") == QLatin1String("1");
    return on;
}

void line(const char *category, const QString &text)
{
    if (!enabled())
        return;
    QByteArray out = QDateTime::currentDateTime()
                         .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                         .toUtf8();
    out += " [";
    out += category;
    out += "] ";
    // One record per line, whatever the text holds.
    out += QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8();
    out += '\n';
    // One write, so lines from other threads never interleave inside a line.
    std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
    std::fflush(stderr);
}

} // namespace Trace
