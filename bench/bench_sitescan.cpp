// The site's scan of a music folder against a scan that only reads the tags.
//
// TUNVALE_BENCH_LIBRARY names the folder (scripts/bench-site.sh makes one of
// 5,000 tagged songs). The scan index goes to a temporary cache folder, never
// the user's.

#include "libraryscanner.h"
#include "scanindex.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

const char *const kMediaSuffixes[] = {"mp3", "wma", "ogg", "flac", "m4a", "wav", "rm"};

// The anchor: the same walk of the folder, and every media file opened once
// by the tag reader for its title, singer, album and length.
qsizetype tagReaderScan(const QString &root)
{
    QStringList paths;
    QDirIterator it(root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString suffix = it.fileInfo().suffix().toLower();
        if (std::any_of(std::begin(kMediaSuffixes), std::end(kMediaSuffixes),
                        [&suffix](const char *s) { return suffix == QLatin1String(s); }))
            paths << path;
    }
    std::sort(paths.begin(), paths.end());
    qsizetype read = 0;
    for (const QString &path : paths) {
        TagLib::FileRef ref(QFile::encodeName(path).constData(), true,
                            TagLib::AudioProperties::Fast);
        if (ref.isNull() || !ref.audioProperties() || !ref.tag())
            continue;
        const TagLib::String text =
            ref.tag()->title() + ref.tag()->artist() + ref.tag()->album();
        benchmark::DoNotOptimize(text.size());
        benchmark::DoNotOptimize(ref.audioProperties()->lengthInMilliseconds());
        ++read;
    }
    return read;
}

qsizetype siteScan(const QString &root)
{
    Library library;
    QStringList warnings;
    QString error;
    LibraryScanner::scan(root, &library, &warnings, &error);
    return library.songs().size();
}

double millisecondsOf(const auto &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Per turn: the anchor, the site's first start (no index), its restart (the
// index of the first start kept), in turns so that a busy machine slows all
// three alike. "start_ratio" and "restart_ratio" are the medians of the
// turns' ratios to the anchor, "restart_to_start" that of restart to start;
// the "_ms" counters are medians of the times.
void BM_SiteScanVsTagReader(benchmark::State &state)
{
    const QString root =
        QFileInfo(qEnvironmentVariable("TUNVALE_BENCH_LIBRARY")).canonicalFilePath();
    if (root.isEmpty()) {
        state.SkipWithError("TUNVALE_BENCH_LIBRARY must name a music folder "
                            "(scripts/bench-site.sh makes one)");
        return;
    }
    QTemporaryDir cache;
    const QByteArray userCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const QString index = ScanIndex::fileFor(root);

    tagReaderScan(root); // the folder into the page cache for all three
    std::vector<double> anchor, start, restart, startRatio, restartRatio, restartToStart;
    qsizetype songs = 0;
    for (auto _ : state) {
        const double a = millisecondsOf([&] { tagReaderScan(root); });
        QFile::remove(index);
        const double s = millisecondsOf([&] { songs = siteScan(root); });
        const double r = millisecondsOf([&] { siteScan(root); });
        anchor.push_back(a);
        start.push_back(s);
        restart.push_back(r);
        startRatio.push_back(s / a);
        restartRatio.push_back(r / a);
        restartToStart.push_back(r / s);
    }
    if (userCache.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", userCache);
    state.counters["songs"] = double(songs);
    state.counters["anchor_ms"] = medianOf(anchor);
    state.counters["start_ms"] = medianOf(start);
    state.counters["restart_ms"] = medianOf(restart);
    state.counters["start_ratio"] = medianOf(startRatio);
    state.counters["restart_ratio"] = medianOf(restartRatio);
    state.counters["restart_to_start"] = medianOf(restartToStart);
}
BENCHMARK(BM_SiteScanVsTagReader)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace
