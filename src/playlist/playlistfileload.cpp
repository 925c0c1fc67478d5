#include "playlist/playlistfileload.h"

#include "core/smallfile.h"
#include "playlist/gridfile.h"
#include "playlist/playlistformats.h"
#include "playlist/playlistmodel.h"
#include "playlist/whiledrawing.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace PlaylistFileLoad {
namespace {

using namespace PlaylistFormats;

// Rows are added this many at a time while songs come, the rest dropped at
// the end: one insertion per batch instead of one per song.
constexpr int GrowthRows = 64 * 1024;
constexpr int PieceGrowthRows = 4 * 1024;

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

// The end (after its LF) of the last line of bytes after which a piece may
// end: an address line (it starts with "/" or an ASCII letter or digit and
// is short enough to be a song), after which no #EXTINF title waits. bytes
// start at a line start. -1 when there is none.
qsizetype cutAfterAddress(QByteArrayView bytes)
{
    for (qsizetype lf = bytes.lastIndexOf('\n'); lf > 0; lf = bytes.lastIndexOf('\n', lf - 1)) {
        qsizetype end = lf;
        if (bytes[end - 1] == '\r')
            --end;
        qsizetype start = end;
        while (start > 0 && bytes[start - 1] != '\n' && bytes[start - 1] != '\r'
               && end - start <= MaxLineChars)
            --start;
        const char first = start < end ? bytes[start] : '\0';
        const bool plain = first == '/' || (first >= '0' && first <= '9')
                        || (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
        if (plain && end - start <= MaxLineChars)
            return lf + 1;
    }
    return -1;
}

// The songs of one piece of an M3U file, read apart from the others.
struct PieceSongs
{
    TextGridModel::Snapshot rows;
    int songs = 0;
    bool utf8 = true;
};

PieceSongs readM3uPiece(const QByteArray &piece, const QString &folder, bool utf8Only,
                        bool atFileStart)
{
    TextGridModel grid(1, PlaylistModel::ColumnCount);
    grid.beginCellBatch();
    grid.reserveText(piece.size());
    grid.reserveRows(int(std::min<qsizetype>(MaxEntries, piece.size() / 2 + 1)));
    int filled = 0;
    const auto song = [&](QStringView title, QStringView address) {
        // A piece holds thousands of songs, not a list's worth.
        if (filled >= grid.rows())
            grid.setRows(filled + PieceGrowthRows);
        grid.setCell(filled, PlaylistModel::Title, title);
        grid.setCell(filled, PlaylistModel::Address, address);
        ++filled;
    };
    M3uReader reader(folder, utf8Only, song, atFileStart);
    PieceSongs read;
    read.utf8 = reader.readPiece(piece);
    grid.endCellBatch();
    read.songs = filled;
    read.rows = grid.takeSnapshot();
    return read;
}

// Pieces of an M3U file read by a few threads at once, their songs put in a
// grid in order as they come. Each piece ends after an address line, so no
// piece depends on the one before it. Runs on the thread that owns the grid.
class M3uPieces
{
public:
    M3uPieces(PlaylistModel &grid, QString folder, bool utf8Only)
        : m_grid(grid), m_folder(std::move(folder)), m_utf8Only(utf8Only)
    {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned threads = std::clamp(cores - 1, 1u, 4u);
        for (unsigned t = 0; t < threads; ++t) {
            try {
                m_threads.emplace_back([this] { work(); });
            } catch (const std::system_error &) {
                break; // the pieces are read by fewer threads, or here
            }
        }
    }
    ~M3uPieces()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
            m_queue.clear();
        }
        m_wake.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    // Hands in the next piece. Meanwhile the songs of the pieces read so far
    // go in the grid, and it waits while enough pieces are on their way, so
    // that the file is never held whole.
    void add(QByteArray piece)
    {
        const int index = m_next++;
        if (m_threads.empty()) {
            store(index, readM3uPiece(piece, m_folder, m_utf8Only, index == 0));
        } else {
            std::lock_guard lock(m_mutex);
            m_queue.push_back({index, std::move(piece)});
            m_wake.notify_one();
        }
        const int most = int(m_threads.size()) + 2;
        takeIn(most);
    }
    // Waits for every piece handed in and puts its songs in the grid, from
    // its first row on, MaxEntries at most. False when a piece was not
    // UTF-8: the grid then holds some of the songs.
    bool finish()
    {
        takeIn(1);
        if (m_songs > 0)
            m_grid.removeRowAt(0); // the grid's own empty row
        return !m_notUtf8;
    }
    bool isFull() const { return m_songs >= MaxEntries; }
    bool notUtf8() const { return m_notUtf8; }

private:
    struct Piece
    {
        int index;
        QByteArray bytes;
    };

    // Puts the songs of the pieces read, in order, in the grid until fewer
    // than `most` pieces are on their way (or a piece is not UTF-8).
    void takeIn(int most)
    {
        while (!m_notUtf8 && m_next - m_appended >= most) {
            PieceSongs piece;
            {
                std::unique_lock lock(m_mutex);
                m_done.wait(lock, [&] { return m_failure || m_ready.contains(m_appended); });
                if (m_failure)
                    std::rethrow_exception(m_failure);
                piece = std::move(m_ready[m_appended]);
                m_ready.erase(m_appended);
            }
            ++m_appended;
            if (!piece.utf8) {
                m_notUtf8 = true;
                return;
            }
            const int count = std::min(piece.songs, MaxEntries - m_songs);
            m_grid.appendRows(piece.rows, count);
            m_songs += count;
        }
    }

    void work()
    {
        for (;;) {
            Piece piece;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_closing || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                piece = std::move(m_queue.front());
                m_queue.pop_front();
            }
            try {
                store(piece.index,
                      readM3uPiece(piece.bytes, m_folder, m_utf8Only, piece.index == 0));
            } catch (...) {
                std::lock_guard lock(m_mutex);
                if (!m_failure)
                    m_failure = std::current_exception();
                m_done.notify_all();
            }
        }
    }
    void store(int index, PieceSongs songs)
    {
        std::lock_guard lock(m_mutex);
        m_ready[index] = std::move(songs);
        m_done.notify_all();
    }

