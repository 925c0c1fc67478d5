#include "app/inifile.h"
#include "core/smallfile.h"
#include "core/text.h"
#include "support/processlimits.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QByteArray gbk(const char *utf8)
{
    return Text::toGbk(QString::fromUtf8(utf8));
}

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

TEST(IniFile, LooksUpLikeWindows)
{
    const IniFile file = IniFile::fromBytes(gbk("; comment=not a key\r\n"
                                                "[Main]\r\n"
                                                "  Skin = /a/b.skn  \r\n"
                                                "Type=mp3\r\n"
                                                "Type=wma\r\n"
                                                "#hidden=1\r\n"
                                                "[其他]\r\n"
                                                "Type=ogg\r\n"
                                                "空=\r\n"
                                                "[main]\r\n"
                                                "Late=1"));
    const struct { const char *section, *key, *value; bool present; } cases[] = {
        {"main", "skin", "/a/b.skn", true},  // names without regard to case, value trimmed
        {"MAIN", "TYPE", "mp3", true},       // the first of two keys wins
        {"其他", "type", "ogg", true},
        {"其他", "空", "", true},             // present and empty
        {"main", "late", "", false},         // a repeated section is not searched
        {"main", "#hidden", "", false},      // comments hold no keys
        {"", "; comment", "", false},
        {"none", "type", "", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(file.contains(u(c.section), u(c.key)), c.present) << c.section << c.key;
        EXPECT_EQ(file.value(u(c.section), u(c.key), u("-")), c.present ? u(c.value) : u("-"))
            << c.section << c.key;
    }
}

// The second byte of many GBK characters is "]", "[" or "\\" (廬 is 8F 5D):
// sections, keys and values holding them are found, and a changed value
// changes its line instead of adding a second section.
TEST(IniFile, GbkSecondBytesAreNoMarkers)
{
    ASSERT_EQ(gbk("廬乚乕乗"), QByteArray("\x8f\x5d\x81\x5d\x81\x5b\x81\x5c"));
    const struct { const char *section, *key, *value; } cases[] = {
        {"廬山", "皮肤", "/opt/廬山/乗.skn"},
        {"廬", "廬", "廬"}, // the section ends in 8F 5D, then "]"
        {"乚乕乗", "俔", "匽"},
        {"程序参数", "僝", "a=b]"},
    };
    for (const auto &c : cases) {
        const QString key = u(c.key);
        const QByteArray original = gbk("[") + Text::toGbk(u(c.section)) + "]\r\n"
                                    + Text::toGbk(key) + "=" + Text::toGbk(u(c.value)) + "\r\n";
        IniFile file = IniFile::fromBytes(original);
        EXPECT_TRUE(file.contains(u(c.section), key)) << c.section;
        EXPECT_EQ(file.value(u(c.section), key), u(c.value)) << c.section;

        file.setValue(u(c.section), key, u("新"));
        EXPECT_EQ(file.toBytes(), gbk("[") + Text::toGbk(u(c.section)) + "]\r\n"
                                      + Text::toGbk(key) + "=" + gbk("新") + "\r\n")
            << c.section;
        EXPECT_EQ(IniFile::fromBytes(file.toBytes()).value(u(c.section), key), u("新"));
    }
}

// Only the line of the changed key changes; every other byte, line end and the
// unended last line included, stays.
TEST(IniFile, SetValueTouchesOnlyItsLine)
{
    const QByteArray original = gbk("; 设置\r\n"
                                    "[程序参数]\r\n"
                                    "皮肤 = old.skn\r\n"
                                    "未知=保留\r\n"
                                    "\r\n"
                                    "[别的]\n"
                                    "x=1");
    IniFile file = IniFile::fromBytes(original);
    EXPECT_EQ(file.toBytes(), original);

    file.setValue(u("程序参数"), u("皮肤"), u("old.skn")); // same value: line kept
    EXPECT_EQ(file.toBytes(), original);

    file.setValue(u("程序参数"), u("皮肤"), u("新.skn"));
    file.setValue(u("程序参数"), u("默认音乐类型"), u("wma"));
    file.setValue(u("别的"), u("y"), u("2"));
    file.setValue(u("站点"), u("搜索站点"), u("h:1"));
    EXPECT_EQ(file.toBytes(), gbk("; 设置\r\n"
                                  "[程序参数]\r\n"
                                  "皮肤 = 新.skn\r\n"
                                  "未知=保留\r\n"
                                  "默认音乐类型=wma\r\n"
                                  "\r\n"
                                  "[别的]\n"
                                  "x=1\r\n"
                                  "y=2\r\n"
                                  "[站点]\r\n"
                                  "搜索站点=h:1\r\n"));
}

TEST(IniFile, NewLinesFollowTheFilesLineEnd)
{
    IniFile file = IniFile::fromBytes("[a]\nk=v\n");
    file.setValue(u("A"), u("K2"), u("w"));
    EXPECT_EQ(file.toBytes(), QByteArray("[a]\nk=v\nK2=w\n"));

    IniFile empty;
    empty.setValue(u("s"), u("k"), u("v"));
    EXPECT_EQ(empty.toBytes(), QByteArray("[s]\r\nk=v\r\n"));
}

// A line break in a value would let it write lines of its own into the file.
TEST(IniFile, RefusesWhatNoLineCanHold)
{
    IniFile file;
    EXPECT_THROW(file.setValue(u("s"), u("k"), u("a\n[站点]\n搜索站点=evil")),
                 std::invalid_argument);
    EXPECT_THROW(file.setValue(u("s"), u("k=x"), u("v")), std::invalid_argument);
    EXPECT_THROW(file.setValue(u("s]"), u("k"), u("v")), std::invalid_argument);
    EXPECT_THROW(file.setValue(u("s"), u(" "), u("v")), std::invalid_argument);
    EXPECT_TRUE(file.toBytes().isEmpty());
}

// A file far over the bound (a sparse one of gigabytes) is refused, naming
// the file, and never read into memory.
TEST(IniFile, OversizedFileIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u("tvl.ini"));
    for (const qint64 size : {SmallFile::MaxBytes + 1, qint64(3) << 30}) {
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(gbk("[程序参数]\r\n默认音乐类型=wma\r\n"));
            ASSERT_TRUE(file.resize(size));
        }
        AddressSpaceLimit limit(256 << 20);
        try {
            IniFile::load(path);
            ADD_FAILURE() << size << " bytes were read";
        } catch (const SmallFile::TooLarge &e) {
            EXPECT_TRUE(u(e.what()).contains(path)) << e.what();
            EXPECT_TRUE(u(e.what()).contains(u("过大"))) << e.what();
        }
    }
    QFile(path).resize(SmallFile::MaxBytes);
    EXPECT_EQ(IniFile::load(path).value(u("程序参数"), u("默认音乐类型")), u("wma"));
}

TEST(IniFile, LoadAndSave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u("tvl.ini"));
    EXPECT_TRUE(IniFile::load(path).toBytes().isEmpty()); // missing: empty
    EXPECT_TRUE(IniFile::load(dir.path()).toBytes().isEmpty()); // a folder: empty

    IniFile file;
    file.setValue(u("程序参数"), u("默认音乐类型"), u("月"));
    file.save(path);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), gbk("[程序参数]\r\n默认音乐类型=月\r\n"));
    EXPECT_EQ(IniFile::load(path).value(u("程序参数"), u("默认音乐类型")), u("月"));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files) == QStringList{u("tvl.ini")});

    const QString unwritable = dir.filePath(u("missing-folder/tvl.ini"));
    try {
        file.save(unwritable);
        FAIL() << "save into a missing folder succeeded";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(unwritable)) << e.what();
    }
}
