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

    // True when address is an http, https, mms, rtsp or ftp address (scheme in
    // any letter case) with a host: the only addresses handed to the desktop.
    static bool isOpenableAddress(const QString &address);
};
