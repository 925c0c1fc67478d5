// The library scanner on folders made on the spot, and the 8-bit tag rules.

#include "indextesting.h"
#include "libraryscanner.h"
#include "tagtext.h"

#include "core/text.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const Song *byPath(const Library &lib, const QString &relativePath)
{
    for (const Song &s : lib.songs()) {
        if (s.relativePath == relativePath)
            return &s;
    }
    return nullptr;
}

class TagLibrary : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_made = makeTagLibrary(s_dir->path() + "/music", s_dir->path() + "/outside");
    }
    static void TearDownTestSuite() { delete s_dir; }

    void SetUp() override
    {
        ASSERT_TRUE(s_made) << "make-tag-library.sh failed";
        QString error;
        ASSERT_TRUE(LibraryScanner::scan(root(), &m_library, &m_warnings, &error));
    }

    static QString root() { return s_dir->path() + "/music"; }

    static QTemporaryDir *s_dir;
    static bool s_made;
    Library m_library;
    QStringList m_warnings;
};

QTemporaryDir *TagLibrary::s_dir = nullptr;
bool TagLibrary::s_made = false;

} // namespace

TEST_F(TagLibrary, TitlesSingersAndAlbumsAsTheTagsSay)
{
    const struct { const char *path, *title, *singer, *album; } cases[] = {
        {"林晓雨/山谷回声/01 晨光.mp3", "晨光小调", "林晓雨", "山谷回声"},        // ID3v2.4 UTF-8
        {"Mira Stone/Night Ferry/02.mp3", "Blue Lanterns ★", "Mira Stone", "Night Ferry"}, // v2.3
        {"Mira Stone/Night Ferry/quiet.wma", "Quiet Harbor", "Mira Stone", "Night Ferry"}, // ASF
        {"gbk/haibian.mp3", "海边的风", "陈远航", "远航"},                         // ID3v1 GBK
        // GBK after Latin letters: the other fields and the folder decide.
        {"gbk/beyond.mp3", "海阔天空", "Beyond乐队", "gbk"},
        {"latin/senorita.mp3", "Señorita", "Björk", "Homogénique"},               // ID3v1 Latin-1
        // "ção" also reads as GBK; the Latin-1 singer decides.
        {"latin/coracao.mp3", "Coração", "João Gilberto", "Bossa"},
        // The same title alone: the folder name "Música" decides.
        {"Música/alone.mp3", "Coração", "", "Música"},
        {"Iron Owls - Loud Hours.mp3", "Loud Hours", "Iron Owls", ""},            // untagged
        {"雨桐乐队 - 星空下的约定.mp3", "星空下的约定", "雨桐乐队", ""},
    };
    for (const auto &c : cases) {
        const Song *s = byPath(m_library, QString::fromUtf8(c.path));
        ASSERT_TRUE(s) << c.path;
        EXPECT_EQ(s->title, QString::fromUtf8(c.title)) << c.path;
        EXPECT_EQ(s->singer, QString::fromUtf8(c.singer)) << c.path;
        EXPECT_EQ(s->album, QString::fromUtf8(c.album)) << c.path;
        EXPECT_GE(s->seconds, 1) << c.path;
    }
    EXPECT_EQ(m_library.songs().size(), std::size(cases));
}

// Files that cannot play are left out with one warning line each.
TEST_F(TagLibrary, CorruptEmptyAndOutsideFilesAreAbsent)
{
    for (const char *name : {"corrupt.mp3", "empty.mp3", "linked.mp3"}) {
        EXPECT_FALSE(byPath(m_library, name)) << name;
        EXPECT_EQ(m_warnings.filter(root() + "/" + name).size(), 1) << name;
    }
    EXPECT_TRUE(m_warnings.filter("outside the library").join("").contains("linked.mp3"));
    for (const ChartEntry &e : m_library.chart("topsongs")) {
        EXPECT_NE(e.title, QStringLiteral("corrupt"));
        EXPECT_NE(e.title, QStringLiteral("empty"));
    }
}

