#pragma once

#include <QString>
#include <QStringList>

// Tunvale's command line: "--site HOST:PORT" (or "--site=HOST:PORT") points
// the search and chart sites at HOST:PORT for this run; every other argument
// is kept in order (the last one names a playlist).
struct CommandLine
{
    QString siteHost;       // empty when no --site was given
    QStringList arguments;  // the rest, without the program name
    QString error;          // non-empty: the command line is refused, for this reason

    // arguments: as QCoreApplication::arguments() gives them, program name first.
    static CommandLine parse(const QStringList &arguments);
    // A HOST:PORT with a host and a port from 1 to 65535, nothing else.
    static bool isSiteHost(const QString &text);
};
