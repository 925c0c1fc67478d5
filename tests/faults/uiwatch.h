#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

// Watches the user-interface thread while a fault case runs: a timer on that
// thread fires every 10 ms and records the longest gap between two firings
// (the first firing is left out: it measures the start, not the loop), and
// the peak resident memory of the process, read every 100 ms. A stall of the
// thread (a synchronous read, lookup or parse) shows as a gap.
class UiWatch
{
public:
    UiWatch();
    void start();
    void stop();

    qint64 longestGapMs() const { return m_longestGap; }
    // Growth of the resident memory from start() to its peak, in bytes.
    qint64 peakGrowth() const { return m_peakRss - m_startRss; }

    static qint64 residentBytes();

private:
    void fired();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_longestGap = 0;
    qint64 m_lastSample = 0;
    qint64 m_startRss = 0;
    qint64 m_peakRss = 0;
    int m_firings = 0;
};

// Runs the event loop until done() holds or timeoutMs pass; returns done().
// Checks every 10 ms from a timer, so the loop sleeps while nothing happens.
bool runUntil(const std::function<bool()> &done, int timeoutMs);
// Runs the event loop for milliseconds.
void runFor(int milliseconds);
