#include "playlist/gridfile.h"
#include "playlist/playlistmodel.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int Rows = 100'000;

// A playlist as it looks after a while: every row titled, most rows with a
// remembered address, one in five titles Chinese, the marker on one row.
void fill(PlaylistModel &playlist)
{
    playlist.setRows(Rows);
    for (int r = 0; r < Rows; ++r) {
        const QString title = r % 5 == 0 ? QStringLiteral("月亮代表我的心 %1").arg(r)
                                         : QStringLiteral("Song number %1").arg(r);
        playlist.setTitle(r, title);
        if (r % 4 != 3)
            playlist.setAddress(r, QStringLiteral("http://127.0.0.1:8631/media/%1.mp3").arg(r));
    }
    playlist.setPlayingRow(Rows / 2);
}

QByteArray savedPlaylist()
{
    PlaylistModel playlist;
    fill(playlist);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    GridFile::write(playlist, &buffer);
    return buffer.data();
}

void BM_SaveGridFile(benchmark::State &state)
{
    PlaylistModel playlist;
    fill(playlist);
    qint64 bytes = 0;
    for (auto _ : state) {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        GridFile::write(playlist, &buffer);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SaveGridFile)->Unit(benchmark::kMillisecond);

void BM_LoadGridFile(benchmark::State &state)
{
    const QByteArray file = savedPlaylist();
    for (auto _ : state) {
        PlaylistModel playlist;
        QBuffer buffer;
        buffer.setData(file);
        buffer.open(QIODevice::ReadOnly);
        GridFile::read(playlist, &buffer);
        benchmark::DoNotOptimize(playlist.rows());
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_LoadGridFile)->Unit(benchmark::kMillisecond);

// What a view reads: every cell's display text, as data() gives it, and every
// title as a search through the list reads it (cell()).
void BM_ReadCellsForTheView(benchmark::State &state)
{
    PlaylistModel playlist;
    fill(playlist);
    qint64 cells = 0;
    for (auto _ : state) {
        qsizetype units = 0;
        for (int r = 0; r < playlist.rows(); ++r) {
            for (int c = 0; c < playlist.columns(); ++c)
                units += playlist.data(playlist.index(r, c), Qt::DisplayRole).toString().size();
            units += playlist.cell(r, PlaylistModel::Title).size();
        }
        benchmark::DoNotOptimize(units);
        cells += qint64(playlist.rows()) * (playlist.columns() + 1);
    }
    state.SetItemsProcessed(cells);
}
BENCHMARK(BM_ReadCellsForTheView)->Unit(benchmark::kMillisecond);

// The floor: read(2) of the file's bytes and write(2) of them to a new file.
void readWriteBytes(const QByteArray &from, const QByteArray &to, qsizetype size)
{
    std::vector<char> bytes(size_t(size) + 1);
    const int in = open(from.constData(), O_RDONLY);
    qsizetype got = 0;
    for (ssize_t n; (n = read(in, bytes.data() + got, bytes.size() - size_t(got))) > 0;)
        got += n;
    close(in);
    const int out = open(to.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (qsizetype put = 0; put < got;) {
        const ssize_t n = write(out, bytes.data() + put, size_t(got - put));
        if (n <= 0)
            break;
        put += n;
    }
    close(out);
}

double secondsOf(const auto &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A playlist file loaded into a fresh playlist and saved again, against the
// floor on the same bytes, pair by pair (anchor, Tunvale, anchor, ...) so that
// a busy machine slows both alike; "ratio" is the median of the pairs' ratios.
// The save is the real one (temporary file, flush, fdatasync, rename);
// "ratio_unsynced" has the same load and the same bytes written straight to a
// file instead, the cost of the format alone. "load_ms" and "save_ms" are the
// medians of the two halves. Building and freeing the playlist object stays
// outside the timings.
void BM_LoadSaveVsReadWrite(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.tvp"));
    const QString copy = dir.filePath(QStringLiteral("copy.tvp"));
    {
        PlaylistModel playlist;
        fill(playlist);
        SaveGridFile(playlist, path);
    }
    const qsizetype size = QFileInfo(path).size();
    std::vector<double> ratios;
    std::vector<double> unsyncedRatios;
    std::vector<double> loads;
    std::vector<double> saves;
    for (auto _ : state) {
        const double anchor = secondsOf([&] {
            readWriteBytes(QFile::encodeName(path), QFile::encodeName(copy), size);
        });
        auto playlist = std::make_unique<PlaylistModel>();
        const double load = secondsOf([&] { LoadGridFile(*playlist, path); });
        const double save = secondsOf([&] { SaveGridFile(*playlist, copy); });
        const double written = secondsOf([&] {
            QFile file(copy);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            GridFile::write(*playlist, &file);
        });
        ratios.push_back((load + save) / anchor);
        unsyncedRatios.push_back((load + written) / anchor);
        loads.push_back(load * 1e3);
        saves.push_back(save * 1e3);
    }
    state.counters["ratio"] = medianOf(ratios);
    state.counters["ratio_unsynced"] = medianOf(unsyncedRatios);
    state.counters["load_ms"] = medianOf(loads);
    state.counters["save_ms"] = medianOf(saves);
    state.SetBytesProcessed(state.iterations() * size * 2);
}
BENCHMARK(BM_LoadSaveVsReadWrite)->Unit(benchmark::kMillisecond);

} // namespace
