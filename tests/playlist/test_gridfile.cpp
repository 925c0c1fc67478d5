#include "playlist/gridfile.h"

#include "core/text.h"
#include "playlist/historymodel.h"
#include "playlist/playlistmodel.h"
#include "qtprint.h"
#include "support/files.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

QByteArray saved(const TextGridModel &grid)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(GridFile::write(grid, &buffer));
    return buffer.data();
}

void load(TextGridModel &grid, const QByteArray &bytes, const GridFile::LineCallback &cb = {})
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    GridFile::read(grid, &buffer, cb);
}

// "COLUMNSxROWS|row,column=text;..." with the non-empty cells only.
QString dump(const TextGridModel &grid)
{
    QStringList cells;
    for (int r = 0; r < grid.rows(); ++r) {
        for (int c = 0; c < grid.columns(); ++c) {
            if (!grid.cell(r, c).isEmpty())
                cells << QStringLiteral("%1,%2=%3").arg(r).arg(c).arg(grid.cell(r, c));
        }
    }
    return QStringLiteral("%1x%2|").arg(grid.columns()).arg(grid.rows()) + cells.join(';');
}



} // namespace

// The two-song playlist, the first playing from a local file, as ten lines.
TEST(GridFile, PlaylistOfTwoSongsIsWrittenAsTenLines)
{
    PlaylistModel playlist;
    playlist.setRows(2);
    playlist.setTitle(0, QStringLiteral("Song A"));
    playlist.setAddress(0, QStringLiteral("D:\\Music\\Song A.mp3"));
    playlist.setTitle(1, QStringLiteral("Song B"));
    playlist.setPlayingRow(0);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list_history.txt"));
    SaveGridFile(playlist, path);
    EXPECT_EQ(readFile(path), QByteArray("5,2\r\n"
                                         "cw 0,21\r\n"
                                         "cw 1,157\r\n"
                                         "cw 2,42\r\n"
                                         "cw 3,100\r\n"
                                         "cw 4,27\r\n"
                                         "1,0,Song A\r\n"
                                         "2,0,Playing\r\n"
                                         "4,0,D:\\Music\\Song A.mp3\r\n"
                                         "1,1,Song B\r\n"));

    PlaylistModel loaded;
    LoadGridFile(loaded, path);
    EXPECT_EQ(dump(loaded), dump(playlist));
}

TEST(GridFile, EmptyGridIsSizeAndWidthLinesOnly)
{
    HistoryModel history;
    EXPECT_EQ(saved(history), QByteArray("2,1\r\ncw 0,178\r\ncw 1,292\r\n"));
}

// Line breaks travel escaped; one-line cells are cut at a carriage return.
TEST(GridFile, CellTextsAreEscapedAndReadBack)
{
    const struct {
        const char *text;
        const char *line;
        const char *readBack;
    } cases[] = {
        {"a\r\nb", "1,0,a\t\bb", "a"},
        {"a\nb", "1,0,a\bb", "a\nb"},
        {"a\rb", "1,0,a\tb", "a\tb"},
        {"a\tb\nc", "1,0,a\tb\bc", "a"},
        {"a\tb", "1,0,a\tb", "a\tb"},
        {"Song, Live", "1,0,Song, Live", "Song, Live"},
    };
    for (const auto &c : cases) {
        TextGridModel grid(1, 2);
        grid.setCell(0, 1, QString::fromUtf8(c.text));
        const QByteArray bytes = saved(grid);
        EXPECT_EQ(bytes, QByteArray("2,1\r\ncw 0,64\r\ncw 1,64\r\n") + c.line + "\r\n")
            << c.line;
        TextGridModel back(1, 2);
        load(back, bytes);
        EXPECT_EQ(back.cell(0, 1), QString::fromUtf8(c.readBack)) << c.line;
    }
}

