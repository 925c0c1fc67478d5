#include "core/text.h"
#include "playlist/playlistformats.h"
#include "playlistrig.h"
#include "support/files.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace PlaylistFormats;

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

QList<Entry> entries(std::initializer_list<std::pair<const char *, const char *>> list)
{
    QList<Entry> out;
    for (const auto &[title, address] : list)
        out.append({u(title), u(address)});
    return out;
}

// bytes read as the file load reads them: pieces of about `piece` bytes, each
// up to a line end, and the whole file again when a piece is not UTF-8.
QList<Entry> readM3uInPieces(const QByteArray &bytes, bool utf8Only, qsizetype piece)
{
    QList<Entry> read;
    const auto song = [&read](QStringView title, QStringView address) {
        read.append({title.toString(), address.toString()});
    };
    M3uReader reader(u("/l"), utf8Only, song);
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype lineEnd = bytes.indexOf('\n', std::min(at + piece, bytes.size()) - 1);
        const qsizetype end = lineEnd < 0 ? bytes.size() : lineEnd + 1;
        if (!reader.readPiece(QByteArrayView(bytes).sliced(at, end - at))) {
            read.clear();
            M3uReader whole(u("/l"), utf8Only, song);
            whole.readWhole(bytes);
            break;
        }
        at = end;
    }
    return read;
}

} // namespace

namespace PlaylistFormats {
void PrintTo(const Entry &entry, std::ostream *out)
{
    *out << '{' << entry.title.toStdString() << " | " << entry.address.toStdString() << '}';
}
} // namespace PlaylistFormats

TEST(PlaylistFormats, FormatByExtensionInAnyCase)
{
    EXPECT_EQ(formatOf(u("/a/b.m3u")), Format::M3u);
    EXPECT_EQ(formatOf(u("/a/b.M3U8")), Format::M3u8);
    EXPECT_EQ(formatOf(u("/a/b.Pls")), Format::Pls);
    EXPECT_EQ(formatOf(u("/a/b.tvp")), Format::Grid);
    EXPECT_EQ(formatOf(u("/a.m3u/list")), Format::Grid);
}

