/*
 * Writes snapshots of a grid on a pool thread, one at a time. m_busy holds from runNow() until the
 * watcher's signal reaches ended(); start() calls in between only set m_waiting, so three of them
 * lead to one further save, with the grid as it is then.
 */
#include "playlist/backgroundgridsave.h"

#include "playlist/gridfile.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>

BackgroundGridSave::BackgroundGridSave(const TextGridModel &grid, QString path, QObject *parent)
    : QObject(parent), m_grid(grid), m_path(std::move(path))
{
}

BackgroundGridSave::~BackgroundGridSave()
{
    finish();
}

void BackgroundGridSave::start()
{
    if (isBusy()) {
        m_waiting = true;
        return;
    }
    runNow();
}

void BackgroundGridSave::runNow()
{
    m_waiting = false;
    std::shared_ptr<TextGridModel::Snapshot> snapshot;
    try {
        snapshot = std::make_shared<TextGridModel::Snapshot>(m_grid.snapshot());
    } catch (const std::exception &) {
        emit saved(false); // no memory for the copy: tried again at the next start
        return;
    }
    auto promise = std::make_shared<QPromise<bool>>();
    // Started here, so that the save counts as running (and finish() waits
    // for it) before the worker has taken it up.
    promise->start();
    m_running = promise->future();
    m_busy = true;
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        ended(watcher->future().resultCount() > 0 && watcher->future().result());
    });
    watcher->setFuture(m_running);
    QThreadPool::globalInstance()->start([promise, snapshot, path = m_path] {
        bool ok = true;
        try {
            SaveGridFile(*snapshot, path);
        } catch (const std::exception &) {
            ok = false;
        }
        promise->addResult(ok);
        promise->finish();
    });
}

void BackgroundGridSave::ended(bool ok)
{
    // Cleared before the signal, so a receiver may call start() and get its save at once; runNow()
    // then clears m_waiting, and no second save follows below.
    m_busy = false;
    emit saved(ok);
    if (m_waiting)
        runNow();
}

void BackgroundGridSave::finish()
{
    // m_busy stays set until the watcher reports, so a start() right after this is remembered and
    // run by ended().
    m_waiting = false;
    m_running.waitForFinished();
}
