#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <thread>

// Makes Tunvale the program that opens playlist files ("*.tvp") for the user,
// the freedesktop way: a shared-mime-info package for the type, a desktop entry
// that starts Tunvale with the opened file as its one argument, and an icon.
// Rewritten at every start so that it follows the program folder; the desktop's
// caches are refreshed only when one of these files changed.
namespace FileAssociation {

extern const QString MimeType;        // "application/x-tvp-playlist"
extern const QString DesktopFileName; // "tunvale.desktop"
extern const QString IconName;        // "tunvale"

// Runs one program with its arguments and waits for it; used for the refresh
// tools, so that tests can watch them.
using Runner = std::function<void(const QString &program, const QStringList &arguments)>;

// The files of the association under a data folder.
struct Paths
{
    QString mimePackage;  // mime/packages/tunvale.xml
    QString desktopEntry; // applications/tunvale.desktop
    QString icon;         // icons/hicolor/64x64/apps/tunvale.png

    static Paths under(const QString &dataHome);
};

// $XDG_DATA_HOME when it names an absolute folder, otherwise ~/.local/share.
QString defaultDataHome();

// path as one argument of a desktop entry's Exec line, unquoted: blanks and the
// other reserved characters are escaped with a backslash, "%" is doubled, and
// the backslashes are then doubled as the entry's string escaping asks. Throws
// std::invalid_argument for a path holding a line break, which no Exec line
// can carry.
QString execArgument(const QString &path);

// The file contents (UTF-8, as freedesktop files are).
QByteArray mimePackage();
QByteArray desktopEntry(const QString &executablePath);
// Tunvale's icon, 64 by 64 pixels, drawn here; the same bytes on every call.
QByteArray iconPng();

// Start-up: writes the three files for the executable (its absolute path)
// under dataHome, each only when its contents differ, and then, when a file
// changed or a cache is missing, refreshes through runner with those of
// "update-mime-database", "update-desktop-database" and "xdg-mime default"
// that are installed. Every failure is silent; never throws.
void write(const QString &executablePath, const QString &dataHome = defaultDataHome());
void write(const QString &executablePath, const QString &dataHome, const Runner &runner);

// The runner write() uses by default: QProcess without a shell, output
// discarded, at most 10 seconds before the program is killed.
void runProcess(const QString &program, const QStringList &arguments);

// write() on a thread of its own, started at once, so that the start does not
// wait for the files and the desktop's cache tools. finish() waits until it
// has ended, as the destructor does; any thread may own the object.
class BackgroundWrite
{
public:
    explicit BackgroundWrite(const QString &executablePath,
                             const QString &dataHome = defaultDataHome());
    ~BackgroundWrite();
    BackgroundWrite(const BackgroundWrite &) = delete;
    BackgroundWrite &operator=(const BackgroundWrite &) = delete;

    void finish();

private:
    std::thread m_thread;
};

} // namespace FileAssociation
