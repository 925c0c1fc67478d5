// The library scanner on a small folder made on the spot.

#include "libraryscanner.h"
#include "sitetext.h"

#include "core/text.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {


// A 0.2 s MP3 without tags, made with ffmpeg; metadata: extra -metadata pairs.
bool makeMp3(const QString &path, const QStringList &metadata = {})
{
    QStringList args{"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "sine=frequency=440:duration=0.2", "-map_metadata", "-1"};
    for (const QString &m : metadata)
        args << "-metadata" << m;
    args << "-c:a" << "libmp3lame" << path;
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", args);
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0;
}

QByteArray id3v1(const QByteArray &title, const QByteArray &artist, const QByteArray &album)
{
    auto field = [](QByteArray text, int size) { return text.leftJustified(size, '\0', true); };
    return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field("", 4)
        + field("", 30) + QByteArray(1, '\xff');
}

const Song *byTitle(const Library &lib, const QString &title)
{
    for (const Song &s : lib.songs()) {
        if (s.title == title)
            return &s;
    }
    return nullptr;
}

} // namespace

TEST(SiteScanner, TagsNamesFoldersLyricsAndWhatIsLeftOut)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString root = dir.path() + "/music";
    const QByteArray noise(2000, 'x');
    writeFile(root + "/Mira Stone - Night Song.mp3", noise);
    const QByteArray gbkLyric = Text::toGbk(QStringLiteral("[00:01.00]晨光小调\r\n[00:02.00]second"));
    ASSERT_FALSE(SiteText::isUtf8(gbkLyric)); // else the file would be read as UTF-8
    writeFile(root + "/Mira Stone - Night Song.lrc", gbkLyric);
    writeFile(root + QStringLiteral("/专辑甲/plain.WMA"), noise);
    writeFile(root + "/.hidden/secret.mp3", noise);
    writeFile(root + "/notes.txt", "not a song");
    writeFile(outside.path() + "/elsewhere.mp3", noise);
    ASSERT_TRUE(QFile::link(outside.path() + "/elsewhere.mp3", root + "/linked.mp3"));
    ASSERT_TRUE(makeMp3(root + "/tagged.mp3", {QStringLiteral("title=Mötley Crüe"),
                                               QStringLiteral("artist=晨光乐队")}));
    ASSERT_TRUE(makeMp3(root + "/gbk.mp3"));
    {
        QFile f(root + "/gbk.mp3");
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(id3v1(Text::toGbk(QStringLiteral("海边的风")), Text::toGbk(QStringLiteral("陈远航")),
                      "Blue"));
    }

    Library lib;
    QStringList warnings;
    QString error;
    ASSERT_TRUE(LibraryScanner::scan(root, &lib, &warnings, &error)) << error.toStdString();
    ASSERT_EQ(lib.songs().size(), 4);

    const Song *named = byTitle(lib, "Night Song");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->singer, QStringLiteral("Mira Stone"));
    EXPECT_EQ(named->album, QString());
    EXPECT_EQ(named->lyricLines, (QStringList{QStringLiteral("晨光小调"), "second"}));

    const Song *plain = byTitle(lib, "plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->extension, QStringLiteral("wma"));
    EXPECT_EQ(plain->album, QStringLiteral("专辑甲"));

    // Unicode tags stay as they are; GBK bytes in a Latin-1 tag are read as GBK.
    const Song *tagged = byTitle(lib, QStringLiteral("Mötley Crüe"));
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->singer, QStringLiteral("晨光乐队"));
    const Song *gbk = byTitle(lib, QStringLiteral("海边的风"));
    ASSERT_TRUE(gbk);
    EXPECT_EQ(gbk->singer, QStringLiteral("陈远航"));
    EXPECT_EQ(gbk->album, QStringLiteral("Blue"));

    EXPECT_TRUE(warnings.join('\n').contains("outside the library"));
    EXPECT_FALSE(LibraryScanner::scan(root + "/missing", &lib, &warnings, &error));
}

TEST(SiteScanner, Latin1RepairLeavesRealLatin1Alone)
{
    EXPECT_EQ(SiteText::repairLatin1(QString::fromLatin1(Text::toGbk(QStringLiteral("月亮")))),
              QStringLiteral("月亮"));
    // GBK that is also valid UTF-8, and UTF-8 Chinese that is also valid GBK.
    EXPECT_EQ(SiteText::repairLatin1(QString::fromLatin1(Text::toGbk(QStringLiteral("联通")))),
              QStringLiteral("联通"));
    EXPECT_EQ(SiteText::repairLatin1(QString::fromLatin1(QStringLiteral("晨光").toUtf8())),
              QStringLiteral("晨光"));
    EXPECT_EQ(SiteText::repairLatin1(QStringLiteral("Café")), QStringLiteral("Café"));
    EXPECT_EQ(SiteText::repairLatin1(QStringLiteral("plain")), QStringLiteral("plain"));
    EXPECT_EQ(SiteText::repairLatin1(QStringLiteral("晨光")), QStringLiteral("晨光"));
}
