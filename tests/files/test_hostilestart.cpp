#include "hostilefiles.h"
#include "realprogram.h"

#include "core/text.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

// The real program started with each file it reads at start in a hostile
// form: a folder, a 2 GB sparse file, a file it may not read, NUL bytes,
// invalid GBK, absurd counts. It must start, say what it refused (the trace
// records every message box), end on SIGTERM or name the file in its closing
// message, stay within bounded memory, and leave a file it could not read as
// it was.

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// What the hostile file is after the run.
enum class After {
    Kept,     // exactly as it was (a folder stays a folder)
    Sane      // a file Tunvale can have written: no folder, no gigabytes
};

struct StartCase
{
    const char *name;
    QString file; // in the program folder; "@NAME" is a command-line playlist
    Hostile::Kind kind;
    QByteArray bytes;           // the contents, for the kinds that have them
    QStringList startMessages;  // each is part of one message shown at start
    QString closingMessage;     // part of the closing message; empty: no closing message
    int exitCode;               // when it ends by itself
    After after;
};

// Far above Tunvale's own needs with 20,000 rows, far below what reading
// a 2 GB file into memory would take.
constexpr qint64 MemoryBound = qint64(600) << 20;

// "[站点]" "搜索站点=127.0.0.1:9" in GBK: no site answers.
const QByteArray Settings =
    "[\xd5\xbe\xb5\xe3]\r\n\xcb\xd1\xcb\xf7\xd5\xbe\xb5\xe3=127.0.0.1:9\r\n";

// settingsKey: when given, tvl.ini also holds this key line naming the
// hostile file.
void runCase(const StartCase &c, const QByteArray &settingsKey = {})
{
    SCOPED_TRACE(c.name);
    RealProgram program;
    ASSERT_TRUE(program.isValid());
    const bool onCommandLine = c.file.startsWith(QLatin1Char('@'));
    const QString path = onCommandLine ? program.path(u("../") + c.file.mid(1))
                                       : program.path(c.file);
    writeFile(program.path(u("tvl.ini")),
              settingsKey.isEmpty() ? Settings
                                    : Settings + settingsKey + Text::toGbk(path) + "\r\n");
    ASSERT_TRUE(Hostile::make(c.kind, path, c.bytes));
    const Hostile::Snapshot before = Hostile::snapshot(path);
    const bool unprivileged = c.kind == Hostile::Kind::Unreadable;

    ASSERT_TRUE(program.start(onCommandLine ? QStringList{path} : QStringList{}, unprivileged));
    ASSERT_TRUE(program.waitUntilSignalsHandled()) << program.log().constData();
    // SIGTERM closes a start-up message at once and then the program; a
    // closing message stays until someone answers it.
    const QString closingHead = u("以下内容未能保存");
    qint64 peak = 0;
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        peak = std::max(peak, program.peakMemory());
        if (program.messages().join(u("\n")).contains(closingHead))
            break;
        program.signal(SIGTERM);
        ended = program.endsWithin(300);
    }
    const QStringList messages = program.messages();
    const QString all = messages.join(u("\n"));
    const std::string shown = all.toStdString() + "\n--- output:\n"
                            + program.log().right(3000).toStdString();

    EXPECT_LT(peak, MemoryBound) << shown;
    for (const QString &expected : c.startMessages)
        EXPECT_TRUE(all.contains(expected)) << expected.toStdString() << "\n" << shown;
    if (c.closingMessage.isEmpty()) {
        ASSERT_TRUE(ended) << "it neither ended nor said why\n" << shown;
        EXPECT_TRUE(program.exitedNormally()) << shown;
        EXPECT_EQ(program.exitCode(), c.exitCode) << shown;
        EXPECT_FALSE(all.contains(closingHead)) << shown;
    } else {
        program.signal(SIGKILL);
        program.waitForEnd();
        EXPECT_FALSE(ended) << shown;
        QString closing;
        for (const QString &message : messages) {
            if (message.contains(closingHead))
                closing = message;
        }
        EXPECT_TRUE(closing.contains(c.closingMessage))
            << c.closingMessage.toStdString() << "\n" << shown;
        EXPECT_TRUE(closing.contains(QDir::toNativeSeparators(path))) << shown;
    }
    if (c.startMessages.isEmpty() && c.closingMessage.isEmpty())
        EXPECT_EQ(all, QString()) << shown;

    const Hostile::Snapshot now = Hostile::snapshot(path);
    if (c.after == After::Kept) {
        EXPECT_TRUE(now == before) << "the file changed: " << now.describe() << " (was "
                                   << before.describe() << ")";
    } else {
        EXPECT_TRUE(now.isFile && now.size < (qint64(64) << 20)) << now.describe();
    }
    // A kept file that was refused stays; the others of the folder are whole.
    EXPECT_TRUE(QFileInfo(program.path(u("tvl.ini"))).exists());
}