// Files as other players write them, each read into titles and addresses.
TEST(PlaylistFormats, ReadsM3uAsOtherPlayersWriteIt)
{
    const struct {
        const char *name;
        QByteArray bytes;
        bool utf8Only;
        QList<Entry> want;
    } cases[] = {
        {"extended, with lengths, absolute and relative paths",
         "#EXTM3U\n#EXTINF:215,歌手 - 晨光\n/music/a.mp3\n#EXTINF:-1,远方\nsub/b.mp3\n", false,
         entries({{"歌手 - 晨光", "/music/a.mp3"}, {"远方", "/lists/sub/b.mp3"}})},
        {"plain, titles from the file names", "../x/one.mp3\nhttp://h/s/two%20x.wma\n", false,
         entries({{"one", "/x/one.mp3"}, {"two x", "http://h/s/two%20x.wma"}})},
        {"Windows line ends, blanks, a BOM and backslashes",
         "\xEF\xBB\xBF#EXTM3U\r\n\r\n#EXTINF:12,T\r\n  dir\\c.mp3  \r\n", false,
         entries({{"T", "/lists/dir/c.mp3"}})},
        {"EXTINF without a length, with attributes holding a comma",
         "#EXTINF:-1 tvg-name=\"a,b\",Radio\nmms://r/live\n#EXTINF:\nhttp://h/z.mp3\n", false,
         entries({{"Radio", "mms://r/live"}, {"z", "http://h/z.mp3"}})},
        {"GBK bytes read as GBK", "#EXTINF:1," + Text::toGbk(u("海边的风")) + "\nf.mp3\n", false,
         entries({{"海边的风", "/lists/f.mp3"}})},
        {"file addresses become paths; other comments are skipped",
         "# a comment\nfile:///m/%E6%AD%8C.mp3\n", false, entries({{"歌", "/m/歌.mp3"}})},
        {"a name without an extension titles itself", "http://h/stream\n", false,
         entries({{"stream", "http://h/stream"}})},
        {"a title-only row of Tunvale's", "#TUNVALE-TITLE:未找到\n", false,
         entries({{"未找到", ""}})},
        {"empty", "", false, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readM3u(c.bytes, u("/lists"), c.utf8Only), c.want) << c.name;
}

// M3U8 is UTF-8 whatever its bytes; bytes that are not UTF-8 never turn GBK.
TEST(PlaylistFormats, M3u8IsAlwaysUtf8)
{
    const QByteArray gbk = "#EXTINF:1," + Text::toGbk(u("海边")) + "\nf.mp3\n";
    EXPECT_NE(readM3u(gbk, u("/l"), true).value(0).title, u("海边"));
    EXPECT_EQ(readM3u(gbk, u("/l"), false).value(0).title, u("海边"));
}

TEST(PlaylistFormats, ReadsPlsAsOtherPlayersWriteIt)
{
    const struct { const char *name; QByteArray bytes; QList<Entry> want; } cases[] = {
        {"numbered out of order, NumberOfEntries wrong, a missing title",
         "[playlist]\r\nNumberOfEntries=5\r\nFile2=http://h/b.mp3\r\nTitle2=Bee\r\n"
         "File1=a.mp3\r\nLength1=20\r\nVersion=2\r\n",
         entries({{"a", "/pl/a.mp3"}, {"Bee", "http://h/b.mp3"}})},
        {"keys in any case, blanks around =", "[playlist]\nfile1 = /x/y.wma\ntitle1 = Why\n",
         entries({{"Why", "/x/y.wma"}})},
        {"a title without a file is a title-only row", "[playlist]\nTitle1=Only\n",
         entries({{"Only", ""}})},
        {"a huge number is no entry", "[playlist]\nFile99999999999=x.mp3\n", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readPls(c.bytes, u("/pl")), c.want) << c.name;
}

// Whatever Tunvale writes reads back the same, rows without an address included.
TEST(PlaylistFormats, RoundTripsKeepEveryRow)
{
    const QList<Entry> lists[] = {
        entries({{"晨光小调", "http://127.0.0.1:8631/media/1.mp3"},
                 {"没地址的歌", ""},
                 {"本地, 文件", "/music/歌 1.mp3"}}),
        entries({{"", "/music/x.mp3"}}) /* an empty title takes the file's */,
        entries({{"先", ""}, {"A", "http://h/a.mp3"}, {"中1", ""}, {"中2", ""},
                 {"B", "http://h/b.mp3"}, {"后", ""}}),
        {},
    };
    for (const QList<Entry> &list : lists) {
        QList<Entry> want = list;
        for (Entry &e : want) {
            if (e.title.isEmpty())
                e.title = u("x");
        }
        EXPECT_EQ(readM3u(writeM3u(list), u("/"), true), want);
        EXPECT_EQ(readM3u(writeM3u(list), u("/"), false), want);
        EXPECT_EQ(readPls(writePls(list), u("/")), want);
    }
    EXPECT_TRUE(writeM3u({}).startsWith("#EXTM3U\n"));
    EXPECT_EQ(writePls(entries({{"A", "http://h/a.mp3"}})),
              QByteArray("[playlist]\nFile1=http://h/a.mp3\nTitle1=A\nLength1=-1\n"
                         "NumberOfEntries=1\nVersion=2\n"));
}

// Other players read File1 to FileN with N from NumberOfEntries: rows without
// an address take no number, so the songs with one are numbered without a gap.
TEST(PlaylistFormats, PlsNumbersOnlyTheSongsWithAnAddress)
{
    EXPECT_EQ(writePls(entries({{"先", ""}, {"A", "http://h/a.mp3"}, {"中", ""},
                                {"B", "/m/b.mp3"}})),
              QByteArray("[playlist]\n;TUNVALE-TITLE:先\nFile1=http://h/a.mp3\nTitle1=A\n"
                         "Length1=-1\n;TUNVALE-TITLE:中\nFile2=/m/b.mp3\nTitle2=B\n"
                         "Length2=-1\nNumberOfEntries=2\nVersion=2\n"));
    EXPECT_EQ(writePls(entries({{"只有歌名", ""}})),
              QByteArray("[playlist]\n;TUNVALE-TITLE:只有歌名\nNumberOfEntries=0\nVersion=2\n"));
    // A list an earlier Tunvale wrote, a row without address as a TitleN alone.
    EXPECT_EQ(readPls("[playlist]\nFile1=/a.mp3\nTitle1=A\nTitle2=Old\nNumberOfEntries=2\n",
                      u("/")),
              entries({{"A", "/a.mp3"}, {"Old", ""}}));
}

// The file commands pick the format by extension; ".tvp" stays a grid file.
TEST(PlaylistFormats, FileCommandsOpenAndSaveByExtension)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    PlaylistRig rig;
    rig.setList({u("A|http://h/a.mp3"), u("B")});
    for (const char *name : {"/l.m3u", "/l.m3u8", "/l.pls", "/l.tvp"}) {
        SCOPED_TRACE(name);
        const QString path = folder + u(name);
        rig.dialogs.saveAnswer = path;
        rig.actions.savePlaylistFile();
        ASSERT_TRUE(rig.dialogs.errors.isEmpty()) << rig.dialogs.errors.join(u(";")).toStdString();
        const QByteArray bytes = readFile(path);
        EXPECT_EQ(bytes.startsWith("5,2"), QByteArray(name) == "/l.tvp") << bytes.constData();

        PlaylistRig other;
        other.setList({u("old1"), u("old2"), u("old3")});
        other.playlist.setPlayingRow(2);
        other.actions.loadPlaylistFile(path);
        EXPECT_EQ(other.playlist.rows(), 2);
        EXPECT_EQ(other.playlist.playingRow(), -1);
        EXPECT_EQ(other.playlist.rowTexts(0).mid(1, 1), QStringList{u("A")});
        EXPECT_EQ(other.playlist.address(0), u("http://h/a.mp3"));
        EXPECT_EQ(other.playlist.title(1), u("B"));
        EXPECT_EQ(other.playlist.address(1), QString());
    }
    PlaylistRig missing;
    EXPECT_THROW(missing.actions.loadPlaylistFile(folder + u("/none.m3u")), GridFileError);
}

// A list read a piece at a time gives what the whole file gives, wherever the
// pieces end: inside a CR LF, right after a byte-order mark, inside a
// character. The titles and addresses are the file's, not those of any
// earlier reading.
TEST(PlaylistFormats, PiecesReadAsTheWholeFile)
{
    const QByteArray gbk = Text::toGbk(u("海边的风"));
    const struct {
        const char *name;
        QByteArray bytes;
        bool utf8Only;
        QList<Entry> want;
    } cases[] = {
        {"CR LF, lone CR and LF lines, blanks", "#EXTM3U\r\n#EXTINF:1, 晨光 \r\n /a.mp3\r"
         "#EXTINF:2,远方\nb/./c.mp3\r\n\r\n#TUNVALE-TITLE:只有歌名\r\n", false,
         entries({{"晨光", "/a.mp3"}, {"远方", "/l/b/c.mp3"}, {"只有歌名", ""}})},
        {"a mark at the start only is dropped", "\xEF\xBB\xBF#EXTINF:1,T\n/x.mp3\n", false,
         entries({{"T", "/x.mp3"}})},
        {"a mark inside stays part of its line", "/x.mp3\n\xEF\xBB\xBFhttp://h/y.mp3\n", false,
         {{u("x"), u("/x.mp3")}, {u("y"), QChar(0xFEFF) + u("http://h/y.mp3")}}},
        {"GBK, one bad byte anywhere makes the whole file GBK",
         "#EXTINF:1,歌\n/a.mp3\n#EXTINF:1," + gbk + "\n/b.mp3\n", false,
         entries({{"姝\xEF\xBF\xBD", "/a.mp3"}, {"海边的风", "/b.mp3"}})},
        {"M3U8 bytes that are not UTF-8 take replacements, never GBK",
         "#EXTINF:1," + gbk + "\n/b.mp3\n", true,
         entries({{"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xDF\xB5\xC4\xB7\xEF\xBF\xBD",
                   "/b.mp3"}})},
        {"a line past 65,536 characters is no song",
         "/a.mp3\n" + QByteArray(70'000, 'x') + "\n/b.mp3", false,
         entries({{"a", "/a.mp3"}, {"b", "/b.mp3"}})},
        {"paths to clean and paths clean already",
         "/m//a/../b.mp3\n/m/b.mp3/\n/m/./c.mp3\n/m/d\\e.mp3\nC:\\m\\f.mp3\n/m/.g.mp3\n", false,
         entries({{"b", "/m/b.mp3"}, {"b", "/m/b.mp3"}, {"c", "/m/c.mp3"}, {"e", "/m/d/e.mp3"},
                  {"C:\\m\\f", "C:\\m\\f.mp3"}, {".g", "/m/.g.mp3"}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readM3u(c.bytes, u("/l"), c.utf8Only), c.want);
        for (qsizetype piece : {1, 2, 5, 13}) {
            EXPECT_EQ(readM3uInPieces(c.bytes, c.utf8Only, piece), c.want)
                << "pieces of " << piece;
        }
    }
}

// Tunvale's M3U bytes, exactly: a CR or LF inside a text becomes a blank, a
// lone surrogate "?", and nothing else changes.
TEST(PlaylistFormats, WritesM3uByteForByte)
{
    QList<Entry> list = entries({{"晨光\r\n小调", "http://h/a b.mp3"}, {"只有歌名", ""},
                                 {"", "/m/x.mp3"}, {"A,B", "/m/\n.mp3"}});
    list.append({QString(QChar(0xD800)) + u("x"), u("/m/") + QChar(0xDC00)});
    EXPECT_EQ(writeM3u(list),
              QByteArray("#EXTM3U\n#EXTINF:-1,晨光  小调\nhttp://h/a b.mp3\n"
                         "#TUNVALE-TITLE:只有歌名\n#EXTINF:-1,\n/m/x.mp3\n#EXTINF:-1,A,B\n"
                         "/m/ .mp3\n#EXTINF:-1,?x\n/m/?\n"));
    QList<EntryView> views;
    for (const Entry &entry : list)
        views.append({entry.title, entry.address});
    EXPECT_EQ(writeM3uViews(views), writeM3u(list));
}

// A list loaded by the file command is read on a worker while events run: the
// list shows its old rows until the file's rows replace them in one step. A
// file that turns out not to be UTF-8 in its last piece reads as a whole GBK
// file, with nothing of the pieces read before it left in the list.
TEST(PlaylistFormats, LongListsLoadOnAWorker)
{
    constexpr int Songs = 100'000;
    QByteArray utf8 = "#EXTM3U\n";
    for (int i = 0; i < Songs; ++i)
        utf8 += "#EXTINF:-1,歌 " + QByteArray::number(i) + "\r\n/m/" + QByteArray::number(i)
              + ".mp3\r\n";
    const QByteArray gbk = utf8 + "#EXTINF:-1," + Text::toGbk(u("海边")) + "\nx.mp3\n";
    ASSERT_GT(utf8.size(), 4 * M3uReader::PieceBytes);
    for (const QByteArray &bytes : {utf8, gbk}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(u("long.m3u"));
        writeFile(path, bytes);
        const QList<Entry> want = readM3u(bytes, dir.path(), false);
        ASSERT_GE(want.size(), Songs);

        PlaylistRig rig;
        rig.setList({u("old1"), u("old2")});
        QString seenDuringLoad;
        QTimer::singleShot(0, [&] { seenDuringLoad = rig.playlist.title(0); });
        int changes = 0;
        int resets = 0;
        QObject::connect(&rig.playlist, &QAbstractItemModel::dataChanged,
                         [&changes] { ++changes; });
        QObject::connect(&rig.playlist, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
        rig.actions.loadPlaylistFile(path);
        EXPECT_EQ(seenDuringLoad, u("old1"));
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(resets, 1);
        ASSERT_EQ(rig.playlist.rows(), want.size());
        for (int r = 0; r < rig.playlist.rows(); ++r) {
            ASSERT_EQ(rig.playlist.title(r), want[r].title) << r;
            ASSERT_EQ(rig.playlist.address(r), want[r].address) << r;
        }
    }
}

// The file command reads an M3U list in pieces on several threads: whatever
// its lines (titles waiting across comments and blank lines, lone CRs, marks
// and blanks at line starts, relative paths, lines too long to be songs), the
// rows are those of the whole file read at once.
TEST(PlaylistFormats, PiecesReadByThreadsGiveTheWholeFilesRows)
{
    const QList<QByteArray> lines = {
        "#EXTINF:-1,Song", "/m/a.mp3", "http://h:1/b.mp3", "#EXTINF:3,歌名", "#comment", "",
        "  /m/c.mp3  ", "rel/d.mp3", "#TUNVALE-TITLE:只有歌名", "\xEF\xBB\xBFhttp://h/e.mp3",
        "a\rb", "#EXTINF:1,\"x,y\",T", "\xC2\xA0/m/f.mp3", "file:///m/g.mp3", "C:\\m\\h.mp3",
        "/m/../i.mp3", QByteArray(70'000, 'z'), "9.mp3",
        // Mostly lines after which a title waits, so that a piece cut in the
        // wrong place would show.
        "#EXTINF:-1,A", "#EXTINF:-1,B", "#EXTINF:-1,C", "#x", "#y", "", "", "#EXTINF:2,D",
    };
    QRandomGenerator random(2311);
    QByteArray bytes = "\xEF\xBB\xBF#EXTM3U\n";
    while (bytes.size() < 8 * M3uReader::PieceBytes) {
        bytes += lines[random.bounded(int(lines.size()))];
        bytes += random.bounded(3) == 0 ? "\r\n" : "\n";
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(u("mixed.m3u"));
    writeFile(path, bytes);
    const QList<Entry> want = readM3u(bytes, dir.path(), false);
    PlaylistRig rig;
    rig.actions.loadPlaylistFile(path);
    ASSERT_EQ(rig.playlist.rows(), want.size());
    for (int r = 0; r < rig.playlist.rows(); ++r) {
        ASSERT_EQ(rig.playlist.title(r), want[r].title) << r;
        ASSERT_EQ(rig.playlist.address(r), want[r].address) << r;
    }
}
