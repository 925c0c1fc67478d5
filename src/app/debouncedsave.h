#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class TextGridModel;

// Saves a model shortly after it changes: every change (cells, rows, columns,
// widths, a reset) restarts a quiet period of delayMs, and the save runs once the
// model has been quiet that long, so a long import writes once. A crash or a
// power cut then loses at most the last changes. The save reports nothing: a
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

private:
    void changed();

    std::function<void()> m_save;
    QTimer m_timer;
    bool m_armed = false;
    bool m_dirty = false;
    bool m_stopped = false;
};
