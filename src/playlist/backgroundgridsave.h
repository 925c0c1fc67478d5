#pragma once

#include "core/textgrid.h"

#include <QFuture>
#include <QObject>
#include <QString>

// Saves a grid to its file off the user-interface thread: start() takes a
// snapshot of the grid at once, as it stands, and a worker writes it
// (SaveGridFile: the old file stays whole until the new one replaces it). One
// save runs at a time; a start() while one runs is remembered, and its
// snapshot is taken when the running save ends, so that the file always ends
// with the grid as it was last asked for. A failed save is dropped, to be
// tried again at the next start(). Runs on the user-interface thread.
class BackgroundGridSave : public QObject
{
    Q_OBJECT
public:
    BackgroundGridSave(const TextGridModel &grid, QString path, QObject *parent = nullptr);
    // Waits for a save that runs (the file is never left to a worker alone).
    ~BackgroundGridSave() override;

    void start();
    // Drops a waiting save and waits until the running one has ended: after
    // this nothing writes the file until the next start(). The closing
    // sequence calls it before it writes the file itself.
    void finish();
    // From start() until its save has ended and been reported.
    bool isBusy() const { return m_busy; }

signals:
    // A save ended; ok is false when the file could not be written.
    void saved(bool ok);

private:
    void runNow();
    void ended(bool ok);

    const TextGridModel &m_grid;
    QString m_path;
    QFuture<bool> m_running;
    bool m_busy = false;
    bool m_waiting = false;
};
