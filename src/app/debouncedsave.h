#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class TextGridModel;

// Saves a model shortly after it changes: the first change (cells, rows,
// columns, widths, a reset) after a save starts a wait of delayMs, and the save
// runs when it ends, taking every change made meanwhile; later changes do not
// push it back. A change is thus on disk at most delayMs (and the save's own
// time) after it was made, whatever follows, and a crash or a power cut loses
// no older change. The save reports nothing: a
// failing save is tried again at the next change and named by the closing
// saves. Nothing is saved before arm(): changes until then are remembered and
// saved once it is called. Runs on the user-interface thread.
class DebouncedSave : public QObject
{
    Q_OBJECT
public:
    DebouncedSave(TextGridModel &model, std::function<void()> save, int delayMs,
                  QObject *parent = nullptr);

    void arm();
    bool isPending() const { return m_timer.isActive(); }
    // No save runs after this (the closing sequence saves for itself).
    void stop();
    // Forgets the changes seen so far (a list read back from its own file):
    // no save is due for them.
    void discardChanges();

private:
    void changed();

    std::function<void()> m_save;
    QTimer m_timer;
    bool m_armed = false;
    bool m_dirty = false;
    bool m_stopped = false;
};
