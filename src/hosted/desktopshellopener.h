#pragma once

#include "hosted/shellopener.h"

// Hands addresses to the desktop's default programs (QDesktopServices) and
// starts program files directly (QProcess, no shell, so no argument text is
// ever read as a command).
class DesktopShellOpener : public ShellOpener
{
public:
    bool openAddress(const QString &address) override;
    // The program starts in its own folder when its path names one.
    bool startProgram(const QString &program, const QStringList &arguments) override;

    // True when address begins with a scheme the scheme table lets open (http,
    // https, mms, rtsp, ftp; any letter case) and names a host: the only
    // addresses handed to the desktop.
    static bool isOpenableAddress(const QString &address);
};
