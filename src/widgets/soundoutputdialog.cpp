/*
 * Lets the user pick one sound device from a modal list. ask() builds the dialog, runs it and
 * reads the choice through chosenDevice() while the dialog still exists. The constructor fills the
 * rows, pairing a readable caption() with the raw device name, and it is the raw name that goes
 * back to the caller.
 */
#include "widgets/soundoutputdialog.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int NameRole = Qt::UserRole;
} // namespace

SoundOutputDialog::SoundOutputDialog(const QList<MediaPlayer::AudioDevice> &devices,
                                     const QString &current, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("声音输出"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("选择播放歌曲的声音设备："), this);
    layout->addWidget(label);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("devices"));
    label->setBuddy(m_list);
    QList<MediaPlayer::AudioDevice> shown = devices;
    const bool listed = std::any_of(shown.begin(), shown.end(),
                                    [&](const auto &device) { return device.name == current; });
    // An empty current adds no row; the first device is then chosen further down.
    if (!listed && !current.isEmpty())
        shown.append({current, QString()});
    for (const MediaPlayer::AudioDevice &device : shown) {
        auto *item = new QListWidgetItem(caption(device), m_list);
        // The raw name travels with the row, so chosenDevice() never has to take the caption
        // apart.
        item->setData(NameRole, device.name);
        // Device names come from the sound system: shown as plain text.
        item->setToolTip(device.name.toHtmlEscaped());
        if (device.name == current)
            m_list->setCurrentItem(item);
    }
    // An empty list still has no current item after this, and chosenDevice() then gives an empty
    // string.
    if (!m_list->currentItem() && m_list->count() > 0)
        m_list->setCurrentRow(0);
    layout->addWidget(m_list);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(420, 260);
}

QString SoundOutputDialog::caption(const MediaPlayer::AudioDevice &device)
{
    if (device.name == MediaPlayer::autoAudioDevice())
        return QStringLiteral("自动");
    // Name "hw:0" with no description stays "hw:0"; with the description "Speakers" it becomes
    // "Speakers（hw:0）".
    if (device.description.isEmpty() || device.description == device.name)
        return device.name;
    return device.description + QStringLiteral("（") + device.name + QStringLiteral("）");
}

QString SoundOutputDialog::chosenDevice() const
{
    const QListWidgetItem *item = m_list->currentItem();
    return item ? item->data(NameRole).toString() : QString();
}

std::optional<QString> SoundOutputDialog::ask(QWidget *parent,
                                              const QList<MediaPlayer::AudioDevice> &devices,
                                              const QString &current)
{
    SoundOutputDialog dialog(devices, current, parent);
    // An empty name counts as cancelled, so accepting an empty list changes nothing for the
    // caller.
    if (dialog.exec() != QDialog::Accepted || dialog.chosenDevice().isEmpty())
        return std::nullopt;
    return dialog.chosenDevice();
}
