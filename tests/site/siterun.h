#pragma once

#include "support/loopbackserver.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// One run of the real tunvale-site binary on a free loopback port, with its
// standard error collected; ended with SIGTERM (then SIGKILL) when it goes.
class SiteRun
{
public:
    ~SiteRun() { stop(); }

    // Starts the site on library and waits until it listens (10 s at most).
    bool start(const QString &library)
    {
        m_process.start(QStringLiteral(TUNVALE_SITE_BINARY),
                        {QStringLiteral("--library"), library, QStringLiteral("--listen"),
                         QStringLiteral("127.0.0.1:0")});
        if (!m_process.waitForStarted(5000))
            return false;
        static const QRegularExpression listening("listening on http://127\\.0\\.0\\.1:(\\d+)/");
        waitUntil([this] { return listening.match(log()).hasMatch() || !running(); }, 10000);
        m_port = listening.match(log()).captured(1).toInt();
        return m_port > 0;
    }

    // SIGTERM; the milliseconds until the site ended, or -1 when it still ran
    // after 5 s (it is then killed).
    qint64 stop()
    {
        if (!running())
            return 0;
        QElapsedTimer timer;
        timer.start();
        m_process.terminate();
        if (m_process.waitForFinished(5000))
            return timer.elapsed();
        m_process.kill();
        m_process.waitForFinished(2000);
        return -1;
    }

    bool running() const { return m_process.state() != QProcess::NotRunning; }
    int port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }

    QString log()
    {
        m_log += m_process.readAllStandardError();
        return QString::fromUtf8(m_log);
    }

private:
    QProcess m_process;
    QByteArray m_log;
    int m_port = 0;
};
