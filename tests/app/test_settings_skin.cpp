#include "app/settings.h"
#include "app/skin.h"
#include "core/text.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

class Skins : public ::testing::Test
{
protected:
    void TearDown() override { qApp->setStyleSheet(QString()); }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir m_dir;
};

QColor probeColor()
{
    QLabel probe;
    probe.setObjectName(u("probe"));
    probe.resize(20, 20);
    return probe.grab().toImage().pixelColor(10, 10);
}

} // namespace

// The file's style sheet reaches every widget of the application.
TEST_F(Skins, LoadAppliesTheStyleSheetToTheApplication)
{
    const QByteArray sheet = "QLabel#probe { background: rgb(10, 200, 30); }";
    const QString path = writeFile(u("green.skn"), sheet);
    SkinManager skins;
    QStringList changes;
    QObject::connect(&skins, &SkinManager::currentPathChanged,
                     [&](const QString &p) { changes << p; });
    skins.load(path);
    EXPECT_EQ(qApp->styleSheet(), QString::fromLatin1(sheet));
    EXPECT_EQ(probeColor(), QColor(10, 200, 30));
    EXPECT_EQ(skins.currentPath(), path);
    EXPECT_EQ(skins.caption(), u("当前皮肤:green.skn"));
    EXPECT_EQ(changes, QStringList{path});
}

// With no file under the path, the path becomes current and the look stays.
TEST_F(Skins, MissingFileKeepsTheLook)
{
    qApp->setStyleSheet(u("QLabel#probe { background: rgb(0, 0, 255); }"));
    SkinManager skins;
    skins.load(m_dir.filePath(u("gone.skn")));
    skins.load(m_dir.path()); // a folder is no skin file either
    EXPECT_EQ(skins.currentPath(), m_dir.path());
    EXPECT_EQ(probeColor(), QColor(0, 0, 255));
}

// A program folder copied elsewhere: the settings still name the old folder's
// skin, which is gone, so the skin of that name in the copy's own skin folder
// is applied, while the stored path stays as it was read and goes back into
// the settings unchanged.
TEST_F(Skins, SkinOfAMovedFolderComesFromTheOwnSkinFolder)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(u("skin")));
    writeFile(u("skin/蓝色.skn"), "QLabel#probe { background: rgb(0, 0, 200); }");
    const struct { const char *stored; bool applied; } cases[] = {
        {"/old/place/skin/蓝色.skn", true},
        {"C:\\Tunvale\\skin\\蓝色.skn", true},
        {"/old/place/skin/other.skn", false}, // no skin of that name here either
        {"/old/place/skin/", false},
    };
    for (const auto &c : cases) {
        qApp->setStyleSheet(QString());
        SkinManager skins;
        skins.setOwnSkinFolder(m_dir.filePath(u("skin")));
        skins.load(u(c.stored));
        EXPECT_EQ(probeColor() == QColor(0, 0, 200), c.applied) << c.stored;
        EXPECT_EQ(skins.currentPath(), u(c.stored));
    }

    // Through the settings file: the stored value survives a run.
    const QByteArray ini = Text::toGbk(u("[程序参数]\r\n皮肤=/old/place/skin/蓝色.skn\r\n"));
    writeFile(u("tvl.ini"), ini);
    qApp->setStyleSheet(QString());
    SkinManager skins;
    skins.setOwnSkinFolder(m_dir.filePath(u("skin")));
    Settings settings;
    settings.read(m_dir.path(), [&](const QString &path) { skins.load(path); });
    EXPECT_EQ(probeColor(), QColor(0, 0, 200));
    EXPECT_EQ(skins.caption(), u("当前皮肤:蓝色.skn"));
    settings.skinPath = skins.currentPath();
    settings.write(m_dir.path());
    QFile written(m_dir.filePath(u("tvl.ini")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith(ini));

    // A skin that is still where the settings say wins over the own folder's.
    const QString kept = writeFile(u("蓝色.skn"), "QLabel#probe { background: rgb(0, 90, 0); }");
    skins.load(kept);
    EXPECT_EQ(probeColor(), QColor(0, 90, 0));
}