    PlaylistModel &m_grid;
    QString m_folder;
    bool m_utf8Only;
    int m_next = 0;     // the index of the next piece handed in
    int m_appended = 0; // the pieces whose songs are in the grid
    int m_songs = 0;
    bool m_notUtf8 = false;
    std::mutex m_mutex;
    std::condition_variable m_wake; // a piece to read, or the end
    std::condition_variable m_done; // a piece was read
    std::deque<Piece> m_queue;
    std::map<int, PieceSongs> m_ready;
    std::exception_ptr m_failure;
    bool m_closing = false;
    std::vector<std::thread> m_threads;
};

// An M3U file in pieces of about PieceBytes, each up to an address line's
// end, read by a few threads: the file is never held whole unless it is not
// UTF-8, which is read again, whole.
void readM3uFile(QFile &file, const QString &path, PlaylistModel &grid, bool utf8Only)
{
    const QString folder = QFileInfo(path).absolutePath();
    // The texts take about the file's bytes, less its "#EXTINF:" parts, and a
    // song takes two bytes at least. Room never written is never touched.
    grid.reserveText(file.size());
    grid.reserveRows(int(std::min<qint64>(MaxEntries, file.size() / 2 + 1)));
    bool utf8 = true;
    {
        M3uPieces pieces(grid, folder, utf8Only);
        QByteArray buffer;
        qsizetype kept = 0; // the bytes not yet handed in, at the buffer's start
        qint64 total = 0;
        for (;;) {
            buffer.resize(kept + M3uReader::PieceBytes);
            const qint64 got = std::max<qint64>(
                0, file.read(buffer.data() + kept, M3uReader::PieceBytes));
            total += got;
            if (total > MaxBytes)
                throw tooLarge(path);
            const qsizetype end = kept + qsizetype(got);
            const bool atEnd = got == 0;
            const qsizetype cut =
                atEnd ? end : cutAfterAddress(QByteArrayView(buffer.constData(), end));
            if (cut <= 0 && !atEnd) {
                kept = end; // no place to cut yet: read on
                continue;
            }
            pieces.add(QByteArray(buffer.constData(), cut));
            if (atEnd || pieces.isFull() || pieces.notUtf8())
                break;
            std::memmove(buffer.data(), buffer.constData() + cut, size_t(end - cut));
            kept = end - cut;
        }
        utf8 = pieces.finish();
    }
    if (!utf8) {
        SongRows rows(grid);
        rows.drop();
        const auto song = [&rows](QStringView title, QStringView address) {
            rows.add(title, address);
        };
        if (!file.seek(0))
            throw openFailure(path, QStringLiteral("读取失败"));
        M3uReader whole(folder, utf8Only, song);
        whole.readWhole(readAllBytes(file, path));
        rows.finish();
    }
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
    TextGridModel::Snapshot contents;
    WhileDrawing::run([&contents, path, rows = playlist.rows(), widths,
                       minimum = playlist.minimumColumns()] {
        contents = readHere(path, rows, widths, minimum);
    });
    return contents;
}

} // namespace PlaylistFileLoad
