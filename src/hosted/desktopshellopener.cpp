#include "hosted/desktopshellopener.h"

#include "core/schemes.h"
#include "core/text.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

// Parsed the way the page loader and the downloader parse addresses.
QUrl toUrl(const QString &address)
{
    return QUrl::fromEncoded(Text::percentEncodeAddress(address));
}

} // namespace

bool DesktopShellOpener::isOpenableAddress(const QString &address)
{
    // The text itself must begin with the scheme: QUrl would forgive blanks.
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    const QString scheme = address.left(colon).toLower();
    if (!Schemes::allows(scheme, Schemes::Use::Open))
        return false;
    const QUrl url = toUrl(address);
    return url.isValid() && url.scheme() == scheme && !url.host().isEmpty();
}

bool DesktopShellOpener::openAddress(const QString &address)
{
    if (!isOpenableAddress(address))
        return false;
    return QDesktopServices::openUrl(toUrl(address));
}

bool DesktopShellOpener::startProgram(const QString &program, const QStringList &arguments)
{
    const QString folder =
        program.contains(QLatin1Char('/')) ? QFileInfo(program).absolutePath() : QString();
    return QProcess::startDetached(program, arguments, folder);
}
