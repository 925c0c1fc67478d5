/*
 * Writes a playlist to disk in the format the path's extension names. save() freezes the list in a
 * snapshot and has a worker run write() on it, so the worker never reads the live model. M3U and
 * PLS output carries only the title and address columns.
 */
#include "playlist/playlistfilesave.h"

#include "core/savefile.h"
#include "playlist/gridfile.h"
#include "playlist/playlistformats.h"
#include "playlist/playlistmodel.h"
#include "playlist/whiledrawing.h"

namespace PlaylistFileSave {

void write(const TextGridModel::Snapshot &playlist, const QString &path)
{
    using namespace PlaylistFormats;
    const Format format = formatOf(path);
    if (format == Format::Grid) {
        SaveGridFile(playlist, path);
        return;
    }
    QAnyStringView texts[PlaylistModel::ColumnCount];
    playlist.cellViews(0, texts);
    // One row without a title or an address is the empty list.
    const bool empty = playlist.rows() == 1 && texts[PlaylistModel::Title].isEmpty()
                    && texts[PlaylistModel::Address].isEmpty();
    // A single blank row gives 0, so an M3U file holds just its header; two blank rows are both
    // written, as title-only lines.
    const int rows = empty ? 0 : playlist.rows();
    // The snapshot's own texts, uncopied, until the bytes are made.
    const auto entryAt = [&playlist, &texts](qsizetype row) {
        playlist.cellViews(int(row), texts);
        return EntryView{texts[PlaylistModel::Title], texts[PlaylistModel::Address]};
    };
    try {
        if (format == Format::Pls) {
            // writePls() takes owned strings, so this branch copies every song, while M3U streams
            // views.
            QList<Entry> copies;
            copies.reserve(rows);
            for (int r = 0; r < rows; ++r) {
                const EntryView entry = entryAt(r);
                copies.append({entry.title.toString(), entry.address.toString()});
            }
            SaveFile::write(path, writePls(copies));
        } else {
            SaveFile::write(path, [&](QIODevice *device) {
                return writeM3u(device, rows, entryAt);
            });
        }
    } catch (const SaveFileError &error) {
        // Callers then handle one error type for every format.
        throw GridFileError(QStringLiteral("Cannot Create ") + path, error.reason());
    }
}

void save(const TextGridModel &playlist, const QString &path)
{
    const TextGridModel::Snapshot snapshot = playlist.snapshot();
    // Capturing snapshot by reference relies on run() returning only after write() has ended.
    WhileDrawing::run([&snapshot, path] { write(snapshot, path); });
}

} // namespace PlaylistFileSave