// Reading never fails on a malformed file: each case starts from a 2 x 2 grid
// holding "old" in every cell, as a caller that does not empty it first.
TEST(GridFile, ReadingRules)
{
    const struct {
        const char *name;
        QByteArray file;
        const char *expected;
    } cases[] = {
        {"empty file", "", "2x2|0,0=old;0,1=old;1,0=old;1,1=old"},
        {"empty size line keeps counts", "\r\n1,1,new\r\n",
         "2x2|0,0=old;0,1=old;1,0=old;1,1=new"},
        {"size line only", "3,1\r\n", "3x1|0,0=old;0,1=old"},
        {"3,1 drops columns 3 and 4", "3,1\r\n2,0,c\r\n3,0,x\r\n4,0,y\r\n",
         "3x1|0,0=old;0,1=old;0,2=c"},
        {"rows past the count", "5,5\r\n1,7,x\r\n1,4,y\r\n-1,0,z\r\n0,-1,z\r\n",
         "5x5|0,0=old;0,1=old;1,0=old;1,1=old;4,1=y"},
        {"file cut short", "2,3\r\n0,2,new", "2x3|0,0=old;0,1=old;1,0=old;1,1=old;2,0=new"},
        {"LF line ends", "1,1\n0,0,a\n", "1x1|0,0=a"},
        {"counts below 1", "-4,0\r\n", "1x1|0,0=old"},
        {"no comma: rows only", "3\r\n", "1x3|0,0=old;1,0=old"},
        {"blanks, signs, trailing junk", "  +2x,3 rows\r\n", "2x3|0,0=old;0,1=old;1,0=old;1,1=old"},
        {"no digits", "x,y\r\n", "1x1|0,0=old"},
        {"line without comma is cell 0,0", "2,1\r\nwhole line\r\n",
         "2x1|0,0=whole line;0,1=old"},
        {"empty line empties cell 0,0", "2,1\r\n\r\n", "2x1|0,1=old"},
        {"missing row field", "2,1\r\n1,text\r\n", "2x1|0,0=old;0,1=text"},
        {"row field without digits", "2,1\r\n1,text, more\r\n", "2x1|0,0=old;0,1= more"},
        {"malformed indices read as 0", "2,1\r\nq,z,t\r\n", "2x1|0,0=t;0,1=old"},
        {"upper-case CW is a cell line", "2,1\r\nCW 1,5\r\n", "2x1|0,0=5;0,1=old"},
    };
    for (const auto &c : cases) {
        TextGridModel grid(2, 2);
        for (int r = 0; r < 2; ++r)
            for (int col = 0; col < 2; ++col)
                grid.setCell(r, col, QStringLiteral("old"));
        load(grid, c.file);
        EXPECT_EQ(dump(grid), QString::fromUtf8(c.expected)) << c.name;
    }
}

// A foreign or cut file never narrows the playlist below its five columns (the
// history below two): the columns past the file's count lose what they held,
// and the file is read as far as it goes. Each playlist case starts from one
// row holding "old" in columns 1 and 4.
TEST(GridFile, PlaylistAndHistoryKeepTheirColumns)
{
    const struct {
        const char *name;
        QByteArray file;
        const char *expected;
    } cases[] = {
        {"one column", "1,1\r\n0,0,x\r\n", "5x1|0,0=x"},
        {"three columns", "3,1\r\n2,0,c\r\n4,0,y\r\n", "5x1|0,1=old;0,2=c;0,4=y"},
        {"byte-order mark", "\xEF\xBB\xBF" "5,2\r\n1,0,A\r\n1,1,B\r\n", "5x2|0,1=A;1,1=B"},
        {"a plain title list", "Song A\r\nSong B\r\n", "5x1|0,0=Song B"},
        {"cut after one byte", "5", "5x5|"},
        {"wider stays wider", "7,1\r\n6,0,z\r\n", "7x1|0,1=old;0,4=old;0,6=z"},
    };
    for (const auto &c : cases) {
        PlaylistModel playlist;
        playlist.setTitle(0, QStringLiteral("old"));
        playlist.setAddress(0, QStringLiteral("old"));
        load(playlist, c.file);
        EXPECT_EQ(dump(playlist), QString::fromUtf8(c.expected)) << c.name;
        if (playlist.columns() == 5) {
            EXPECT_TRUE(saved(playlist).startsWith("5,")) << c.name;
        }
    }

    HistoryModel history;
    load(history, "1,2\r\n0,0,x\r\n1,1,u\r\n");
    EXPECT_EQ(dump(history), QStringLiteral("2x2|0,0=x;1,1=u"));
    EXPECT_EQ(history.columnWidth(1), 292);
}

TEST(GridFile, WidthLines)
{
    TextGridModel grid(1, 3);
    load(grid, "3,1\r\ncw 1,157\r\ncw 3,99\r\ncw -1,99\r\ncw 2,abc\r\ncw 0\r\n");
    EXPECT_EQ(grid.columnWidth(1), 157);
    EXPECT_EQ(grid.columnWidth(2), 0);
    EXPECT_EQ(grid.columnWidth(0), 0);
    EXPECT_EQ(grid.columns(), 3);
}

TEST(GridFile, AbsurdSizeLinesAreBounded)
{
    TextGridModel wide(1, 1);
    load(wide, "100000,100000000000000000000\r\n");
    EXPECT_EQ(wide.columns(), GridFile::MaxColumns);
    EXPECT_EQ(wide.rows(), int(GridFile::MaxCells / GridFile::MaxColumns));

    TextGridModel tall(1, 1);
    load(tall, "1,99999999999\r\n0,999999,last\r\n");
    EXPECT_EQ(tall.rows(), GridFile::MaxRows);
    EXPECT_EQ(tall.cell(GridFile::MaxRows - 1, 0), QStringLiteral("last"));
}

