#pragma once

#include "core/mainpanel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The request-box history, "Song_history.txt" in the program folder: one
// request text per line, newest first, GBK text. Empty texts and repeats are
// entries like any other.
namespace RequestHistoryFile {

extern const QString FileName; // "Song_history.txt"
// The entries kept: load() reads and save() writes the newest (the first)
// MaxEntries of them, the bound the request box keeps its list to.
constexpr qsizetype MaxEntries = MainPanel::RequestHistoryLimit;

// Lines end at CR LF, a lone CR or a lone LF; a line end at the very end of
// the bytes starts no further entry.
QStringList parse(const QByteArray &gbk);
// Every entry followed by CR LF; no entries give no bytes. A line break inside
// an entry becomes a blank, so that every entry stays one line.
QByteArray serialize(const QStringList &entries);

// The first MaxEntries entries of the file at path; a missing or unreadable
// file gives none. A file over SmallFile::MaxBytes (4 MiB) is refused: throws
// SmallFile::TooLarge, naming the file.
QStringList load(const QString &path);
// Replaces the file at path with the first MaxEntries entries, through
// SaveFile::write. Throws SaveFileError (a std::runtime_error) naming the path
// when that fails.
void save(const QString &path, const QStringList &entries);

} // namespace RequestHistoryFile
