#include "hostilefiles.h"

#include "app/fileassociation.h"
#include "app/requesthistoryfile.h"
#include "app/settings.h"
#include "app/skin.h"
#include "core/text.h"
#include "playlist/gridfile.h"
#include "playlist/historymodel.h"
#include "playlist/playlistformats.h"
#include "playlist/playlistmodel.h"
#include "playlist/playlistrig.h"
#include "support/failure.h"
#include "support/files.h"
#include "support/processlimits.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

// The readers of every file Tunvale reads, called directly with the hostile
// forms of their files: what each one makes of them, in bounded memory.

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Memory a reader may take beyond what the process holds: far more than any
// of these files needs, far less than reading a 2 GB file whole would.
constexpr qint64 Headroom = qint64(512) << 20;

// Runs read under the memory bound; the text of what it threw, or empty.
QString boundedFailure(const std::function<void()> &read, qint64 headroom = Headroom)
{
    AddressSpaceLimit limit(headroom);
    EXPECT_TRUE(limit.active());
    return failureOf(read);
}

} // namespace

// Size, width and cell lines with counts no save writes: the grid keeps to
// its bounds and its minimum of columns, lines outside the counts are
// ignored, and nothing is reported.
TEST(HostileReaders, GridCountsKeepToTheBounds)
{
    const struct {
        const char *name;
        QByteArray bytes;
        int rows;
        int columns;
        QStringList titles; // the playlist's titles, row by row, from row 0
    } cases[] = {
        {"2,000,000,000 rows and columns", "2000000000,2000000000\r\n1,0,A\r\n", 19531, 256,
         {u("A")}},
        {"2,000,000,000 rows", "5,2000000000\r\n1,999999,A\r\n1,1000000,B\r\n",
         GridFile::MaxRows, 5, {}},
        {"negative counts", "-5,-7\r\n1,0,A\r\n1,1,B\r\n", 1, 5, {u("A")}},
        {"30-digit counts", "999999999999999999999999999999,999999999999999999999999999999\r\n"
                            "1,0,A\r\n", 19531, 256, {u("A")}},
        {"30-digit and negative cell places",
         "5,2\r\n999999999999999999999999999999,0,A\r\n1,999999999999999999999999999999,B\r\n"
         "-1,0,C\r\n1,-1,D\r\n1,1,E\r\n", 2, 5, {QString(), u("E")}},
        {"widths of no column",
         "5,1\r\ncw 2000000000,5\r\ncw -3,5\r\ncw 1,-2000000000\r\n1,0,A\r\n",
         1, 5, {u("A")}},
        {"no digits at all", "x,y\r\nz\r\n1,0,A\r\n", 1, 5, {u("A")}},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(u("list_history.txt"));
        writeFile(path, c.bytes);
        PlaylistModel playlist;
        EXPECT_EQ(boundedFailure([&] { LoadGridFile(playlist, path); }), QString()) << c.name;
        EXPECT_EQ(playlist.rows(), c.rows) << c.name;
        EXPECT_EQ(playlist.columns(), c.columns) << c.name;
        for (int r = 0; r < c.titles.size(); ++r)
            EXPECT_EQ(playlist.title(r), c.titles[r]) << c.name << " row " << r;
        // The playlist saves again, within the bounds.
        SaveGridFile(playlist, path);
        EXPECT_TRUE(readFile(path).startsWith(
            QStringLiteral("%1,%2\r\n").arg(c.columns).arg(c.rows).toLatin1()))
            << c.name;
    }
}

// NUL bytes and invalid GBK inside cells: the cells read as far as they can,
// an invalid sequence becoming a replacement character, and save again.
TEST(HostileReaders, GridCellsOfAnyBytes)
{
    const QChar replacement(0xfffd);
    const struct {
        const char *name;
        QByteArray cell;
        QString title;
    } cases[] = {
        {"NUL bytes", QByteArray("a\0b\0", 4), QString::fromUtf16(u"a\0b\0", 4)},
        {"a lead byte before a blank", "\x81\x20x", QString(replacement) + u(" x")},
        {"a byte GBK never uses", "\xff", QString(replacement)},
        {"a lead byte at the end", "x\x81", u("x") + replacement},
        {"a cut four-byte character", "\x81\x30\x81", QString()},
    };
    for (const auto &c : cases) {
        HistoryModel history;
        QBuffer buffer;
        buffer.setData("2,1\r\n1,0," + c.cell + "\r\n");
        buffer.open(QIODevice::ReadOnly);
        GridFile::read(history, &buffer);
        const QString read = history.cell(0, 1);
        if (!c.title.isEmpty()) {
            EXPECT_EQ(read, c.title) << c.name;
        }
        EXPECT_FALSE(read.isEmpty()) << c.name;
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        EXPECT_TRUE(GridFile::write(history, &out)) << c.name;
    }
}

