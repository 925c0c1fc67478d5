#include "app/commandline.h"

namespace {

const QString SiteOption = QStringLiteral("--site");

} // namespace

bool CommandLine::isSiteHost(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    const QString host = text.left(colon);
    const QString port = text.mid(colon + 1);
    // The host goes into addresses as it is: no path, query, user or blank.
    for (const QChar c : host) {
        if (c.isSpace() || c == QLatin1Char('/') || c == QLatin1Char('?')
            || c == QLatin1Char('#') || c == QLatin1Char('@') || c == QLatin1Char('\\'))
            return false;
    }
    if (port.isEmpty() || port.size() > 5)
        return false;
    for (const QChar c : port) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const int number = port.toInt();
    return number >= 1 && number <= 65535;
}

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine line;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        QString value;
        if (argument == SiteOption) {
            if (i + 1 >= arguments.size()) {
                line.error = QStringLiteral("--site 后面缺少 主机:端口");
                return line;
            }
            value = arguments.at(++i);
        } else if (argument.startsWith(SiteOption + QLatin1Char('='))) {
            value = argument.mid(SiteOption.size() + 1);
        } else {
            line.arguments.append(argument);
            continue;
        }
        if (!isSiteHost(value)) {
            line.error = QStringLiteral("--site 需要 主机:端口（例如 127.0.0.1:8631），而不是 ")
                + value;
            return line;
        }
        line.siteHost = value;
    }
    return line;
}
