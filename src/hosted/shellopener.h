#pragma once

#include <QString>
#include <QStringList>

// Hands things to the desktop: web and media addresses to the program the
// system associates with them, program files to be started.
class ShellOpener
{
public:
    virtual ~ShellOpener() = default;

    // Only http, https, mms, rtsp and ftp addresses are handed on; any other
    // scheme returns false without reaching the system.
    virtual bool openAddress(const QString &address) = 0;
    // Starts a program file without a shell; false when it could not start.
    virtual bool startProgram(const QString &program, const QStringList &arguments) = 0;
};
