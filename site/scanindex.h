#pragma once

#include "filestamp.h"

#include "library.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

// What one scan of a music folder learned about each file, kept for the next
// start on the same folder, so that a file that has not changed is not opened
// again, and the library built from it all, so that a folder that has not
// changed at all is not even built again.
//
// A record is used only for the file at the same path below the same folder
// whose size, modification time and change time are still those of the
// record; the list of songs always comes from the folder itself. The built
// library is used only when the folder's listing of the files a scan reads
// (FolderWalk::Listing: every path with its stamp) is byte for byte the one
// it was built from, and holds no link. The index
// lives in $XDG_CACHE_HOME/tunvale-site (else ~/.cache/tunvale-site), one file
// per folder, replaced whole by a rename. It is read as untrusted bytes: a
// file that is cut, corrupt, of another version or another folder, or holds
// anything a scan could not have written, is dropped whole, and the scan
// reads every file again.
namespace ScanIndex {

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

// What a scan keeps: its records, and the listing of the folder with the
// library built from it and the scan's warnings. An empty listing keeps no
// library.
struct Contents
{
    Records records;
    QByteArray listing; // FolderWalk::Listing::bytes()
    Library library;
    QStringList warnings;
};

// The index file of a folder (its canonical path).
QString fileFor(const QString &root);

// The bytes of an index of root (root is canonical).
QByteArray encode(const QString &root, const Contents &contents);

// The bytes of an index file, checked whole as they are taken (what they are,
// their version, their folder, their check sum); the parts are decoded on
// demand, each bounds-checked. A part that decodes unfit means the whole index
// is to be dropped.
class Stored
{
public:
    Stored() = default;
    Stored(QByteArray bytes, const QString &root);
    // The index file of root; invalid when there is none, it is unfit, or it
    // is larger than 128 MB.
    static Stored load(const QString &root);

    bool isValid() const { return m_valid; }
    // The listing the library was built from; empty when none was kept.
    QByteArrayView listing() const;
    // The library kept with the listing and the scan's warnings (appended);
    // false when none was kept or it is not what a scan builds.
    bool library(Library *library, QStringList *warnings) const;
    bool records(Records *records) const;

private:
    QByteArray m_bytes;
    QString m_root;
    bool m_valid = false;
    // Where each part begins and how long it is, in m_bytes.
    qsizetype m_listingAt = 0, m_listingSize = 0;
    qsizetype m_libraryAt = 0, m_librarySize = 0;
    qsizetype m_recordsAt = 0, m_recordsSize = 0;
};

// Every part of bytes; false, leaving contents empty, for anything encode
// would not have written for root.
bool decode(const QByteArray &bytes, const QString &root, Contents *contents);
// Reads and decodes the index file of root (see Stored::load and decode).
bool load(const QString &root, Contents *contents);
// Writes the index file of root atomically, making its folder (mode 0700);
// false with the reason in error.
bool save(const QString &root, const Contents &contents, QString *error);

} // namespace ScanIndex