// The own skin folder is the one beside the executable unless set.
TEST_F(Skins, OwnSkinFolderIsBesideTheExecutable)
{
    SkinManager skins;
    EXPECT_EQ(skins.ownSkinFolder(), QCoreApplication::applicationDirPath() + u("/skin/"));
    skins.setOwnSkinFolder(u("/opt/tunvale/skin"));
    EXPECT_EQ(skins.ownSkinFolder(), u("/opt/tunvale/skin/"));
}

// A file that cannot be used leaves the look and fails, yet its path is the
// current one, so that it is what the closing saves.
TEST_F(Skins, OversizedFileFailsButBecomesCurrent)
{
    const QString path = writeFile(u("huge.skn"), "QLabel {}");
    QFile(path).resize(SkinManager::MaximumFileSize + 1);
    SkinManager skins;
    EXPECT_THROW(skins.load(path), std::runtime_error);
    EXPECT_EQ(skins.currentPath(), path);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

// Skin files in UTF-8 and in GBK both read right.
TEST_F(Skins, StyleSheetEncodings)
{
    const QString sheet = u("QLabel { font-family: \"文泉驿微米黑\"; }");
    SkinManager skins;
    skins.load(writeFile(u("utf8.skn"), sheet.toUtf8()));
    EXPECT_EQ(qApp->styleSheet(), sheet);
    skins.load(writeFile(u("gbk.skn"), Text::toGbk(sheet)));
    EXPECT_EQ(qApp->styleSheet(), sheet);
}

TEST_F(Skins, CaptionNamesTheFile)
{
    const struct { const char *path, *caption; } cases[] = {
        {"/opt/tunvale/skin/default.skn", "当前皮肤:default.skn"},
        {"C:\\Tunvale\\skin\\蓝色.skn", "当前皮肤:蓝色.skn"},
        {"d:midnight.skn", "当前皮肤:midnight.skn"},
        {"", "当前皮肤:"},
    };
    for (const auto &c : cases) {
        SkinManager skins;
        skins.load(u(c.path));
        EXPECT_EQ(skins.caption(), u(c.caption)) << c.path;
    }
}

TEST_F(Skins, ChooseLoadsUnlessCancelled)
{
    SkinManager skins;
    skins.load(u("/before.skn"));
    EXPECT_FALSE(skins.choose(QString()));
    EXPECT_EQ(skins.currentPath(), u("/before.skn"));

    const QString path = writeFile(u("chosen.skn"), "QLabel#probe { background: rgb(9, 9, 9); }");
    EXPECT_TRUE(skins.choose(path));
    EXPECT_EQ(skins.caption(), u("当前皮肤:chosen.skn"));
    EXPECT_EQ(probeColor(), QColor(9, 9, 9));
}

// The dialog opens in the program's skin folder, titled and filtered for skin
// files, and hands back the chosen file, or nothing when cancelled.
TEST_F(Skins, DialogOffersSkinFiles)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(u("skin")));
    const QString skinFile = writeFile(u("skin/midnight.skn"), "QLabel {}");
    for (const bool accept : {true, false}) {
        QString title, folder;
        QStringList filters;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                // Never leave a dialog waiting for a user who is not there.
                for (QWidget *widget : QApplication::topLevelWidgets()) {
                    if (auto *other = qobject_cast<QDialog *>(widget))
                        other->reject();
                }
                FAIL() << "no skin dialog";
            }
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            folder = dialog->directory().absolutePath();
            if (accept) {
                dialog->selectFile(skinFile);
                static_cast<QDialog *>(dialog)->accept();
            } else {
                dialog->reject();
            }
        });
        const QString chosen = SkinDialog::ask(nullptr, m_dir.path() + u("/"));
        EXPECT_EQ(title, u("选择皮肤"));
        EXPECT_EQ(filters, QStringList{u("皮肤文件(*.skn)")});
        EXPECT_EQ(folder, m_dir.path() + u("/skin"));
        EXPECT_EQ(chosen, accept ? skinFile : QString());
    }
}