TEST(GridFile, GbkTitlesRoundTrip)
{
    PlaylistModel playlist;
    playlist.setRows(3);
    // The last one is a four-byte GB18030 character whose bytes hold digits.
    const QStringList titles = {QStringLiteral("月亮代表我的心"), QStringLiteral("青花瓷, 周杰伦"),
                                QStringLiteral("\U0001F3B5 歌")};
    for (int r = 0; r < 3; ++r) {
        playlist.setTitle(r, titles[r]);
        playlist.setAddress(r, QStringLiteral("/音乐/") + titles[r] + QStringLiteral(".mp3"));
    }
    const QByteArray bytes = saved(playlist);
    EXPECT_TRUE(bytes.contains("1,0," + Text::toGbk(titles[0]) + "\r\n"));
    EXPECT_FALSE(bytes.contains(titles[0].toUtf8()));

    PlaylistModel back;
    load(back, bytes);
    EXPECT_EQ(dump(back), dump(playlist));

    // A file written elsewhere in GBK: 月亮 is D4C2 C1C1.
    TextGridModel grid(1, 2);
    load(grid, "2,1\r\n1,0,\xd4\xc2\xc1\xc1\r\n");
    EXPECT_EQ(grid.cell(0, 1), QStringLiteral("月亮"));
}

TEST(GridFile, ErrorsNameThePath)
{
    QTemporaryDir dir;
    TextGridModel grid(1, 1);
    grid.setCell(0, 0, QStringLiteral("kept"));
    const QString missing = dir.filePath(QStringLiteral("missing.tvp"));
    try {
        LoadGridFile(grid, missing);
        FAIL() << "no error";
    } catch (const GridFileError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Cannot open file ") + missing);
        EXPECT_EQ(QString::fromUtf8(error.what()), error.message());
    }
    EXPECT_THROW(LoadGridFile(grid, dir.path()), GridFileError);
    EXPECT_EQ(dump(grid), QStringLiteral("1x1|0,0=kept"));
}

// A save that cannot be made reports "Cannot Create " + path and leaves what
// was there alone: a folder in the way, a regular file posing as the folder.
TEST(GridFile, SaveThatCannotCreateLeavesOldContent)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("taken.tvp"));
    ASSERT_TRUE(QDir().mkdir(folder));
    writeFile(folder + QStringLiteral("/inside"), "inside");
    const QString notAFolder = dir.filePath(QStringLiteral("plain"));
    writeFile(notAFolder, "plain");
    const QString underFile = notAFolder + QStringLiteral("/list.tvp");

    TextGridModel grid(1, 1);
    grid.setCell(0, 0, QStringLiteral("new"));
    for (const QString &path : {folder, underFile}) {
        try {
            SaveGridFile(grid, path);
            ADD_FAILURE() << path.toStdString() << " was written";
        } catch (const GridFileError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Cannot Create ") + path);
        }
    }
    EXPECT_EQ(readFile(folder + QStringLiteral("/inside")), QByteArray("inside"));
    EXPECT_EQ(readFile(notAFolder), QByteArray("plain"));
}

