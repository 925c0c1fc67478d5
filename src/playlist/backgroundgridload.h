#pragma once

#include "core/textgrid.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

// Reads a kept grid file (the kept playlist) off the user-interface thread,
// so that a long list never holds up the start: start() copies the grid as it
// stands (at start: one empty row, its widths) and a worker reads the file
// into that copy as RestoreKeptGridFile does; finish() puts what was read in
// the grid in one reset, waiting for the worker when it still runs.
//
// Until then the grid keeps what it held, and the first change to it runs
// finish() before it is made (TextGridModel::setBeforeUse): no change is
// ever made to, and no save ever writes, a list without the file's rows.
// abandon() (a close during the load) stops the worker and drops what it
// read: nothing was put in the grid, and the file must be left as it is.
// Runs on the user-interface thread.
class BackgroundGridLoad : public QObject
{
    Q_OBJECT
public:
    BackgroundGridLoad(TextGridModel &grid, QString path, QObject *parent = nullptr);
    // Abandons a load that runs: the worker never outlives the grid.
    ~BackgroundGridLoad() override;

    void start();
    // From start() until finish() or abandon().
    bool isLoading() const { return m_loading; }
    // Puts the file's rows in the grid. Returns what RestoreKeptGridFile
    // returns: false, with the reason in *reason, for a file that is there
    // but was not read (the grid then holds what the failed read left). True
    // and nothing done when no load runs.
    bool finish(QString *reason = nullptr);
    void abandon();

signals:
    // Time for finish(): the worker has ended, or the grid is about to
    // change (finish() then runs after the signal when no receiver ran it).
    void ready();

private:
    struct Outcome
    {
        TextGridModel::Snapshot contents;
        bool restored = true;
        QString reason;
    };

    TextGridModel &m_grid;
    QString m_path;
    QFuture<void> m_running;
    std::shared_ptr<Outcome> m_outcome;
    std::shared_ptr<std::atomic_bool> m_stop;
    bool m_loading = false;
    bool m_abandoned = false;
};
