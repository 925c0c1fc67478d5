#include "core/trace.h"

#include <QByteArray>
#include <QDateTime>
#include <QRegularExpression>

#include <cstdio>

namespace {

// A music server's stream address carries its credential in the query
// (password form, token and salt): the trace shows none of them.
QString withoutCredentials(const QString &text)
{
    if (!text.contains(QLatin1String("/rest/")))
        return text;
    static const QRegularExpression credential(QStringLiteral("([?&](?:p|t|s)=)[^&\\s]*"));
    return QString(text).replace(credential, QStringLiteral("\\1***"));
}

} // namespace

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
    out += withoutCredentials(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8();
    out += '\n';
    // One write, so lines from other threads never interleave inside a line.
    std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
    std::fflush(stderr);
}

} // namespace Trace
