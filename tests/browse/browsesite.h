#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Tunvale's own site on the loopback, serving a small library made for the
// browse tests: two songs of one second and a charts.txt that fills every
// chart (paired or not) with the entries below.
class BrowseSite
{
public:
    ~BrowseSite();
    // Makes the library and starts the site on a free port; false (with the
    // test marked failed) when that does not work within 10 s.
    bool start();
    int port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString address(const QString &pathAndQuery) const
    {
        return QStringLiteral("http://") + host() + pathAndQuery;
    }
    // The site's request log so far: one "GET TARGET STATUS" line per request.
    QString log();

    // The entries of every chart: title, singer.
    static QList<QPair<QString, QString>> chartEntries();

private:
    QTemporaryDir m_library;
    QProcess m_process;
    QByteArray m_log;
    int m_port = 0;
};
