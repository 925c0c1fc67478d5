#include "apprig.h"
#include "core/text.h"
#include "playback/transport.h"
#include "support/files.h"
#include "widgets/soundoutputdialog.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using Device = MediaPlayer::AudioDevice;

QStringList captions(const QListWidget &list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.item(i)->text();
    return out;
}

// Answers the next modal dialog: picks row of its device list and takes it.
void answerDialog(int row)
{
    QTimer::singleShot(0, [row] {
        auto *dialog = qobject_cast<SoundOutputDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QListWidget *>()->setCurrentRow(row);
        dialog->accept();
    });
}

} // namespace

// "自动" first, each device by its description and name, the device in use
// chosen, and one that is not there now still listed, so it stays chosen.
TEST(SoundOutput, DialogListsTheDevicesWithTheOneInUseChosen)
{
    const QList<Device> devices = {{"auto", "Autoselect device"},
                                   {"alsa/default", "Default (alsa)"},
                                   {"pulse", "pulse"}};
    SoundOutputDialog dialog(devices, QStringLiteral("alsa/default"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("声音输出"));
    auto *list = dialog.findChild<QListWidget *>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(captions(*list),
              (QStringList{"自动", "Default (alsa)（alsa/default）", "pulse"}));
    EXPECT_EQ(dialog.chosenDevice(), QStringLiteral("alsa/default"));

    SoundOutputDialog unplugged(devices, QStringLiteral("alsa/usb-gone"));
    auto *shown = unplugged.findChild<QListWidget *>();
    EXPECT_EQ(shown->count(), 4);
    EXPECT_EQ(shown->item(3)->text(), QStringLiteral("alsa/usb-gone"));
    EXPECT_EQ(unplugged.chosenDevice(), QStringLiteral("alsa/usb-gone"));
}

// "选项" → "声音输出..." hands the chosen device to the player and keeps it in
// tvl.ini; the next start gives it to the player before anything plays.
TEST(SoundOutput, TheChoiceIsKeptInTvlIni)
{
    AppRig rig;
    rig.start();
    rig.player->devices.append({QStringLiteral("alsa/hw:0,0"), QStringLiteral("HDA Intel")});
    answerDialog(1);
    rig.app->commands().run(CommandMap::ChooseSoundOutput);
    EXPECT_EQ(rig.player->device, QStringLiteral("alsa/hw:0,0"));
    rig.app->closeMainWindow();
    const QString ini = Text::fromGbk(readFile(rig.dir + QStringLiteral("tvl.ini")));
    EXPECT_TRUE(ini.contains(QStringLiteral("声音输出=alsa/hw:0,0"))) << ini.toStdString();

    rig.start();
    EXPECT_EQ(rig.player->device, QStringLiteral("alsa/hw:0,0"));
    EXPECT_TRUE(rig.player->calls.contains(QStringLiteral("device=alsa/hw:0,0")));
    EXPECT_TRUE(rig.messages.isEmpty()) << rig.messages.join('\n').toStdString();

    // Cancelled: nothing changes.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    rig.app->commands().run(CommandMap::ChooseSoundOutput);
    EXPECT_EQ(rig.player->device, QStringLiteral("alsa/hw:0,0"));
}

// A sound output that cannot open is said once in a message that names what
// to do, however many songs fail on it; a newly chosen device is said again.
TEST(SoundOutput, NoDeviceIsSaidOnceWithWhatToDo)
{
    AppRig rig;
    rig.start();
    const QString failure = QStringLiteral("无法打开音频输出：找不到声音设备（alsa）");
    for (int i = 0; i < 3; ++i) {
        rig.app->commands().run(CommandMap::PlayAddress, QStringLiteral("http://h/%1.mp3").arg(i));
        rig.player->raiseOutputError(failure);
        EXPECT_EQ(rig.app->panel().statusLine(), failure);
    }
    ASSERT_EQ(rig.messages.size(), 1) << rig.messages.join('\n').toStdString();
    EXPECT_EQ(rig.messages.first(), Transport::outputMessage(failure));
    EXPECT_TRUE(rig.messages.first().contains(QStringLiteral("“选项”→“声音输出...”")));
    EXPECT_TRUE(rig.messages.first().contains(QStringLiteral("TUNVALE_MPV_OPTIONS=ao=null")));

    answerDialog(0);
    rig.app->commands().run(CommandMap::ChooseSoundOutput);
    rig.player->raiseOutputError(failure);
    EXPECT_EQ(rig.messages.size(), 2);
}
