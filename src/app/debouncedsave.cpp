#include "app/debouncedsave.h"

#include "core/textgrid.h"

DebouncedSave::DebouncedSave(TextGridModel &model, std::function<void()> save,
                             int delayMs, QObject *parent)
    : QObject(parent), m_save(std::move(save))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(delayMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_dirty = false;
        try {
            m_save();
        } catch (...) {
            // Tried again at the next change; the closing saves report it.
        }
    });
    connect(&model, &QAbstractItemModel::dataChanged, this, &DebouncedSave::changed);
    connect(&model, &QAbstractItemModel::rowsInserted, this, &DebouncedSave::changed);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, &DebouncedSave::changed);
    connect(&model, &QAbstractItemModel::columnsInserted, this, &DebouncedSave::changed);
    connect(&model, &QAbstractItemModel::columnsRemoved, this, &DebouncedSave::changed);
    connect(&model, &QAbstractItemModel::modelReset, this, &DebouncedSave::changed);
    connect(&model, &QAbstractItemModel::layoutChanged, this, &DebouncedSave::changed);
    connect(&model, &TextGridModel::columnWidthChanged, this, &DebouncedSave::changed);
}

void DebouncedSave::changed()
{
    m_dirty = true;
    // A change while a save is due is saved with it: a stream of changes
    // (a batch download's progress) never holds a save back.
    if (m_armed && !m_stopped && !m_timer.isActive())
        m_timer.start();
}

void DebouncedSave::arm()
{
    m_armed = true;
    if (m_dirty && !m_stopped)
        m_timer.start();
}

void DebouncedSave::stop()
{
    m_stopped = true;
    m_timer.stop();
}

void DebouncedSave::discardChanges()
{
    m_dirty = false;
    m_timer.stop();
}
