/*
 * Turns option text into name and value pairs, checks and rewrites addresses for the player, and
 * picks the Chinese status text for a failed load. No function keeps state between calls; only
 * compiled patterns are static. For a failure the log lines are searched for fixed marker texts in
 * a set order, and the first check that succeeds decides the wording. isOutputFailure() tells
 * whether outputFailureText() or failureText() fits.
 */
#include "hosted/mpvrules.h"

#include "core/schemes.h"

#include <mpv/client.h>

#include <QRegularExpression>

#include <cmath>

namespace MpvRules {

QList<Option> parseOptions(const QString &text)
{
    QList<Option> options;
    const QByteArray bytes = text.toUtf8();
    QList<QByteArray> items(1);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        // Escapes are resolved while splitting, so an escaped comma is already plain text when the
        // item is cut at "=". For example "a=1\,2,b" gives a the value "1,2" and b the value
        // "yes". A backslash before another character, or at the very end, stays as it is.
        if (c == '\\' && i + 1 < bytes.size()
            && (bytes.at(i + 1) == ',' || bytes.at(i + 1) == '\\')) {
            items.last() += bytes.at(++i);
            continue;
        }
        if (c == ',')
            items.append(QByteArray());
        else
            items.last() += c;
    }
    for (const QByteArray &item : items) {
        const qsizetype equals = item.indexOf('=');
        Option option;
        option.name = (equals < 0 ? item : item.left(equals)).trimmed();
        option.value = equals < 0 ? QByteArray("yes") : item.mid(equals + 1).trimmed();
        if (!option.name.isEmpty())
            options.append(option);
    }
    return options;
}

QString loadTarget(const QString &address)
{
    // The check sees the address as given, before either rewrite below; an empty result means
    // refusal.
    if (!Schemes::mayPlay(address))
        return QString();
    if (address.startsWith(QLatin1Char('-')))
        return QStringLiteral("./") + address;
    return Schemes::withLowerScheme(address);
}

bool isNetworkAddress(const QString &address)
{
    const QString scheme = Schemes::schemeOf(address);
    return !scheme.isEmpty() && scheme != QLatin1String("file");
}

QString clockText(double seconds)
{
    // Converting an infinite or not-a-number value to an integer is undefined, so finiteness is
    // tested first. 4503.9 becomes 4503, then 4503 / 60 = 75 and 4503 % 60 = 3 give "75:03".
    const qint64 whole = std::isfinite(seconds) && seconds > 0 ? qint64(seconds) : 0;
    return QStringLiteral("%1:%2")
        .arg(whole / 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

static bool anyLineContains(const QStringList &lines, const char *marker)
{
    for (const QString &line : lines) {
        if (line.contains(QLatin1String(marker), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

static QString reasonOf(int mpvError, const QStringList &lines)
{
    static const QRegularExpression httpError(QStringLiteral("HTTP error (\\d{3})"));
    // A status number is the most exact reason, so all lines are searched for one before other
    // markers are tried.
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = httpError.match(line);
        if (!match.hasMatch())
            continue;
        const QString code = match.captured(1);
        if (code == QLatin1String("404"))
            return QStringLiteral("服务器上没有这个文件 (404)");
        if (code == QLatin1String("403"))
            return QStringLiteral("服务器拒绝访问 (403)");
        return QStringLiteral("服务器返回错误 %1").arg(code);
    }
    // From here the order of the checks decides, not the order of the lines. The broad "Failed to
    // open" comes last because it would hide a narrower cause logged beside it.
    if (anyLineContains(lines, "Connection refused"))
        return QStringLiteral("服务器拒绝连接");
    if (anyLineContains(lines, "resolve hostname"))
        return QStringLiteral("找不到服务器");
    if (anyLineContains(lines, "timed out"))
        return QStringLiteral("连接超时");
    if (anyLineContains(lines, "Cannot open file"))
        return QStringLiteral("无法打开文件");
    if (mpvError == MPV_ERROR_UNKNOWN_FORMAT || anyLineContains(lines, "recognize file format"))
        return QStringLiteral("不是可以播放的媒体文件");
    if (mpvError == MPV_ERROR_NOTHING_TO_PLAY)
        return QStringLiteral("文件里没有声音");
    if (mpvError == MPV_ERROR_AO_INIT_FAILED)
        return QStringLiteral("无法打开声音设备");
    if (anyLineContains(lines, "Failed to open"))
        return QStringLiteral("无法打开地址");
    return QString();
}

QString failureText(int mpvError, const QStringList &logLines)
{
    const QString reason = reasonOf(mpvError, logLines);
    return reason.isEmpty() ? QStringLiteral("播放失败") : QStringLiteral("播放失败：") + reason;
}

QString refusedText()
{
    return QStringLiteral("播放失败：不支持的地址");
}

bool isOutputFailure(int mpvError, const QStringList &logLines)
{
    // Either sign is enough, so the log line counts even when the error code names something else.
    return mpvError == MPV_ERROR_AO_INIT_FAILED
        || anyLineContains(logLines, "Could not open/initialize audio device");
}

static QString outputReason(const QStringList &lines)
{
    static const QRegularExpression driverLine(QStringLiteral("^ao/([^:]+): (.*)$"));
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = driverLine.match(line);
        if (!match.hasMatch())
            continue;
        // The first driver line settles the answer; later ones are not read. "ao/alsa: Unknown PCM
        // x" gives the driver "alsa" and the text "Unknown PCM x", hence "找不到声音设备（alsa）".
        const QString driver = match.captured(1);
        const QString text = match.captured(2);
        if (text.contains(QLatin1String("No such file or directory"))
            || text.contains(QLatin1String("No such device"))
            || text.contains(QLatin1String("Unknown PCM"))) {
            return QStringLiteral("找不到声音设备（%1）").arg(driver);
        }
        if (text.contains(QLatin1String("Connection refused"))
            || text.contains(QLatin1String("cannot open server"))) {
            return QStringLiteral("声音服务没有运行（%1）").arg(driver);
        }
        return driver + QLatin1String(": ") + text;
    }
    static const QRegularExpression driverNamed(
        QStringLiteral("Failed to initialize audio driver '([^']+)'"));
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = driverNamed.match(line);
        if (match.hasMatch())
            return QStringLiteral("无法使用 %1").arg(match.captured(1));
    }
    return QStringLiteral("没有可用的声音设备");
}

QString outputFailureText(const QStringList &logLines)
{
    return QStringLiteral("无法打开音频输出：") + outputReason(logLines);
}

} // namespace MpvRules
