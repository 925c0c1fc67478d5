/*
 * Points the XDG base folders of this process at fresh private ones and remembers where the user's
 * own lay. The constructor reads the user's variables before it overwrites them, makes all the
 * folders before it sets the first variable, and registers the object in s_current only on
 * success. The destructor does not put the variables back, so the object has to outlive whatever
 * relies on the folders.
 */
#include "support/testdesktop.h"

#include <QDir>
#include <QFile>

namespace {

const TestDesktop *s_current = nullptr;

constexpr QFile::Permissions OwnerOnly =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Makes root/name with mode 0700, whatever the umask.
bool makeFolder(const QString &root, const char *name, QString *path)
{
    *path = root + QLatin1Char('/') + QLatin1String(name);
    // The umask cuts the mode given to mkdir: 0277 would leave 0500, so the mode is set again. A
    // folder that already exists counts as a failure.
    return QDir().mkdir(*path, OwnerOnly) && QFile::setPermissions(*path, OwnerOnly);
}

// The folder a desktop variable names, as the freedesktop rules read it.
QString userFolder(const char *variable, const char *underHome)
{
    // An empty or relative value counts as unset: conf gives the folder under home, while
    // /srv//conf/ is cleaned to /srv/conf.
    const QString configured = qEnvironmentVariable(variable);
    return !configured.isEmpty() && QDir::isAbsolutePath(configured)
        ? QDir::cleanPath(configured)
        : QDir::homePath() + QLatin1String(underHome);
}

} // namespace

TestDesktop::TestDesktop()
    : m_root(QDir::tempPath() + QStringLiteral("/tunvale-test-desktop-XXXXXX"))
{
    m_userConfigHome = userFolder("XDG_CONFIG_HOME", "/.config");
    m_userDataHome = userFolder("XDG_DATA_HOME", "/.local/share");

    const bool needRuntime = qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR");
    QString config, data, cache, runtime;
    if (!m_root.isValid() || !QFile::setPermissions(m_root.path(), OwnerOnly)
        || !makeFolder(m_root.path(), "config", &config)
        || !makeFolder(m_root.path(), "data", &data)
        || !makeFolder(m_root.path(), "cache", &cache)
        || (needRuntime && !makeFolder(m_root.path(), "runtime", &runtime)))
        return;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    if (needRuntime)
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    m_madeRuntime = needRuntime;
    m_valid = true;
    s_current = this;
}

TestDesktop::~TestDesktop()
{
    // An object that never became current leaves another one's registration alone.
    if (s_current == this)
        s_current = nullptr;
}

const TestDesktop *TestDesktop::current()
{
    return s_current;
}
