#include "core/transferprogress.h"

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
    return QString::number(received / 1024) + QLatin1Char('K');
}