// Runs each case with its name after prefix ("list.tvp a folder").
void runCases(const char *prefix, std::span<const StartCase> cases)
{
    for (StartCase c : cases) {
        const std::string full = std::string(prefix) + " " + c.name;
        c.name = full.c_str();
        runCase(c);
    }
}

QString refusedAtStart(const char *file, const char *reason)
{
    return u("%1（%2）").arg(u(file), u(reason));
}

} // namespace

// The settings file: a folder or an unreadable file is refused and kept; one
// too large to be Tunvale's is refused and kept; damaged text gives defaults
// for what it does not say, and unknown lines survive.
TEST(HostileStart, Settings)
{
    using K = Hostile::Kind;
    const StartCase cases[] = {
        {"tvl.ini a folder", u("tvl.ini"), K::Folder, {},
         {refusedAtStart("tvl.ini", "这是一个文件夹")}, u("设置：启动时没有读取文件"), 0,
         After::Kept},
        {"tvl.ini 2 GB", u("tvl.ini"), K::Sparse, {}, {u("过大")},
         u("设置：启动时没有读取文件"), 0, After::Kept},
        {"tvl.ini a pipe", u("tvl.ini"), K::Fifo, {},
         {refusedAtStart("tvl.ini", "这不是一个普通文件")}, u("设置：启动时没有读取文件"), 0,
         After::Kept},
        {"tvl.ini unreadable", u("tvl.ini"), K::Unreadable, Settings,
         {u("tvl.ini（")}, u("设置：启动时没有读取文件"), 0, After::Kept},
        {"tvl.ini with NUL bytes", u("tvl.ini"), K::Contents,
         Settings + QByteArray("\0\0[\0]\r\nkey=\0value\r\n", 18), {}, {}, 0,
         After::Sane},
        {"tvl.ini invalid GBK", u("tvl.ini"), K::Contents,
         Settings + "[\x81\x20]\r\n\xff\xfe=\x80\r\n[\xb3\xcc\xd0\xf2\xb2\xce\xca\xfd]\r\n"
                    "\xc6\xa4\xb7\xf4=\x81",
         {}, {}, 0, After::Sane},
        {"tvl.ini absurd numbers", u("tvl.ini"), K::Contents,
         Settings + "[\xbc\xcc\xd0\xf8\xb2\xa5\xb7\xc5]\r\n\xb8\xe8\xc3\xfb=x\r\n"
                    "\xd0\xd0=999999999999999999999999999999\r\n"
                    "\xce\xbb\xd6\xc3=-2000000000\r\n",
         {}, {}, 0, After::Sane},
    };
    for (const StartCase &c : cases)
        runCase(c);
}

