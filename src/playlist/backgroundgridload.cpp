/*
 * Reads a grid file on a pool thread into a grid of the worker's own, so the shown grid is touched
 * on its own thread alone. The result travels in a shared Outcome, which finish() takes after
 * waiting on the future. Whichever of finish() and abandon() comes first clears m_loading, and the
 * other then does nothing.
 */
#include "playlist/backgroundgridload.h"

#include "playlist/gridfile.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <exception>

namespace {

// Thrown between two lines of the file to end an abandoned load.
struct LoadAbandoned : std::exception
{
};

} // namespace

BackgroundGridLoad::BackgroundGridLoad(TextGridModel &grid, QString path, QObject *parent)
    : QObject(parent), m_grid(grid), m_path(std::move(path))
{
}

BackgroundGridLoad::~BackgroundGridLoad()
{
    if (m_loading)
        abandon();
}

void BackgroundGridLoad::start()
{
    if (m_loading)
        return;
    auto start = std::make_shared<TextGridModel::Snapshot>(m_grid.snapshot());
    m_outcome = std::make_shared<Outcome>();
    m_stop = std::make_shared<std::atomic_bool>(false);
    // A QPromise cannot be copied, so the worker's closure holds it through a shared pointer. It
    // is started here because waiting on a future not yet started returns at once, even with the
    // task still queued.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    m_running = promise->future();
    m_loading = true;
    m_abandoned = false;
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (m_loading)
            emit ready();
    });
    watcher->setFuture(m_running);
    m_grid.setBeforeUse([this] {
        emit ready();
        finish();
    });
    // The closure holds copies and shared pointers, not this object; minimumColumns() is read
    // here, before the worker runs.
    QThreadPool::globalInstance()->start([promise, start, outcome = m_outcome, stop = m_stop,
                                          path = m_path, minimum = m_grid.minimumColumns()] {
        try {
            TextGridModel grid(1, minimum);
            grid.setMinimumColumns(minimum);
            grid.adopt(std::move(*start));
            // RestoreKeptGridFile() sets a reason for a GridFileError only; after other exceptions
            // this text stands.
            outcome->reason = QStringLiteral("读取失败");
            const auto stopped = [&stop] {
                if (stop->load(std::memory_order_relaxed))
                    throw LoadAbandoned();
            };
            // LoadAbandoned is a std::exception, so RestoreKeptGridFile() catches it and the
            // abandoned read ends like a failed one, with false.
            outcome->restored = RestoreKeptGridFile(grid, path, stopped, &outcome->reason);
            outcome->contents = grid.takeSnapshot();
        } catch (const std::exception &) {
            // Memory ran out outside the read: the list starts empty and the
            // file keeps the user's list.
            outcome->restored = false;
        }
        promise->finish();
    });
}

bool BackgroundGridLoad::finish(QString *reason)
{
    if (!m_loading)
        return true;
    m_loading = false;
    // The hook goes before adopt(), which changes the grid and must not lead back here.
    m_grid.setBeforeUse({});
    m_running.waitForFinished();
    const std::shared_ptr<Outcome> outcome = std::exchange(m_outcome, {});
    if (outcome->restored || outcome->contents.rows() > 0)
        m_grid.adopt(std::move(outcome->contents));
    if (!outcome->restored && reason)
        *reason = outcome->reason;
    return outcome->restored;
}

void BackgroundGridLoad::abandon()
{
    if (!m_loading)
        return;
    m_loading = false;
    m_abandoned = true;
    m_grid.setBeforeUse({});
    // The worker looks at the flag after each line, so the wait below lasts until the line in hand
    // is done, not the whole file.
    m_stop->store(true);
    m_running.waitForFinished();
    m_outcome.reset();
}
