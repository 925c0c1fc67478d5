/*
 * Turns byte counts into short caption text, using integer division that drops the remainder.
 */
#include "core/transferprogress.h"

#include <algorithm>

qint64 TransferProgress::wholePercent(qint64 received, qint64 total)
{
    if (total <= 0)
        return 0;
    return qint64(static_cast<__int128>(received) * 100 / total);
}

QString TransferProgress::percentText(qint64 received, qint64 total)
{
    return QString::number(wholePercent(received, total)) + QLatin1Char('%');
}

QString TransferProgress::kilobytesText(qint64 received)
{
    const qint64 kilobytes = std::max<qint64>(0, received) / 1024;
    // 9999 kilobytes still reads "9999K"; 10000 gives 10000 / 1024 = 9, so the text becomes "9M".
    if (kilobytes <= MaximumKilobytesShown)
        return QString::number(kilobytes) + QLatin1Char('K');
    return QString::number(kilobytes / 1024) + QLatin1Char('M');
}
