#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

class QIODevice;

#include <functional>
#include <string>

// The playlist files other players write, beside Tunvale's own ".tvp" grid
// files. Pure: bytes in, entries out, and back.
//
//   M3U   "#EXTM3U", then per song "#EXTINF:SECONDS,TITLE" and its address
//         line. Read as UTF-8 when the bytes are valid UTF-8, else as GBK.
//   M3U8  the same, always UTF-8.
//   PLS   "[playlist]", "FileN=", "TitleN=", "LengthN=", "NumberOfEntries=",
//         "Version=2". Read by the M3U rule for its text.
//
// A title comes from #EXTINF (M3U) or TitleN (PLS), else from the address's
// file name. Addresses are kept as written, except that a relative path is
// resolved against the playlist's folder and a "file://" address becomes its
// local path. Tunvale writes UTF-8 with LF line ends; a song without an
// address, which no other player can list, is written as a comment line of
// its own ("#TUNVALE-TITLE:TITLE" in M3U, ";TUNVALE-TITLE:TITLE" in PLS, whose
// FileN numbers and NumberOfEntries then count the songs with an address
// alone), so that it survives a round trip through Tunvale. A TitleN without a
// FileN, as earlier Tunvale lists have them, is read as such a row too.
namespace PlaylistFormats {

enum class Format { Grid, M3u, M3u8, Pls };

// By the file name's extension, any letter case; everything else is Grid.
Format formatOf(const QString &path);

struct Entry
{
    QString title;
    QString address;
    bool operator==(const Entry &) const = default;
};

// An entry whose texts live elsewhere (the playlist's cells), for a save that
// copies no text.
struct EntryView
{
    QAnyStringView title;
    QAnyStringView address;
};

// The bound on a playlist file read: far beyond any real list.
constexpr qint64 MaxBytes = 64 * 1024 * 1024;
// The songs read from one file at most, the rows a grid file may hold; an M3U
// file's later songs are not read, so that millions of short lines cannot
// exhaust memory. A line over 65,536 characters is skipped.
constexpr int MaxEntries = 1'000'000;
// Lines longer than this many characters are skipped, as the grid file cuts
// its lines.
constexpr qsizetype MaxLineChars = 64 * 1024;

// Reads an M3U list a piece at a time, so that a long list is read in the
// memory of a piece and its songs go straight where they are kept; the songs
// come as readM3u() gives them.
class M3uReader
{
public:
    // About this many bytes of the file per piece: a few milliseconds of work.
    static constexpr qsizetype PieceBytes = 512 * 1024;
    // Called for each song read, in order; the texts are valid during the call.
    using Song = std::function<void(QStringView title, QStringView address)>;

    // folder and utf8Only as for readM3u(). A reader that does not start at
    // the file's start takes the lines after a song's address line (no title
    // waits for an address there) and drops no byte-order mark.
    M3uReader(QString folder, bool utf8Only, Song song, bool atFileStart = true);
    // Takes the next piece of the file, taken as UTF-8: whole lines, each
    // piece but the file's last ending with LF. Returns false, having taken
    // nothing of the piece, when it is not valid UTF-8: the whole file must
    // then be read again by a new reader's readWhole(), because such a file
    // is decoded whole (a bad GBK sequence may take in the line end after it).
    bool readPiece(QByteArrayView piece);
    // Takes the whole file at once, by readM3u()'s rule for its text.
    void readWhole(const QByteArray &bytes);
    // MaxEntries songs were taken: the rest of the file is not read.
    bool isFull() const { return m_songs >= MaxEntries; }

private:
    void takeText(QStringView text);
    bool takeLine(QStringView line);
    void takeAddress(QStringView written);

    QString m_folder;
    Song m_song;
    std::u16string m_title; // the #EXTINF title waiting for its address
    QStringDecoder m_utf8;
    QString m_text; // the piece decoded, reused
    qsizetype m_songs = 0;
    bool m_utf8Only = false;
    bool m_started = false;
};

// folder: the playlist's folder, for relative paths (no trailing "/" needed).
QList<Entry> readM3u(const QByteArray &bytes, const QString &folder, bool utf8Only);
QByteArray writeM3u(const QList<Entry> &entries);
QByteArray writeM3uViews(const QList<EntryView> &entries);
// The same bytes written to device (open for writing) a block at a time, the
// count entries given by entryAt(0) on: a long list is never held twice.
// False when the device refused a write.
bool writeM3u(QIODevice *device, qsizetype count,
              const std::function<EntryView(qsizetype)> &entryAt);
QList<Entry> readPls(const QByteArray &bytes, const QString &folder);
QByteArray writePls(const QList<Entry> &entries);

// What a playlist line names, as Tunvale keeps an address: a scheme address
// as written, "file://" as its local path, a relative path joined to folder
// with "\" taken as "/" (lists written on Windows).
QString resolveAddress(const QString &written, const QString &folder);

} // namespace PlaylistFormats
