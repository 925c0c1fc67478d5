#pragma once

#include "library.h"

#include <QString>
#include <QStringList>

#include <functional>

// Builds the library index from a music folder on disk.
//
// Every media file below the folder (mp3, wma, ogg, flac, m4a, wav, rm;
// hidden files and folders skipped, at most 20000 songs) becomes a song, in the
// order of its path. Title, singer and album come from the file's tags; a
// missing title or singer is taken from a file name of the form
// "SINGER - TITLE.mp3" (else the title is the name without extension), a
// missing album from the song's folder. A file "NAME.lrc" or "NAME.txt" beside
// "NAME.mp3" holds its lyrics (UTF-8 or GBK). "charts.txt" in the folder holds
// the charts and singer categories (chartsfile.h); a chart or singer category
// it does not give is made of the songs in folders named by the category's key
// or caption ("怀旧经典/", "huaijiu/", "华人女歌手/"), and "最新流行" without
// either lists the 50 newest files. A file whose real path lies outside the
// folder (a symbolic link out of it) is never indexed.
//
// What the tags and lyric files said is kept in the folder's scan index
// (scanindex.h) for the next scan, which opens only the files that changed,
// with the library built from them, which the next scan takes as it is when
// no file it reads was added, removed or changed and none is a link.
namespace LibraryScanner {

// Returns false (with a message in error) when folder cannot be read.
// warnings collects what was skipped (unreadable files, charts.txt lines).
bool scan(const QString &folder, Library *library, QStringList *warnings, QString *error);
// The same, calling progress with the number of media files read so far after
// every ProgressStep of them, so that a large folder is never a silent wait.
constexpr int ProgressStep = 200;
using Progress = std::function<void(qsizetype filesRead)>;
bool scan(const QString &folder, Library *library, QStringList *warnings, QString *error,
          const Progress &progress);

} // namespace LibraryScanner
