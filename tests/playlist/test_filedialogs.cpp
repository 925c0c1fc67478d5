// The Qt file dialogs behind the playlist's open and save commands, driven as
// a user drives them under the offscreen platform.

#include "playlist/playlistactions.h"
#include "widgets/qtuserdialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs answer on the file dialog as soon as it is open.
void whenDialogOpens(const std::function<void(QFileDialog *)> &answer)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->deleteLater();
        timer->stop();
        answer(dialog);
    });
    timer->start();
}

} // namespace

// The filter chosen in the save dialog decides the extension of a name typed
// without one; a filter that lists the given suffix, or none at all, keeps it.
TEST(FileDialogs, ChosenFilterDecidesTheSavedExtension)
{
    const struct { int downPresses; const char *want; } cases[] = {
        {0, "我的列表.tvp"}, {1, "我的列表.m3u"}, {2, "我的列表.pls"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.want);
        QTemporaryDir dir;
        QtUserDialogs dialogs;
        whenDialogOpens([&](QFileDialog *dialog) {
            dialog->setDirectory(dir.path());
            auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(types && name);
            for (int i = 0; i < c.downPresses; ++i)
                QTest::keyClick(types, Qt::Key_Down);
            name->setText(QStringLiteral("我的列表"));
            QTest::keyClick(name, Qt::Key_Return);
        });
        const QString path =
            dialogs.chooseFileToSave(PlaylistActions::PlaylistFileFilter,
                                                      QStringLiteral("tvp"), {}, {});
        EXPECT_EQ(path, dir.path() + QLatin1Char('/') + QString::fromUtf8(c.want));
    }

    const struct { const char *filter; const char *suffix; const char *want; } rules[] = {
        {"支持的音乐文件 (*.mp3 *.wma *.rm)", "wma", "wma"},
        {"支持的音乐文件 (*.mp3 *.wma *.rm)", "ogg", "mp3"},
        {"所有文件 (*)", "wma", "wma"},
        {"所有文件 (*.*)", "mp3", "mp3"},
        {"M3U 播放列表 (*.m3u *.m3u8)", "tvp", "m3u"},
    };
    for (const auto &r : rules) {
        const QString filter = QString::fromUtf8(r.filter);
        EXPECT_EQ(QtUserDialogs::saveSuffix(filter, QString::fromUtf8(r.suffix)),
                  QString::fromUtf8(r.want))
            << r.filter << " " << r.suffix;
    }
}

// A dialog never opens in a kernel file system, where listing the folder can
// block for good (/proc/kmsg): asked for one, or left there last time, it
// opens in the home instead.
TEST(FileDialogs, NeverOpenInAPseudoFileSystem)
{
    QStringList pseudo = {QStringLiteral("/proc"), QStringLiteral("/proc/self"),
                          QStringLiteral("/sys"), QStringLiteral("/sys/kernel")};
    if (QStorageInfo(QStringLiteral("/dev")).fileSystemType() == "devtmpfs")
        pseudo.append(QStringLiteral("/dev"));
    for (const QString &folder : pseudo)
        EXPECT_EQ(QtUserDialogs::usableFolder(folder), QDir::homePath()) << folder.toStdString();
    QTemporaryDir dir;
    EXPECT_EQ(QtUserDialogs::usableFolder(dir.path()), dir.path());
    EXPECT_EQ(QtUserDialogs::usableFolder(dir.path() + QStringLiteral("/gone")), QDir::homePath());

    QtUserDialogs dialogs;
    QString opened;
    whenDialogOpens([&](QFileDialog *dialog) {
        opened = dialog->directory().absolutePath();
        dialog->reject();
    });
    dialogs.chooseFilesToOpen(PlaylistActions::PlaylistFileFilter, QStringLiteral("/proc"), false);
    EXPECT_EQ(opened, QDir::homePath());
}
