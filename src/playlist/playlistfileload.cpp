#include "playlist/playlistfileload.h"

#include "core/smallfile.h"
#include "playlist/gridfile.h"
#include "playlist/playlistformats.h"
#include "playlist/playlistmodel.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <cstring>
#include <exception>
#include <memory>

namespace PlaylistFileLoad {
namespace {

using namespace PlaylistFormats;

// Rows are added this many at a time while songs come, the rest dropped at
// the end: one insertion per batch instead of one per song.
constexpr int GrowthRows = 64 * 1024;

GridFileError openFailure(const QString &path, const QString &reason)
{
    return GridFileError(QStringLiteral("Cannot open file ") + path, reason);
}

GridFileError tooLarge(const QString &path)
{
    return openFailure(path, QStringLiteral("文件太大"));
}

// Every byte of file, at most MaxBytes of them.
QByteArray readAllBytes(QFile &file, const QString &path)
{
    // Read with one byte to spare, so that a file over the bound is told apart.
    QByteArray bytes = file.read(MaxBytes + 1);
    if (bytes.size() > MaxBytes)
        throw tooLarge(path);
    return bytes;
}

// Songs into the rows of grid from row 0 on, by the title and address columns.
class SongRows
{
public:
    explicit SongRows(PlaylistModel &grid) : m_grid(grid) {}

    void add(QStringView title, QStringView address)
    {
        if (m_filled >= m_grid.rows())
            m_grid.setRows(m_filled + GrowthRows);
        m_grid.setCell(m_filled, PlaylistModel::Title, title);
        m_grid.setCell(m_filled, PlaylistModel::Address, address);
        ++m_filled;
    }
    // Back to one empty row, for a file read again from its start.
    void drop()
    {
        m_grid.setRows(1);
        m_grid.clearCells();
        m_filled = 0;
    }
    // The rows past the last song go; one row stays.
    void finish() { m_grid.setRows(std::max(1, m_filled)); }

private:
    PlaylistModel &m_grid;
    int m_filled = 0;
};

// An M3U file a piece at a time, each piece up to the last line end in about
// PieceBytes bytes: the file is never held whole unless it is not UTF-8.
void readM3uFile(QFile &file, const QString &path, PlaylistModel &grid, bool utf8Only)
{
    const QString folder = QFileInfo(path).absolutePath();
    // The texts take about the file's bytes, less its "#EXTINF:" parts.
    grid.reserveText(file.size());
    SongRows rows(grid);
    const auto song = [&rows](QStringView title, QStringView address) {
        rows.add(title, address);
    };
    M3uReader reader(folder, utf8Only, song);
    QByteArray buffer;
    qsizetype kept = 0; // the bytes of a line not yet ended, at the buffer's start
    qint64 total = 0;
    for (;;) {
        buffer.resize(kept + M3uReader::PieceBytes);
        const qint64 got = std::max<qint64>(
            0, file.read(buffer.data() + kept, M3uReader::PieceBytes));
        total += got;
        if (total > MaxBytes)
            throw tooLarge(path);
        const qsizetype end = kept + qsizetype(got);
        const QByteArrayView bytes(buffer.constData(), end);
        const bool atEnd = got == 0;
        const qsizetype cut = atEnd ? end : bytes.lastIndexOf('\n') + 1;
        if (cut > 0 && !reader.readPiece(bytes.first(cut))) {
            // Not UTF-8: read again, whole.
            rows.drop();
            if (!file.seek(0))
                throw openFailure(path, QStringLiteral("读取失败"));
            M3uReader whole(folder, utf8Only, song);
            whole.readWhole(readAllBytes(file, path));
            break;
        }
        if (atEnd || reader.isFull())
            break;
        std::memmove(buffer.data(), buffer.constData() + cut, size_t(end - cut));
        kept = end - cut;
    }
    rows.finish();
}

void readPlsFile(QFile &file, const QString &path, PlaylistModel &grid)
{
    const QList<Entry> entries = readPls(readAllBytes(file, path), QFileInfo(path).absolutePath());
    SongRows rows(grid);
    for (const Entry &entry : entries)
        rows.add(entry.title, entry.address);
    rows.finish();
}

} // namespace

TextGridModel::Snapshot readHere(const QString &path, int rows, const QList<int> &widths,
                                 int minimumColumns)
{
    PlaylistModel grid;
    grid.setMinimumColumns(minimumColumns);
    grid.setColumns(int(widths.size()));
    for (int c = 0; c < widths.size(); ++c)
        grid.setColumnWidth(c, widths[c]);
    // The cells read are announced together, not one signal each.
    grid.beginCellBatch();
    const Format format = formatOf(path);
    if (format == Format::Grid) {
        grid.setRows(rows);
        LoadGridFile(grid, path);
        grid.clearMarker();
    } else {
        QFile file(path);
        const QString refused = SmallFile::open(file, path);
        if (!refused.isEmpty())
            throw openFailure(path, refused);
        if (file.size() > MaxBytes)
            throw tooLarge(path);
        if (format == Format::Pls)
            readPlsFile(file, path, grid);
        else
            readM3uFile(file, path, grid, format == Format::M3u8);
    }
    grid.endCellBatch();
    return grid.takeSnapshot();
}

TextGridModel::Snapshot read(const TextGridModel &playlist, const QString &path)
{
    QList<int> widths;
    for (int c = 0; c < playlist.columns(); ++c)
        widths.append(playlist.columnWidth(c));
    struct Outcome
    {
        TextGridModel::Snapshot contents;
        std::exception_ptr failure;
    };
    auto outcome = std::make_shared<Outcome>();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(promise->future());
    QThreadPool::globalInstance()->start(
        [promise, outcome, path, rows = playlist.rows(), widths,
         minimum = playlist.minimumColumns()] {
            try {
                outcome->contents = readHere(path, rows, widths, minimum);
            } catch (...) {
                outcome->failure = std::current_exception();
            }
            promise->finish();
        });
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop also ends when the program is told to quit: the read still ends first.
    watcher.waitForFinished();
    if (outcome->failure)
        std::rethrow_exception(outcome->failure);
    return std::move(outcome->contents);
}

} // namespace PlaylistFileLoad
