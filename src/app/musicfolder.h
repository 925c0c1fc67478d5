#pragma once

#include <QString>

// The folder of music that Tunvale's own site serves: the one chosen with
// "选项" → "音乐文件夹...", kept in tvl.ini ("[程序参数]" "音乐文件夹"), else the
// desktop's music folder (XDG_MUSIC_DIR of user-dirs.dirs, else ~/Music).
// A folder that is missing or holds no song gives way to the demo library.
namespace MusicFolder {

// The chosen folder in the tvl.ini at iniPath; empty when none was chosen or
// the file cannot be read.
QString chosen(const QString &iniPath);
// Keeps folder as the choice in the tvl.ini at iniPath, leaving every other
// line as it is. Throws std::runtime_error, naming the file, when it cannot be
// read or replaced.
void keep(const QString &iniPath, const QString &folder);
// XDG_MUSIC_DIR from the user's user-dirs.dirs, else ~/Music.
QString desktopDefault();
// Whether a media file the site would serve lies somewhere below folder.
bool holdsSongs(const QString &folder);

// What the own site is to serve.
struct Choice
{
    QString folder;      // the user's folder (chosen or default)
    QString served;      // the folder served: folder, or the demo library
    bool demo = false;   // the user's folder is missing or empty
};
Choice decide(const QString &iniPath, const QString &demoLibrary);

} // namespace MusicFolder
