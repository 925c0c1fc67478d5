#include "app/settings.h"
#include "app/skin.h"
#include "core/text.h"
#include "support/processlimits.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

class SettingsFile : public ::testing::Test
{
protected:
    QString programDir() const { return m_dir.path() + u("/"); }
    QString iniPath() const { return programDir() + u("tvl.ini"); }

    void writeIni(const QByteArray &bytes)
    {
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray iniBytes() const
    {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

} // namespace

// First start: defaults, and the closing creates the file with both keys (and
// the site hosts), as GBK with Windows line ends.
TEST_F(SettingsFile, MissingFileGivesDefaultsAndIsCreatedAtClosing)
{
    Settings settings;
    QStringList loaded;
    settings.read(programDir(), [&](const QString &path) { loaded << path; });
    const QString skin = programDir() + u("skin/default.skn");
    EXPECT_EQ(settings.skinPath, skin);
    EXPECT_EQ(loaded, QStringList{skin});
    EXPECT_TRUE(settings.musicType.isEmpty());
    EXPECT_EQ(settings.searchSiteHost, u("127.0.0.1:8631"));
    EXPECT_EQ(settings.chartSiteHost, u("127.0.0.1:8631"));

    settings.write(m_dir.path()); // the folder without its "/" works alike
    EXPECT_EQ(iniBytes(), Text::toGbk(u("[程序参数]\r\n皮肤=") + skin
                                      + u("\r\n默认音乐类型=\r\n"
                                          "[站点]\r\n搜索站点=127.0.0.1:8631\r\n"
                                          "排行站点=127.0.0.1:8631\r\n")));
}

// Whatever media type the file holds is kept and written back as it stands.
TEST_F(SettingsFile, MediaTypeKeptAsTheFileHoldsIt)
{
    for (const char *type : {"wma", "ogg", "a", "1", "mp3"}) {
        writeIni(Text::toGbk(u("[程序参数]\r\n默认音乐类型=") + u(type) + u("\r\n")));
        Settings settings;
        settings.read(programDir());
        EXPECT_EQ(settings.musicType, u(type));
        settings.write(programDir());
        Settings again;
        again.read(programDir());
        EXPECT_EQ(again.musicType, u(type));
    }
}

// A read and a write with nothing changed leave the file byte for byte; a
// changed value changes its line only.
TEST_F(SettingsFile, UnknownContentSurvivesByteForByte)
{
    const QByteArray original = Text::toGbk(u("; Tunvale 设置\r\n"
                                              "[界面]\r\n"
                                              "字体=宋体\r\n"
                                              "\r\n"
                                              "[程序参数]\r\n"
                                              "皮肤=/opt/皮肤/蓝色.skn\r\n"
                                              "默认音乐类型=wma\r\n"
                                              "以后=保留\r\n"
                                              "[站点]\r\n"
                                              "搜索站点 = mp3.example:80\r\n"
                                              "排行站点=chart.example\r\n"
                                              "[尾]\r\n"
                                              "; 完"));
    writeIni(original);
    Settings settings;
    settings.read(programDir());
    EXPECT_EQ(settings.skinPath, u("/opt/皮肤/蓝色.skn"));
    EXPECT_EQ(settings.searchSiteHost, u("mp3.example:80"));
    EXPECT_EQ(settings.chartSiteHost, u("chart.example"));
    settings.write(programDir());
    EXPECT_EQ(iniBytes(), original);

    settings.musicType = u("a");
    settings.write(programDir());
    QByteArray expected = original;
    expected.replace(Text::toGbk(u("默认音乐类型=wma")), Text::toGbk(u("默认音乐类型=a")));
    EXPECT_EQ(iniBytes(), expected);
}

// A skin that exists but cannot be loaded ends the block: the media type stays
// empty, while what was read before it stays.
TEST_F(SettingsFile, FailingSkinEndsTheBlock)
{
    writeIni(Text::toGbk(u("[程序参数]\r\n皮肤=/x/broken.skn\r\n默认音乐类型=wma\r\n"
                           "[站点]\r\n搜索站点=s:1\r\n")));
    Settings settings;
    EXPECT_NO_THROW(settings.read(programDir(), [](const QString &) {
        throw std::runtime_error("broken");
    }));
    EXPECT_EQ(settings.skinPath, u("/x/broken.skn"));
    EXPECT_TRUE(settings.musicType.isEmpty());
    EXPECT_EQ(settings.searchSiteHost, u("s:1"));
}

// A deleted skin: the look stays, the caption names the deleted file, and the
// same path goes back into the file at closing.
TEST_F(SettingsFile, DeletedSkinIsNamedAndWrittenBack)
{
    const QString gone = programDir() + u("skin/已删除.skn");
    writeIni(Text::toGbk(u("[程序参数]\r\n皮肤=") + gone + u("\r\n")));
    qApp->setStyleSheet(u("QLabel { color: red; }"));

    SkinManager skins;
    Settings settings;
    settings.read(programDir(), [&](const QString &path) { skins.load(path); });
    EXPECT_EQ(skins.currentPath(), gone);
    EXPECT_EQ(skins.caption(), u("当前皮肤:已删除.skn"));
    EXPECT_EQ(qApp->styleSheet(), u("QLabel { color: red; }"));

    settings.skinPath = skins.currentPath();
    settings.write(programDir());
    Settings again;
    again.read(programDir());
    EXPECT_EQ(again.skinPath, gone);
    qApp->setStyleSheet(QString());
}

// A settings file that exists but cannot be read is never replaced by one that
// would lose its contents.
TEST_F(SettingsFile, UnreadableFileIsNotOverwritten)
{
    ASSERT_TRUE(QDir().mkdir(iniPath()));
    Settings settings;
    settings.read(programDir());
    EXPECT_EQ(settings.musicType, QString());
    try {
        settings.write(programDir());
        FAIL() << "write over an unreadable file succeeded";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(iniPath())) << e.what();
    }
    EXPECT_TRUE(QFileInfo(iniPath()).isDir());
}

// A settings file over the bound reads as missing (the default skin is
// loaded), and the closing refuses to write over it, naming the file.
TEST_F(SettingsFile, OversizedFileGivesDefaultsAndIsNotOverwritten)
{
    writeIni(Text::toGbk(u("[程序参数]\r\n默认音乐类型=wma\r\n")));
    const qint64 size = qint64(3) << 30;
    ASSERT_TRUE(QFile(iniPath()).resize(size));
    AddressSpaceLimit limit(256 << 20);

    Settings settings;
    QStringList loaded;
    settings.read(programDir(), [&](const QString &path) { loaded << path; });
    EXPECT_EQ(loaded, QStringList{programDir() + u("skin/default.skn")});
    EXPECT_EQ(settings.musicType, QString());
    try {
        settings.write(programDir());
        FAIL() << "an oversized settings file was replaced";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(iniPath())) << e.what();
    }
    EXPECT_EQ(QFileInfo(iniPath()).size(), size);
}