// Ids name what they are: adding songs (even ones sorting first) and scanning
// again keeps every address, and a removed song's id names nothing.
TEST_F(TagLibrary, IdsStayWhenSongsAreAdded)
{
    QHash<QString, QString> before; // relative path -> id
    for (const Song &s : m_library.songs())
        before.insert(s.relativePath, s.id);
    const QString singerId = m_library.singerNamed("Mira Stone")->id;

    QTemporaryDir copy;
    ASSERT_TRUE(QProcess::execute("cp", {"-a", root() + "/.", copy.path()}) == 0);
    ASSERT_TRUE(QFile::copy(root() + "/gbk/haibian.mp3", copy.path() + "/000 first.mp3"));
    ASSERT_TRUE(QFile::copy(root() + "/gbk/haibian.mp3", copy.path() + "/Mira Stone/a.mp3"));
    ASSERT_TRUE(QFile::remove(copy.path() + "/latin/coracao.mp3"));
    Library again;
    QStringList warnings;
    QString error;
    ASSERT_TRUE(LibraryScanner::scan(copy.path(), &again, &warnings, &error));
    ASSERT_EQ(again.songs().size(), m_library.songs().size() + 1);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const Song *s = again.song(it.value());
        if (it.key() == "latin/coracao.mp3") {
            EXPECT_FALSE(s);
            continue;
        }
        ASSERT_TRUE(s) << it.key().toStdString();
        EXPECT_EQ(s->relativePath, it.key());
    }
    EXPECT_EQ(again.singerNamed("Mira Stone")->id, singerId);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{12}$").match(singerId).hasMatch());
}

TEST(SiteScanner, LyricsBesideTheSongAndHiddenFolders)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/music";
    ASSERT_TRUE(makeTagLibrary(root, dir.path() + "/outside"));
    const QByteArray gbkLyric = Text::toGbk(QStringLiteral("[00:01.00]晨光小调\r\n[00:02.00]second"));
    writeFile(root + "/Iron Owls - Loud Hours.lrc", gbkLyric);
    ASSERT_TRUE(QDir().mkpath(root + "/.hidden"));
    ASSERT_TRUE(QFile::copy(root + "/gbk/haibian.mp3", root + "/.hidden/secret.mp3"));
    writeFile(root + "/notes.txt", "not a song");
    Library lib;
    QStringList warnings;
    QString error;
    ASSERT_TRUE(LibraryScanner::scan(root, &lib, &warnings, &error));
    EXPECT_EQ(lib.songs().size(), 10);
    const Song *named = byPath(lib, "Iron Owls - Loud Hours.mp3");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->lyricLines, (QStringList{QStringLiteral("晨光小调"), "second"}));
    EXPECT_FALSE(LibraryScanner::scan(root + "/missing", &lib, &warnings, &error));
}

// One field's bytes on their own, then fields decided together.
TEST(SiteTagText, EachFieldIsReadByItsEvidence)
{
    using R = TagText::Reading;
    const struct { QByteArray bytes; R reading; } fields[] = {
        {"plain", R::Ascii},
        {Text::toGbk(QStringLiteral("月亮")), R::Gbk},
        {Text::toGbk(QStringLiteral("联通")), R::Gbk}, // GBK that UTF-8 decoders may accept
        {QStringLiteral("晨光").toUtf8(), R::Utf8},
        {QStringLiteral("Café").toUtf8(), R::Utf8},
        {"Bj\xf6rk", R::Latin1},      // "ör" is a GBK extension pair
        {"Se\xf1orita", R::Latin1},
        {"Caf\xe9", R::Latin1},       // a lone lead byte at the end: no GBK
        {"M\xfcller", R::Latin1},
        {"Cora\xe7\xe3o", R::Either}, // "çã" is also a common GBK character
        {Text::toGbk(QStringLiteral("Beyond乐队")), R::Either},
    };
    for (const auto &f : fields)
        EXPECT_EQ(TagText::classify(f.bytes), f.reading) << f.bytes.toHex().constData();

    const struct { QList<QByteArray> fields; QStringList names; QStringList texts; } files[] = {
        // Undecided fields alone lean on their own bytes.
        {{"Cora\xe7\xe3o"}, {}, {QStringLiteral("Cora") + Text::fromGbk("\xe7\xe3") + "o"}},
        {{Text::toGbk(QStringLiteral("Beyond乐队"))}, {}, {QStringLiteral("Beyond乐队")}},
        // Other fields and the names break the tie.
        {{"Cora\xe7\xe3o", "Jo\xe3o"}, {}, {QStringLiteral("Coração"), QStringLiteral("João")}},
        {{"Cora\xe7\xe3o"}, {QStringLiteral("Música")}, {QStringLiteral("Coração")}},
        {{Text::toGbk(QStringLiteral("Beyond乐队"))}, {QStringLiteral("粤语")},
         {QStringLiteral("Beyond乐队")}},
        {{"\xd1\xe1\xf1" "ez"}, {}, {QStringLiteral("Ñáñez")}},
    };
    for (const auto &f : files)
        EXPECT_EQ(TagText::decode(f.fields, f.names), f.texts) << f.texts.join('|').toStdString();
}
