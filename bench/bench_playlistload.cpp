// A 1,000,000-row playlist loaded and saved the way the program does it
// (PlaylistActions: read on a worker while the event loop runs), in each
// format (.m3u, .tvp, .pls), the load against read(2) and the save against write(2) of
// the same file's bytes. A watchdog timer on the user-interface thread
// records the longest gap between its ticks during each load and save: the
// longest time the window would not have answered. The .tvp save is the kept
// list's save after a change (a snapshot written on a worker), the .m3u and
// .pls saves the file command's (also from a snapshot on a worker). The peak of the
// resident memory during the load, less what was resident before it, is set
// against the file's size. Last, the .tvp read as the start reads the kept
// list: on a worker, put in place when it ends.
//
//   build/bench/bench_playlistload [ROWS] [TRIALS]
#include "fakes/fakepageloader.h"
#include "fakes/fakeplayer.h"
#include "fakes/fakeuserdialogs.h"
#include "playlist/backgroundgridload.h"
#include "playlist/backgroundgridsave.h"
#include "playlist/gridfile.h"
#include "playlist/playlistactions.h"
#include "playlist/playlistformats.h"
#include "playlist/playlistmodel.h"
#include "playlist/sequencer.h"
#include "core/mainpanel.h"
#include "search/candidatelist.h"
#include "search/playbackattempt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int EventsEvery = 200; // as the program passes it

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Ticks every millisecond on the calling thread while it runs events; keeps
// the longest gap between ticks and the highest resident memory seen.
class Watchdog
{
public:
    Watchdog()
    {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        // Memory freed before is handed back first, so that the growth counts
        // every page the work touches, not only those beyond what the heap held.
        malloc_trim(0);
        m_longest = 0;
        m_peakKiB = m_baseKiB = residentKiB();
        m_clock.start();
        m_timer.start();
    }
    // Stops and counts the gap up to now.
    void stop()
    {
        tick();
        m_timer.stop();
    }
    double longestMs() const { return m_longest / 1e6; }
    qint64 growthKiB() const { return m_peakKiB - m_baseKiB; }

private:
    void tick()
    {
        m_longest = std::max(m_longest, m_clock.nsecsElapsed());
        m_clock.restart();
        if (++m_ticks % 16 == 0)
            m_peakKiB = std::max(m_peakKiB, residentKiB());
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
    qint64 m_baseKiB = 0;
    qint64 m_peakKiB = 0;
    qint64 m_ticks = 0;
};

// The playlist subsystem as the program wires it, with fakes for the player,
// the page loader and the dialogs.
struct Rig
{
    PlaylistModel playlist;
    CandidateList candidates;
    MainPanel panel;
    FakePlayer player;
    PlaybackAttempt attempt{candidates, player};
    FakePageLoader loader;
    FakeUserDialogs dialogs;
    Sequencer sequencer{playlist, candidates, attempt, panel, player};
    PlaylistActions actions{playlist, player, loader, sequencer, dialogs};
    Rig() { actions.setLoadCallback(GridFile::pendingEventsEvery(EventsEvery)); }
};

// Titles and addresses as a long list has them: one title in five Chinese,
// most addresses on a music server, the rest local files; short enough that
// a million of them stay inside the 64 MiB an M3U file may have.
void fill(PlaylistModel &playlist, int rows)
{
    playlist.setRows(rows);
    playlist.beginCellBatch();
    for (int r = 0; r < rows; ++r) {
        playlist.setTitle(r, r % 5 == 0 ? QStringLiteral("月亮代表我的心 %1").arg(r)
                                        : QStringLiteral("Song %1").arg(r));
        playlist.setAddress(r, r % 4 == 3 ? QStringLiteral("/m/a%1/%2.mp3").arg(r / 12).arg(r)
                                          : QStringLiteral("http://h:8631/%1.mp3").arg(r));
    }
    playlist.endCellBatch();
}

// The floor: read(2) of the file's bytes, then write(2) of them to a new
// file; the seconds of each.
std::pair<double, double> readWriteBytes(const QByteArray &from, const QByteArray &to)
{
    const auto start = std::chrono::steady_clock::now();
    const int in = open(from.constData(), O_RDONLY);
    std::vector<char> bytes(size_t(lseek(in, 0, SEEK_END)) + 1);
    lseek(in, 0, SEEK_SET);
    size_t got = 0;
    for (ssize_t n; (n = read(in, bytes.data() + got, bytes.size() - got)) > 0;)
        got += size_t(n);
    close(in);
    const auto read = std::chrono::steady_clock::now();
    const int out = open(to.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (size_t put = 0; put < got;) {
        const ssize_t n = write(out, bytes.data() + put, got - put);
        if (n <= 0)
            break;
        put += size_t(n);
    }
    close(out);
    const auto written = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(read - start).count(),
            std::chrono::duration<double>(written - read).count()};
}

double secondsOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The songs of a list file, as the file command reads them.
int rowsOf(const QString &path)
{
    Rig rig;
    rig.actions.loadPlaylistFile(path);
    return rig.playlist.rows();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Figures
{
    std::vector<double> loadRatio, saveRatio, loadMs, saveMs, loadGap, saveGap, memory;
};

// One trial of one format: the anchor, then the load and the save the user
// would run (the file command's save for the foreign formats, the kept
// list's save for the grid file).
void trial(const QString &path, const QString &copy, Figures &f, Watchdog &watchdog)
{
    const auto [readSeconds, writeSeconds] =
        readWriteBytes(QFile::encodeName(path), QFile::encodeName(copy));
    auto rig = std::make_unique<Rig>();
    watchdog.start();
    const double load = secondsOf([&] { rig->actions.loadPlaylistFile(path); });
    watchdog.stop();
    f.loadGap.push_back(watchdog.longestMs());
    f.memory.push_back(double(watchdog.growthKiB()) * 1024 / double(QFileInfo(path).size()));
    const bool grid = PlaylistFormats::formatOf(path) == PlaylistFormats::Format::Grid;
    rig->dialogs.saveAnswer = copy;
    watchdog.start();
    const double save = secondsOf([&] {
        if (!grid) {
            rig->actions.savePlaylistFile();
            return;
        }
        // As the kept list is saved after a change: a snapshot, written on a
        // worker while the event loop runs.
        BackgroundGridSave background(rig->playlist, copy);
        bool done = false;
        QObject::connect(&background, &BackgroundGridSave::saved, [&done] { done = true; });
        background.start();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    });
    watchdog.stop();
    f.saveGap.push_back(watchdog.longestMs());
    f.loadRatio.push_back(load / readSeconds);
    f.saveRatio.push_back(save / writeSeconds);
    f.loadMs.push_back(load * 1e3);
    f.saveMs.push_back(save * 1e3);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    const int trials = argc > 2 ? std::atoi(argv[2]) : 5;
    QTemporaryDir dir;
    const QStringList names = {QStringLiteral("list.m3u"), QStringLiteral("list.tvp"),
                               QStringLiteral("list.pls")};
    {
        Rig rig;
        fill(rig.playlist, rows);
        for (const QString &name : names) {
            // A PLS row takes three lines: half the rows keep the file inside
            // the 64 MiB a list file may have.
            if (name.endsWith(QStringLiteral(".pls")))
                rig.playlist.setRows(std::max(1, rows / 2));
            rig.dialogs.saveAnswer = dir.filePath(name);
            rig.actions.savePlaylistFile();
        }
    }
    Watchdog watchdog;
    std::printf("rows: %d, trials: %d; ratios: medians of per-trial ratios of the load to "
                "read(2) and of the save to write(2) of the file's bytes\n",
                rows, trials);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        const QString copy = dir.filePath(QStringLiteral("copy-") + name);
        Figures f;
        for (int t = 0; t < trials; ++t)
            trial(path, copy, f, watchdog);
        std::printf("%s (%.1f MB): load %.0f ms = %.1fx, save %.0f ms = %.1fx; longest UI gap "
                    "load %.0f ms, save %.0f ms; memory growth %.2fx the file\n",
                    qPrintable(QStringLiteral("%1, %2 rows").arg(name).arg(rowsOf(path))),
                    QFileInfo(path).size() / 1e6, median(f.loadMs),
                    median(f.loadRatio), median(f.saveMs), median(f.saveRatio),
                    median(f.loadGap), median(f.saveGap), median(f.memory));
    }
    // The .tvp as the start reads the kept list: on a worker, then put in
    // the list in one piece when the worker ends.
    std::vector<double> keptMs, keptGap;
    for (int t = 0; t < trials; ++t) {
        Rig rig;
        BackgroundGridLoad load(rig.playlist, dir.filePath(QStringLiteral("list.tvp")));
        bool done = false;
        QObject::connect(&load, &BackgroundGridLoad::ready, [&] {
            load.finish();
            done = true;
        });
        watchdog.start();
        keptMs.push_back(1e3 * secondsOf([&] {
            load.start();
            while (!done)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }));
        watchdog.stop();
        keptGap.push_back(watchdog.longestMs());
    }
    std::printf("list.tvp as the kept list at start, read on a worker: %.0f ms until it is in "
                "the list; longest UI gap %.0f ms\n",
                median(keptMs), median(keptGap));
    return 0;
}
