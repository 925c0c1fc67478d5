#pragma once

#include <QString>

// File names built from outside text (a song title, a request text, the
// extension of a downloaded address), made to name one file inside the folder
// they are joined to and never anything outside it. Pure but for the file
// system's name limit that inFolder() asks for.
namespace SafeFileName {

// The longest file name, in bytes of its file-system form, most Linux file
// systems take.
constexpr int DefaultMaxBytes = 255;

// name fit to stand as one entry of a folder: "/" and NUL become "_"; ".",
// ".." and a name beginning with "-" get a leading "_"; a name whose UTF-8
// form is longer than maxBytes is cut after a whole character, from the end of
// its stem while its extension (Text::fileExtension) takes at most half of
// maxBytes, else from its end. An empty name stays empty.
QString make(const QString &name, int maxBytes = DefaultMaxBytes);

// folder with a trailing "/" (added when missing) followed by make(name), cut
// to the longest name the file system of folder allows.
QString inFolder(const QString &folder, const QString &name);

} // namespace SafeFileName
