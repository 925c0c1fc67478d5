/*
 * Settles which music folder the site serves. decide() takes the folder stored in the ini file, or
 * the desktop's default, and looks through it for a song before choosing between it and the demo
 * library. keep() writes the stored choice that chosen() reads back through the same section and
 * key.
 */
#include "app/musicfolder.h"

#include "app/inifile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

#include <exception>
#include <stdexcept>

namespace {

const QString Section = QStringLiteral("程序参数");
const QString Key = QStringLiteral("音乐文件夹");

// The media kinds tunvale-site indexes.
const QStringList MediaSuffixes = {QStringLiteral("mp3"), QStringLiteral("wma"),
                                   QStringLiteral("ogg"), QStringLiteral("flac"),
                                   QStringLiteral("m4a"), QStringLiteral("wav"),
                                   QStringLiteral("rm")};

} // namespace

namespace MusicFolder {

QString chosen(const QString &iniPath)
{
    try {
        return IniFile::load(iniPath).value(Section, Key).trimmed();
    } catch (const std::exception &) {
        return {};
    }
}

void keep(const QString &iniPath, const QString &folder)
{
    IniFile file;
    // A missing file is normal and starts from an empty IniFile. An existing one must be readable,
    // since saving without its contents would lose the other settings.
    if (QFileInfo::exists(iniPath)) {
        QFile existing(iniPath);
        if (!existing.open(QIODevice::ReadOnly))
            throw std::runtime_error(
                QStringLiteral("无法读取文件 %1").arg(iniPath).toStdString());
        existing.close();
        // Too large to be Tunvale's: throws, and the file stays as it is.
        file = IniFile::load(iniPath);
    }
    file.setValue(Section, Key, folder);
    QDir().mkpath(QFileInfo(iniPath).absolutePath());
    file.save(iniPath);
}

QString desktopDefault()
{
    // Qt reads XDG_MUSIC_DIR from $XDG_CONFIG_HOME/user-dirs.dirs and falls
    // back to ~/Music itself.
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    return music.isEmpty() ? QDir::homePath() + QStringLiteral("/Music") : music;
}

bool holdsSongs(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // The search ends at the first match. Suffixes compare in lower case, so "Song.MP3"
        // counts, while a file named just ".mp3" does not.
        it.next();
        if (MediaSuffixes.contains(it.fileInfo().suffix().toLower())
            && !it.fileName().startsWith(QLatin1Char('.')))
            return true;
    }
    return false;
}

Choice decide(const QString &iniPath, const QString &demoLibrary)
{
    Choice choice;
    choice.folder = chosen(iniPath);
    if (choice.folder.isEmpty())
        choice.folder = desktopDefault();
    // The demo needs its own folder to exist. If both are unusable, demo stays false and served
    // remains the user's folder.
    choice.demo = !holdsSongs(choice.folder) && QFileInfo(demoLibrary).isDir();
    choice.served = choice.demo ? demoLibrary : choice.folder;
    return choice;
}

} // namespace MusicFolder
