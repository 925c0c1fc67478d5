/*
 * Each call is logged in its own list before succeed is returned, so refused requests are recorded
 * too; nothing is launched.
 */
#pragma once

#include "hosted/shellopener.h"

// Records what would have been handed to the desktop.
class FakeShellOpener : public ShellOpener
{
public:
    QStringList opened;
    QStringList started;
    bool succeed = true;

    bool openAddress(const QString &address) override
    {
        opened << address;
        return succeed;
    }
    bool startProgram(const QString &program, const QStringList &arguments) override
    {
        // With no arguments the joined text would be "prog "; trimmed() makes it "prog".
        started << (program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '))).trimmed();
        return succeed;
    }
};
