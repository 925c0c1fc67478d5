/*
 * Polls the X display through waitUntil(). windowManagerRuns() first waits for the announcement on
 * the root window, then tries a probe window with framed(), the same test that settled() applies
 * to a caller's window.
 */
#include "support/windowmanager.h"

#include "support/loopbackserver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QWidget>
#include <QWindow>

namespace {

bool announced()
{
    QProcess p;
    p.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    p.waitForFinished(2000);
    return p.readAllStandardOutput().contains("window id");
}

} // namespace

bool framed(const QWidget &window)
{
    // Margins that are all zero mean no frame, so a window managed without borders does not count.
    return window.isVisible() && window.windowHandle() && window.windowHandle()->isExposed()
           && !window.windowHandle()->frameMargins().isNull();
}

bool settled(const QWidget &window)
{
    return waitUntil([&] { return framed(window); }, 20000);
}

bool windowManagerRuns(int timeoutMs)
{
    static bool runs = false;
    if (runs)
        return true;
    QElapsedTimer clock;
    clock.start();
    if (!waitUntil(announced, timeoutMs))
        return false;
    QWidget probe;
    probe.resize(40, 30);
    // Each round maps the probe anew and gives it two seconds; the clock started before the wait
    // for the announcement, so that wait uses up part of timeoutMs.
    while (!runs && clock.elapsed() < timeoutMs) {
        probe.show();
        runs = waitUntil([&] { return framed(probe); }, 2000);
        probe.hide();
    }
    return runs;
}