// Playlist files of other players, as large as the reader takes them: a song
// list of any length loads in bounded memory, keeping to the rows a grid may
// have. A million songs take a few hundred megabytes, as a million-row list
// does; thirty million once took gigabytes.
TEST(HostileReaders, PlaylistFilesLoadInBoundedMemory)
{
    const struct {
        const char *name;
        QString file;
        QByteArray bytes;
        int rows;
    } cases[] = {
        {"M3U of 30 million one-letter lines", u("many.m3u"),
         QByteArray("a\n").repeated(PlaylistFormats::MaxBytes / 2 - 1),
         PlaylistFormats::MaxEntries},
        {"PLS of 1.9 million lines naming one entry with a long number", u("many.pls"),
         "[playlist]\n" + QByteArray("File000000000000000000000000001=a\n").repeated(1900000),
         1},
        {"M3U of one line of NUL bytes", u("nul.m3u"),
         QByteArray(PlaylistFormats::MaxBytes - 1, '\0'), 1},
    };
    for (const auto &c : cases) {
        PlaylistRig rig;
        QTemporaryDir dir;
        const QString path = dir.filePath(c.file);
        writeFile(path, c.bytes);
        EXPECT_EQ(boundedFailure([&] { rig.actions.loadPlaylistFile(path); }, qint64(1) << 30),
                  QString())
            << c.name;
        EXPECT_EQ(rig.playlist.rows(), c.rows) << c.name;
        EXPECT_EQ(rig.playlist.columns(), PlaylistModel::ColumnCount) << c.name;
    }
}

// tvl.ini with values no closing writes: numbers too long or negative read as
// their defaults, damaged text reads as far as it can, and the closing
// writes it back with every line it did not change.
TEST(HostileReaders, SettingsValues)
{
    const QByteArray resume = Text::toGbk(u("[继续播放]\r\n歌名=x\r\n"));
    const struct {
        const char *name;
        QByteArray bytes;
        int row;
        int position;
        QString musicType;
    } cases[] = {
        {"30-digit row and position",
         resume + Text::toGbk(u("行=999999999999999999999999999999\r\n"
                                "位置=999999999999999999999999999999\r\n")),
         -1, 0, QString()},
        {"negative position", resume + Text::toGbk(u("行=-7\r\n位置=-2000000000\r\n")), -7, 0,
         QString()},
        {"NUL bytes", QByteArray("\0\0\r\n", 4) + Text::toGbk(u("[程序参数]\r\n默认音乐类型="))
                          + QByteArray("wma\0x\r\n", 7),
         -1, 0, QString::fromUtf16(u"wma\0x", 5)},
        {"invalid GBK", Text::toGbk(u("[程序参数]\r\n默认音乐类型=")) + "\x81\x20\r\n\xff=\x80\r\n",
         -1, 0, QString(QChar(0xfffd))},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        writeFile(dir.filePath(u("tvl.ini")), c.bytes);
        Settings settings;
        EXPECT_EQ(boundedFailure([&] { settings.read(dir.path()); }), QString()) << c.name;
        EXPECT_EQ(settings.lastSong.row, c.row) << c.name;
        EXPECT_EQ(settings.lastSong.position, c.position) << c.name;
        EXPECT_EQ(settings.musicType, c.musicType) << c.name;
        settings.write(dir.path());
        const QByteArray written = readFile(dir.filePath(u("tvl.ini")));
        // Lines that are no key survive as they were, and so does the media
        // type, which the closing writes back unchanged.
        for (const QByteArray &line : c.bytes.split('\n')) {
            if (!line.contains('=') || line.contains(Text::toGbk(u("音乐类型")))) {
                EXPECT_TRUE(written.contains(line)) << c.name << ": " << line.toHex().constData();
            }
        }
    }
}

