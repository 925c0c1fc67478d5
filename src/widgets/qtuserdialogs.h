#pragma once

#include "core/userdialogs.h"

#include <QPointer>
#include <QWidget>

// The playlist's dialogs as Qt dialogs and message boxes, modal over parent
// (which may be null or go away before the dialogs do).
class QtPlaylistDialogs final : public PlaylistDialogs
{
public:
    explicit QtPlaylistDialogs(QWidget *parent = nullptr) : m_parent(parent) {}

    void setParent(QWidget *parent) { m_parent = parent; }

    QStringList chooseFilesToOpen(const QString &filter, const QString &folder,
                                  bool several) override;
    QString chooseFileToSave(const QString &filter) override;
    void showMessage(const QString &text) override;
    void showError(const QString &text) override;

private:
    QPointer<QWidget> m_parent;
};
