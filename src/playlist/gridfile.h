#pragma once

#include "core/textgrid.h"

#include <QString>

#include <functional>
#include <stdexcept>

class QIODevice;

// The grid text file: the line format in which the playlist, playlist files
// (".tvp") and the play history are kept. GB18030 bytes, no byte-order mark,
// every line written with CR LF; a line read ends at LF or CR LF.
//
//   size line   COLUMNS,ROWS              e.g. "5,2"
//   width line  cw COLUMN,PIXELS          e.g. "cw 1,157"
//   cell line   COLUMN,ROW,ESCAPED TEXT   the text may hold commas
//
// Escaping turns CR into TAB and LF into BS, so a cell never breaks its line.

// A grid file could not be created, written or opened. message() is the text
// shown in the error box: "Cannot Create " or "Cannot open file " followed by
// the path. reason(), when known, says what went wrong ("写入失败（No space left
// on device）"); what() (UTF-8) is the message, then "：" and the reason: the
// text the closing saves report.
class GridFileError : public std::runtime_error
{
public:
    explicit GridFileError(const QString &message, const QString &reason = QString());
    QString message() const { return m_message; }
    QString reason() const { return m_reason; }

private:
    QString m_message;
    QString m_reason;
};

namespace GridFile {

// Bounds applied to the size line, so that an absurd one cannot exhaust
// memory: at most 256 columns, at most 1,000,000 rows, and at most 5,000,000
// cells in all (the row count is lowered to fit). Larger counts are read as
// these bounds; nothing is reported.
constexpr int MaxColumns = 256;
constexpr int MaxRows = 1'000'000;
constexpr qint64 MaxCells = 5'000'000;
// The bound on a line read, so that a file of any size loads in bounded memory:
// a longer line keeps its first 65,536 bytes (fewer when a character would
// not fit whole), the rest of it is skipped and the next line reads as usual.
// Cell texts (titles, addresses, request texts) are far shorter.
constexpr qsizetype MaxLineBytes = 64 * 1024;
// The bound on a grid file read: a million rows of titles and addresses stay
// far below it, so that a file beyond it (gigabytes of nothing) is no list.
constexpr qint64 MaxFileBytes = qint64(256) << 20;

// Called after each line read, the size line included. It may let pending
// events run; the grid may then change under the load, and every later line
// is checked against the counts the grid has when that line is stored.
using LineCallback = std::function<void()>;

// Writes grid to device (open for writing): the size line, one width line per
// column, one cell line per non-empty cell, row by row. Returns false when the
// device refused a write.
bool write(const TextGridModel &grid, QIODevice *device);
// The same bytes from a snapshot; safe on any thread.
bool write(const TextGridModel::Snapshot &grid, QIODevice *device);
// Reads device (open for reading) into grid. Cells the file does not name keep
// their text as long as they lie inside the new counts. Malformed lines never
// fail: numbers without digits read as 0, lines outside the counts are ignored.
// The column count never drops below the grid's minimumColumns(): the columns
// past a smaller count in the file are emptied, and cell lines may fill them.
void read(TextGridModel &grid, QIODevice *device, const LineCallback &afterLine = {});

// A callback for read() that lets pending events of the calling thread run
// after every `lines` lines, so that a long load keeps the window responsive.
LineCallback pendingEventsEvery(int lines);

} // namespace GridFile

// Replaces the file at path with the grid through SaveFile::write (flushed and
// checked, then renamed over the old file; written in place in a folder that
// takes no new file). On failure the old file stays as it was. Throws
// GridFileError("Cannot Create " + path) with the reason.
void SaveGridFile(const TextGridModel &grid, const QString &path);
// The same from a snapshot, on any thread.
void SaveGridFile(const TextGridModel::Snapshot &grid, const QString &path);
// Reads the file at path into grid (see GridFile::read). The file is opened
// without blocking and must be a regular file of at most MaxFileBytes; else
// throws GridFileError("Cannot open file " + path) with the reason, leaving the
// grid unchanged.
void LoadGridFile(TextGridModel &grid, const QString &path,
                  const GridFile::LineCallback &afterLine = {});

// Start-up: reads a kept grid file (the kept playlist, the history) into grid.
// A missing file (a first start) leaves the grid as it is. One that is there
// but cannot be read (see LoadGridFile) leaves the grid as it is and returns
// false with the reason in *reason. Any other failure (memory running out on
// a bad file) never stops Tunvale starting: the grid is left at one empty row
// of its minimum columns and false is returned, so that the caller keeps the
// file from being written over by that empty grid.
bool RestoreKeptGridFile(TextGridModel &grid, const QString &path,
                         const GridFile::LineCallback &afterLine = {},
                         QString *reason = nullptr);