// A write that fails half-way (here the file size limit) keeps the old file
// whole and leaves no temporary file behind.
TEST(GridFile, SaveFailingMidWayKeepsOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list_history.txt"));
    writeFile(path, "1,1\r\ncw 0,64\r\n0,0,old\r\n");
    PlaylistModel big;
    big.setRows(2000);
    for (int r = 0; r < big.rows(); ++r)
        big.setTitle(r, QStringLiteral("title number %1").arg(r));

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    try {
        SaveGridFile(big, path);
    } catch (const GridFileError &error) {
        failed = error.message() == QStringLiteral("Cannot Create ") + path;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(failed);
    EXPECT_EQ(readFile(path), QByteArray("1,1\r\ncw 0,64\r\n0,0,old\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"list_history.txt"});
}

TEST(GridFile, SaveReplacesAnExistingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("HistoryList.txt"));
    writeFile(path, QByteArray(5000, 'x'));
    HistoryModel history;
    history.setCell(0, 0, QStringLiteral("abc"));
    SaveGridFile(history, path);
    EXPECT_EQ(readFile(path), QByteArray("2,1\r\ncw 0,178\r\ncw 1,292\r\n0,0,abc\r\n"));
}

// The callback runs after every line; a grid that shrinks under the load only
// loses the lines that no longer fit.
TEST(GridFile, CallbackRunsPerLineAndGridMayShrink)
{
    TextGridModel grid(1, 2);
    int lines = 0;
    load(grid, "2,3\r\n1,0,a\r\n1,1,b\r\n1,2,c\r\n0,0,d\r\n", [&] {
        if (++lines == 3)
            grid.setRows(1);
    });
    EXPECT_EQ(lines, 5);
    EXPECT_EQ(dump(grid), QStringLiteral("2x1|0,0=d;0,1=a"));
}

// With the event pump, an event posted before the load runs inside it.
TEST(GridFile, PendingEventsRunDuringLoad)
{
    TextGridModel grid(1, 2);
    QTimer::singleShot(0, &grid, [&grid] { grid.setRows(1); });
    load(grid, "2,3\r\n1,0,a\r\n1,2,c\r\n", GridFile::pendingEventsEvery(1));
    EXPECT_EQ(dump(grid), QStringLiteral("2x1|0,1=a"));
}

// Cell lines take a quick road when their numbers are plain digits and their
// text plain ASCII or two-byte characters; every line off that road, and
// lines that the read blocks cut, read as before.
TEST(GridFile, LinesOffTheQuickRoadReadAsBefore)
{
    const QByteArray a64k(65536 - 10, 'a'); // puts 月 across the first read block's end
    const struct {
        const char *name;
        QByteArray file;
        QString expected;
    } cases[] = {
        {"nine digits", "2,3\r\n1,000000002,x\r\n", "2x3|2,1=x"},
        {"ten digits", "2,3\r\n1,0000000002,x\r\n0,2147483648,y\r\n", "2x3|2,1=x"},
        {"digits then junk", "2,3\r\n1,2x,z\r\n", "2x3|2,1=z"},
        {"empty column field", "2,3\r\n,1,x\r\n", "2x3|1,0=x"},
        {"signed row", "2,3\r\n1,+1,x\r\n1,-1,y\r\n", "2x3|1,1=x"},
        {"unended last line", "2,1\r\n1,0,\xd4\xc2", "2x1|0,1=月"},
        {"escapes between two-byte characters", "2,1\r\n1,0,\xd4\xc2\b\xc1\xc1\r\n",
         "2x1|0,1=月\n亮"},
        {"carriage return cuts", "2,1\r\n1,0,\xd4\xc2\r\xc1\xc1\n", "2x1|0,1=月"},
        {"bad byte", "2,1\r\n1,0,a\x80" "b\r\n", "2x1|0,1=a\uFFFDb"},
        {"cut two-byte character", "2,1\r\n1,0,a\xd4\r\n", "2x1|0,1=a\uFFFD"},
        {"four-byte character",
         "2,1\r\n1,0," + Text::toGbk(QStringLiteral("\U0001F3B5")) + "\xd4\xc2\r\n",
         "2x1|0,1=\U0001F3B5月"},
        {"character across a read block", "2,2\r\n1,0," + a64k + "\xd4\xc2\r\n1,1,\xc1\xc1\r\n",
         "2x2|0,1=" + QString::fromLatin1(a64k) + "月;1,1=亮"},
    };
    for (const auto &c : cases) {
        TextGridModel grid(1, 1);
        load(grid, c.file);
        EXPECT_EQ(dump(grid).replace(QLatin1Char('\n'), QLatin1Char('|')),
                  QString(c.expected).replace(QLatin1Char('\n'), QLatin1Char('|')))
            << c.name;
    }
}

// Plain ASCII is written eight units at a time; a control or a character
// anywhere in a text, also in its last units, takes the careful road.
TEST(GridFile, TextsOffTheQuickRoadAreWrittenAsBefore)
{
    const struct {
        QString text;
        QByteArray line;
    } cases[] = {
        {QStringLiteral("abcdefgh"), "abcdefgh"},
        {QStringLiteral("abcdefgh\r"), "abcdefgh\t"},
        {QStringLiteral("abc\ndefghijklmnop"), "abc\bdefghijklmnop"},
        {QStringLiteral("abcdefgh月"), "abcdefgh\xd4\xc2"},
        {QStringLiteral("月\r\n亮"), "\xd4\xc2\t\b\xc1\xc1"},
        {QStringLiteral("\u00a5 \U0001F3B5"), Text::toGbk(QStringLiteral("\u00a5 \U0001F3B5"))},
        {QStringLiteral("月") + QChar(0xd800) + QStringLiteral("x"), "\xd4\xc2?x"},
        {QStringLiteral("a\x01z"), "a\x01z"},
    };
    for (const auto &c : cases) {
        TextGridModel grid(1, 1);
        grid.setCell(0, 0, c.text);
        EXPECT_EQ(saved(grid), "1,1\r\ncw 0,64\r\n0,0," + c.line + "\r\n")
            << c.line.toHex().constData();
    }
}