// The request-box history.
TEST(HostileStart, RequestHistory)
{
    using K = Hostile::Kind;
    const StartCase cases[] = {
        {"Song_history.txt a folder", u("Song_history.txt"), K::Folder, {},
         {refusedAtStart("Song_history.txt", "这是一个文件夹")},
         u("点歌栏历史记录：启动时没有读取文件"), 0, After::Kept},
        {"Song_history.txt 2 GB", u("Song_history.txt"), K::Sparse, {}, {u("过大")},
         u("点歌栏历史记录：启动时没有读取文件"), 0, After::Kept},
        {"Song_history.txt a pipe", u("Song_history.txt"), K::Fifo, {},
         {refusedAtStart("Song_history.txt", "这不是一个普通文件")},
         u("点歌栏历史记录：启动时没有读取文件"), 0, After::Kept},
        {"Song_history.txt unreadable", u("Song_history.txt"), K::Unreadable,
         "\xd4\xc2\xc1\xc1\r\n", {u("Song_history.txt（")},
         u("点歌栏历史记录：启动时没有读取文件"), 0, After::Kept},
        {"Song_history.txt with NUL bytes", u("Song_history.txt"), K::Contents,
         QByteArray("a\0b\r\n\0\r\n", 8), {}, {}, 0, After::Sane},
        {"Song_history.txt invalid GBK", u("Song_history.txt"), K::Contents,
         "\x81\x20\r\n\xff\r\n\x80", {}, {}, 0, After::Sane},
        {"Song_history.txt 100,000 lines", u("Song_history.txt"), K::Contents,
         QByteArray("x\r\n").repeated(100000), {}, {}, 0, After::Sane},
    };
    for (const StartCase &c : cases)
        runCase(c);
}

// The kept playlist and the play history, grid files both.
TEST(HostileStart, KeptLists)
{
    using K = Hostile::Kind;
    for (const char *name : {"list_history.txt", "HistoryList.txt"}) {
        const QString file = u(name);
        const QString step = file == u("list_history.txt") ? u("点歌列表：") : u("历史记录：");
        const StartCase cases[] = {
            {"a folder", file, K::Folder, {}, {refusedAtStart(name, "这是一个文件夹")},
             step + u("启动时没有读取文件"), 0, After::Kept},
            // Gigabytes are no list Tunvale keeps: refused like an unreadable one.
            {"2 GB", file, K::Sparse, {}, {refusedAtStart(name, "文件过大")},
             step + u("启动时没有读取文件"), 0, After::Kept},
            {"a pipe", file, K::Fifo, {}, {refusedAtStart(name, "这不是一个普通文件")},
             step + u("启动时没有读取文件"), 0, After::Kept},
            {"a link to /dev/zero", file, K::ZeroLink, {},
             {refusedAtStart(name, "这不是一个普通文件")}, step + u("启动时没有读取文件"), 0,
             After::Kept},
            {"unreadable", file, K::Unreadable, "5,1\r\n1,0,A\r\n",
             {u("%1（").arg(file)}, step + u("启动时没有读取文件"), 0,
             After::Kept},
            {"NUL bytes", file, K::Contents, QByteArray("5,2\r\n1,0,a\0b\r\n\0\0\0\r\n", 20),
             {}, {}, 0, After::Sane},
            {"invalid GBK", file, K::Contents, "5,2\r\n1,0,\x81\x20\xff\r\n1,1,\x80\x81", {},
             {}, 0, After::Sane},
            {"2,000,000,000 rows and columns", file, K::Contents,
             "2000000000,2000000000\r\ncw 1999999999,5\r\n1,0,A\r\n", {}, {}, 0,
             After::Sane},
            {"negative and 30-digit counts", file, K::Contents,
             "-5,999999999999999999999999999999\r\ncw -1,-1\r\n-1,0,A\r\n0,-1,B\r\n"
             "999999999999999999999999999999,0,C\r\n1,0,D\r\n",
             {}, {}, 0, After::Sane},
        };
        runCases(name, cases);
    }
}

