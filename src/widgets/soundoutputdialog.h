#pragma once

#include "hosted/mediaplayer.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class QListWidget;

// "声音输出": the player's sound devices in a list, the back end's own choice
// shown as "自动" first, the device in use chosen; 确定 takes the chosen one.
class SoundOutputDialog : public QDialog
{
    Q_OBJECT
public:
    // current: the name of the device in use; one not listed (unplugged, say)
    // is listed after the others, so that it stays chosen until changed.
    SoundOutputDialog(const QList<MediaPlayer::AudioDevice> &devices, const QString &current,
                      QWidget *parent = nullptr);

    // The name of the device chosen in the list.
    QString chosenDevice() const;
    // What a device is called in the list.
    static QString caption(const MediaPlayer::AudioDevice &device);

    // Runs the dialog: the device chosen, or nothing when it was cancelled.
    static std::optional<QString> ask(QWidget *parent,
                                      const QList<MediaPlayer::AudioDevice> &devices,
                                      const QString &current);

private:
    QListWidget *m_list = nullptr;
};
