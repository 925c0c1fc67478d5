#include "app/filefolders.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

// The install layout, relative to the prefix, as the build's install rules
// place the files.
#ifndef TUNVALE_INSTALL_BINDIR
#define TUNVALE_INSTALL_BINDIR "bin"
#endif
#ifndef TUNVALE_INSTALL_LIBDIR
#define TUNVALE_INSTALL_LIBDIR "lib"
#endif
#ifndef TUNVALE_INSTALL_DATADIR
#define TUNVALE_INSTALL_DATADIR "share"
#endif

namespace {

QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The installed prefix: the executable's folder less the binary folder's depth.
QString prefixOf(const QString &programDir)
{
    QDir dir(programDir);
    const int depth = QString::fromLatin1(TUNVALE_INSTALL_BINDIR)
                          .split(QLatin1Char('/'), Qt::SkipEmptyParts)
                          .size();
    for (int i = 0; i < depth; ++i)
        dir.cdUp();
    return withSlash(dir.absolutePath());
}

// $VARIABLE/tunvale/ when it names an absolute folder, else fallback/tunvale/.
QString userFolder(const char *variable, const QString &fallback)
{
    const QString configured = qEnvironmentVariable(variable);
    const QString base = !configured.isEmpty() && QDir::isAbsolutePath(configured)
                             ? QDir::cleanPath(configured)
                             : QDir::homePath() + fallback;
    return base + QStringLiteral("/tunvale/");
}

QString shareFolder(const QString &programDir)
{
    return prefixOf(programDir) + QStringLiteral(TUNVALE_INSTALL_DATADIR)
           + QStringLiteral("/tunvale/");
}

} // namespace

FileFolders FileFolders::beside(const QString &programDir)
{
    FileFolders folders;
    folders.program = withSlash(programDir);
    folders.settings = folders.program;
    folders.lists = folders.program;
    folders.skins = folders.program + QStringLiteral("skin/");
    folders.modules = folders.program;
    folders.demoLibrary = folders.program + QStringLiteral("demo-library/");
    folders.siteProgram = folders.program + QStringLiteral("tunvale-site");
    return folders;
}

bool FileFolders::isInstalled(const QString &programDir)
{
    const QString folder = withSlash(QFileInfo(programDir).canonicalFilePath());
    if (folder.startsWith(QLatin1String("/usr/")))
        return true;
    // A folder that takes no new file but holds its own tvl.ini (a copy made
    // read-only) keeps its files in place, as before.
    if (::access(QFile::encodeName(programDir).constData(), W_OK) != 0)
        return !QFileInfo::exists(withSlash(programDir) + QStringLiteral("tvl.ini"));
    // An install elsewhere (/opt, a DESTDIR, a prefix of one's own), which
    // root may write: the shipped skins lie in the install layout around it.
    return QFileInfo(shareFolder(programDir) + QStringLiteral("skin/default.skn")).isFile();
}

FileFolders FileFolders::forProgram(const QString &programDir)
{
    if (!isInstalled(programDir))
        return beside(programDir);
    FileFolders folders;
    folders.installed = true;
    folders.program = withSlash(programDir);
    const QString prefix = prefixOf(programDir);
    const QString share = shareFolder(programDir);
    folders.settings = userFolder("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    folders.lists = userFolder("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    folders.skins = share + QStringLiteral("skin/");
    folders.modules =
        prefix + QStringLiteral(TUNVALE_INSTALL_LIBDIR) + QStringLiteral("/tunvale/");
    folders.demoLibrary = share + QStringLiteral("demo-library/");
    folders.siteProgram = folders.program + QStringLiteral("tunvale-site");
    return folders;
}

QString FileFolders::describe() const
{
    if (!installed)
        return QStringLiteral("program folder %1 may be written: every file beside it")
            .arg(program);
    return QStringLiteral("installed program in %1: settings in %2, lists in %3, skins in %4")
        .arg(program, settings, lists, skins);
}