// The request history and the skin: files that cannot be Tunvale's are
// refused with a message naming them, or leave the defaults.
TEST(HostileReaders, RequestHistoryAndSkin)
{
    using K = Hostile::Kind;
    QTemporaryDir dir;
    const QString history = dir.filePath(u("Song_history.txt"));
    const QString skin = dir.filePath(u("my.skn"));
    SkinManager skins;
    skins.setOwnSkinFolder(dir.filePath(u("none")));
    const struct {
        const char *name;
        K kind;
        QByteArray bytes;
        QString historyFailure; // part of what load() throws; empty: nothing
        QStringList entries;
        QString skinFailure;
    } cases[] = {
        {"a folder", K::Folder, {}, {}, {}, {}},
        {"2 GB", K::Sparse, {}, u("过大"), {}, u("皮肤文件过大")},
        {"NUL bytes", K::Contents, QByteArray("a\0\r\n\0", 5), {},
         {QString::fromUtf16(u"a\0", 2), QString(QChar(0))}, {}},
        {"invalid GBK", K::Contents, "\x81\x20\r\n\xff", {},
         {QString(QChar(0xfffd)) + u(" "), QString(QChar(0xfffd))}, {}},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(Hostile::make(c.kind, history, c.bytes));
        ASSERT_TRUE(Hostile::make(c.kind, skin, c.bytes));
        QStringList entries;
        const QString failure =
            boundedFailure([&] { entries = RequestHistoryFile::load(history); });
        if (c.historyFailure.isEmpty())
            EXPECT_EQ(failure, QString()) << c.name;
        else
            EXPECT_TRUE(failure.contains(c.historyFailure) && failure.contains(history))
                << c.name << ": " << failure.toStdString();
        EXPECT_EQ(entries, c.entries) << c.name;
        const QString skinFailure = boundedFailure([&] { skins.load(skin); });
        if (c.skinFailure.isEmpty())
            EXPECT_EQ(skinFailure, QString()) << c.name;
        else
            EXPECT_TRUE(skinFailure.contains(c.skinFailure)) << c.name << ": "
                                                            << skinFailure.toStdString();
    }
}

// Files a user may not read: every reader says so or gives its defaults, and
// none of them is written over by the save that follows (the start refuses
// them; see KeptFile). As root, in a child that has become a user.
TEST(HostileReaders, UnreadableFiles)
{
    QTemporaryDir dir;
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString list = dir.filePath(u("list_history.txt"));
    const QString history = dir.filePath(u("Song_history.txt"));
    const QString skin = dir.filePath(u("my.skn"));
    const QString ini = dir.filePath(u("tvl.ini"));
    const QString m3u = dir.filePath(u("list.m3u"));
    for (const QString &path : {list, history, skin, ini, m3u})
        ASSERT_TRUE(Hostile::make(Hostile::Kind::Unreadable, path, "5,1\r\n1,0,A\r\n"));
    const int result = runUnprivileged([&] {
        PlaylistRig rig;
        rig.actions.restoreKeptPlaylist(list);
        if (!rig.playlist.isEmpty())
            return 1;
        if (!RequestHistoryFile::load(history).isEmpty())
            return 2;
        try {
            rig.actions.loadPlaylistFile(m3u);
            return 3;
        } catch (const GridFileError &error) {
            if (!error.message().contains(m3u))
                return 3;
        }
        SkinManager skins;
        try {
            skins.load(skin);
            return 4;
        } catch (const std::exception &error) {
            if (!QString::fromUtf8(error.what()).contains(skin))
                return 4;
        }
        Settings settings;
        settings.read(dir.path());
        try {
            settings.write(dir.path());
            return 5;
        } catch (const std::exception &error) {
            if (!QString::fromUtf8(error.what()).contains(ini))
                return 5;
        }
        return 0;
    });
    EXPECT_EQ(result, 0) << "1: list, 2: request history, 3: M3U, 4: skin, 5: settings";
    for (const QString &path : {list, history, skin, ini, m3u})
        EXPECT_EQ(readFile(path), QByteArray("5,1\r\n1,0,A\r\n")) << path.toStdString();
}

// The file association, compared with what it should hold before each start
// writes it: a folder in its place stays (the failure is silent by design),
// a 2 GB or damaged entry is replaced without being read whole.
TEST(HostileReaders, FileAssociationEntry)
{
    using K = Hostile::Kind;
    const auto none = [](const QString &, const QStringList &) {};
    for (const K kind : {K::Folder, K::Sparse, K::Contents}) {
        QTemporaryDir dir;
        const QString entry = FileAssociation::Paths::under(dir.path()).desktopEntry;
        ASSERT_TRUE(Hostile::make(kind, entry, QByteArray("[Desktop \0Entry]\n\x81", 18)));
        EXPECT_EQ(boundedFailure([&] { FileAssociation::write(u("/opt/t/tunvale"), dir.path(),
                                                              none); }),
                  QString());
        const Hostile::Snapshot now = Hostile::snapshot(entry);
        if (kind == K::Folder)
            EXPECT_TRUE(now.isDir);
        else
            EXPECT_EQ(now.bytes, FileAssociation::desktopEntry(u("/opt/t/tunvale")));
    }
}
