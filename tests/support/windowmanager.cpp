#include "support/windowmanager.h"

#include "support/loopbackserver.h"

#include <QProcess>

bool windowManagerRuns(int timeoutMs)
{
    return waitUntil(
        [] {
            QProcess p;
            p.start(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            p.waitForFinished(2000);
            return p.readAllStandardOutput().contains("window id");
        },
        timeoutMs);
}
