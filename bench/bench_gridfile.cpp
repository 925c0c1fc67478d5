#include "playlist/gridfile.h"
#include "playlist/playlistmodel.h"

#include <QBuffer>

#include <benchmark/benchmark.h>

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

} // namespace
