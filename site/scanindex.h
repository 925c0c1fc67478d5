#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// What one scan of a music folder learned about each file, kept for the next
// start on the same folder, so that a file that has not changed is not opened
// again.
//
// A record is used only for the file at the same path below the same folder
// whose size, modification time and change time are still those of the
// record; the list of songs always comes from the folder itself. The index
// lives in $XDG_CACHE_HOME/tunvale-site (else ~/.cache/tunvale-site), one file
// per folder, replaced whole by a rename. It is read as untrusted bytes: a
// file that is cut, corrupt, of another version or another folder, or holds
// anything a scan could not have written, is dropped whole, and the scan
// reads every file again.
namespace ScanIndex {

// Size and times of a file as stat() gives them, times in nanoseconds.
struct FileStamp
{
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const FileStamp &other) const = default;
};

struct Record
{
    FileStamp stamp;
    bool playable = false;
    QString why; // not playable: the reason, for the warning line
    QString title;
    QString singer;
    QString album;
    int seconds = 0;
    // The lyric file used (path below the folder) and its stamp; empty when
    // the song had none.
    QString lyricPath;
    FileStamp lyricStamp;
    QStringList lyricLines;
    QStringList timedLyricLines;
};

// Records by path below the folder ("/"-separated); at most kMaxRecords, the
// most songs a scan takes.
using Records = QHash<QString, Record>;
constexpr int kMaxRecords = 20000;

// The index file of a folder (its canonical path).
QString fileFor(const QString &root);

// The bytes of an index of root, and back. decode returns false, leaving
// records empty, for anything encode would not have written for root.
QByteArray encode(const QString &root, const Records &records);
bool decode(const QByteArray &bytes, const QString &root, Records *records);

// Reads and decodes the index file of root; false when there is none or it is
// unfit (see decode), or larger than 128 MB.
bool load(const QString &root, Records *records);
// Writes the index file of root atomically, making its folder (mode 0700);
// false with the reason in error.
bool save(const QString &root, const Records &records, QString *error);

} // namespace ScanIndex
