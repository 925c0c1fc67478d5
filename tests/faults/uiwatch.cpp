/*
 * Measures stalls of an event loop by how late a repeating timer fires, and samples memory from
 * the same timer. start() sets the baselines, and stop() takes a last sample. runUntil() and
 * runFor() spin a nested loop, so the timer keeps firing while the caller waits.
 */
#include "faults/uiwatch.h"

#include <QEventLoop>
#include <QFile>

#include <unistd.h>

UiWatch::UiWatch()
{
    m_timer.setInterval(10);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { fired(); });
}

void UiWatch::start()
{
    m_last = -1;
    m_longestGap = 0;
    m_firings = 0;
    m_startRss = m_peakRss = residentBytes();
    m_clock.start();
    m_timer.start();
}

void UiWatch::stop()
{
    m_timer.stop();
    m_peakRss = std::max(m_peakRss, residentBytes());
}

void UiWatch::fired()
{
    const qint64 now = m_clock.elapsed();
    // Firings at 10, 20 and 95 ms leave gaps of 10 and 75, so 75 is kept.
    if (m_firings++ > 0)
        m_longestGap = std::max(m_longestGap, now - m_last);
    m_last = now;
    if (now - m_lastSample >= 100) {
        m_lastSample = now;
        m_peakRss = std::max(m_peakRss, residentBytes());
    }
}

qint64 UiWatch::residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The second field of statm counts resident pages, not bytes.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(10);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    // With the loop as context, a timeout still pending when the loop is destroyed is dropped.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return done();
}

void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}
