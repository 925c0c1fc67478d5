/*
 * Runs the site binary as a child process over a throwaway library of two generated tones and a
 * charts.txt. start() has to succeed before host() or address() mean anything, because it learns
 * the port from the child's standard error. log() collects that same stream in m_log, for start()
 * and later callers alike.
 */
#include "browsesite.h"

#include "support/loopbackserver.h"
#include "support/testmedia.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

BrowseSite::~BrowseSite()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        // kill() does not wait, so this gives the child time to end before m_process and then
        // m_library, the folder it serves, are destroyed.
        m_process.waitForFinished(2000);
    }
}

QList<QPair<QString, QString>> BrowseSite::chartEntries()
{
    // Third Song is listed in the charts, but start() makes no tone for it.
    return {{QStringLiteral("Blue Lanterns"), QStringLiteral("Mira Stone")},
            {QStringLiteral("晨光小调"), QStringLiteral("林夏")},
            {QStringLiteral("Third Song"), QStringLiteral("Mira Stone")}};
}

bool BrowseSite::start()
{
    const QString dir = m_library.path();
    if (makeTestTone(dir, QStringLiteral("Mira Stone - Blue Lanterns.mp3"), 1).isEmpty()
        || makeTestTone(dir, QStringLiteral("林夏 - 晨光小调.mp3"), 1, 660).isEmpty())
        return false;
    QString charts;
    for (const char *section : {"topsongs", "huaijiu", "minge", "xiaoyuan", "yaogun", "yingshi"}) {
        charts += QStringLiteral("[%1]\n").arg(QLatin1String(section));
        for (const auto &[title, singer] : chartEntries())
            charts += title + QStringLiteral(" | ") + singer + QLatin1Char('\n');
    }
    charts += QStringLiteral("[华人女歌手]\n林夏\n[欧美音乐]\nMira Stone\n");
    QFile file(dir + QStringLiteral("/charts.txt"));
    if (!file.open(QIODevice::WriteOnly) || file.write(charts.toUtf8()) < 0)
        return false;
    file.close();

    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // Port 0 lets the system pick a free port, so the real number has to be read back from the
    // log.
    m_process.start(QStringLiteral(TUNVALE_SITE_BINARY),
                    {QStringLiteral("--library"), dir, QStringLiteral("--listen"),
                     QStringLiteral("127.0.0.1:0")});
    if (!m_process.waitForStarted(5000)) {
        ADD_FAILURE() << "tunvale-site did not start";
        return false;
    }
    static const QRegularExpression listening("listening on http://127\\.0\\.0\\.1:(\\d+)/");
    // The wait also ends when the child exits, so an early failure does not cost the full 10 s.
    // Without a match captured(1) is empty and m_port becomes 0.
    waitUntil(
        [&] {
            return listening.match(log()).hasMatch() || m_process.state() == QProcess::NotRunning;
        },
        10000);
    m_port = listening.match(log()).captured(1).toInt();
    if (m_port <= 0)
        ADD_FAILURE() << "tunvale-site did not listen: " << log().toStdString();
    return m_port > 0;
}

QString BrowseSite::log()
{
    // Reading drains the process's buffer, so the bytes are kept in m_log. Decoding the whole of
    // it each time keeps a character split between two reads intact.
    m_log += m_process.readAllStandardError();
    return QString::fromUtf8(m_log);
}