// A playlist file given on the command line: one that cannot be opened is
// named and Tunvale ends without touching its kept files; damaged ones load.
TEST(HostileStart, CommandLinePlaylists)
{
    using K = Hostile::Kind;
    for (const char *name : {"list.tvp", "list.m3u", "list.pls"}) {
        const QString file = u("@") + u(name);
        const bool grid = u(name).endsWith(u(".tvp"));
        const QByteArray nul = grid ? QByteArray("5,2\r\n1,0,a\0b\r\n\0\0\r\n", 18)
                                    : QByteArray("[playlist]\nFile1=a\0b.mp3\n\0\0\n", 28);
        const QByteArray gbk = grid ? QByteArray("5,1\r\n1,0,\x81\x20\xff\r\n")
                                    : QByteArray("[playlist]\nFile1=\x81\x20\xff.mp3\n");
        const QByteArray absurd =
            grid ? QByteArray("2000000000,-2000000000\r\n1,0,A\r\n")
                 : QByteArray("[playlist]\nNumberOfEntries=2000000000\nFile2000000000=a.mp3\n"
                              "File999999999999999999999999999999=b.mp3\nFile-1=c.mp3\n"
                              "File1=d.mp3\n");
        const StartCase cases[] = {
            {"a folder", file, K::Folder, {}, {u("Cannot open file")}, {}, 1, After::Kept},
            {"2 GB", file, K::Sparse, {}, {u("Cannot open file")}, {}, 1, After::Kept},
            {"a pipe", file, K::Fifo, {}, {u("Cannot open file")}, {}, 1, After::Kept},
            {"a link to /dev/zero", file, K::ZeroLink, {}, {u("Cannot open file")}, {}, 1,
             After::Kept},
            {"unreadable", file, K::Unreadable, "5,1\r\n1,0,A\r\n", {u("Cannot open file")},
             {}, 1, After::Kept},
            {"NUL bytes", file, K::Contents, nul, {}, {}, 0, After::Kept},
            {"invalid GBK", file, K::Contents, gbk, {}, {}, 0, After::Kept},
            {"absurd counts", file, K::Contents, absurd, {}, {}, 0, After::Kept},
        };
        runCases(name, cases);
    }
}

// The skin named in tvl.ini: a skin that cannot be used leaves the plain look.
TEST(HostileStart, Skin)
{
    using K = Hostile::Kind;
    // "[程序参数]" "皮肤=" then the skin's path.
    const QByteArray skinKey = "[\xb3\xcc\xd0\xf2\xb2\xce\xca\xfd]\r\n\xc6\xa4\xb7\xf4=";
    const StartCase cases[] = {
        {"a folder", u("my.skn"), K::Folder, {}, {}, {}, 0, After::Kept},
        {"2 GB", u("my.skn"), K::Sparse, {}, {}, {}, 0, After::Kept},
        {"unreadable", u("my.skn"), K::Unreadable, "QWidget { color: red; }", {}, {}, 0,
         After::Kept},
        {"NUL bytes", u("my.skn"), K::Contents, QByteArray("QWidget {\0 color: red; }", 24),
         {}, {}, 0, After::Kept},
        {"invalid GBK", u("my.skn"), K::Contents, "QWidget { font-family: \x81\x20\xff; }", {},
         {}, 0, After::Kept},
    };
    for (const StartCase &c : cases)
        runCase(c, skinKey);
}

// A program folder the user may not create files in, with the kept files
// writable: Tunvale starts and closes without a message, writing the files in
// place.
TEST(HostileStart, ReadOnlyProgramFolder)
{
    RealProgram program;
    ASSERT_TRUE(program.isValid());
    writeFile(program.path(u("tvl.ini")), Settings);
    writeFile(program.path(u("list_history.txt")), "5,1\r\n1,0,A\r\n");
    for (const char *name : {"Song_history.txt", "HistoryList.txt"})
        writeFile(program.path(u(name)), "");
    const QString tvp = program.path(u("../list.tvp"));
    writeFile(tvp, "5,2\r\n1,0,B\r\n1,1,C\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(program.dir()).constData(), 0555), 0);
    ASSERT_TRUE(program.start({tvp}, true));
    const QString list = program.path(u("list_history.txt"));
    EXPECT_TRUE(program.waitForLog("saved " + QFile::encodeName(list)));
    EXPECT_TRUE(program.closeNormally()) << program.log().constData();
    ::chmod(QFile::encodeName(program.dir()).constData(), 0755);
    EXPECT_EQ(program.messages(), QStringList());
    EXPECT_TRUE(readFile(list).contains("1,1,C\r\n"));
    EXPECT_TRUE(readFile(program.path(u("tvl.ini"))).contains(Settings));
}
