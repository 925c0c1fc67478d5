/*
 * Checks which addresses the opener agrees to hand on and that a program it starts gets its
 * arguments unsplit. The address table goes through the static check isOpenableAddress(), and one
 * refused address also through openAddress(); the second test runs touch and judges by the files
 * that appear.
 */
#include "hosted/desktopshellopener.h"
#include "support/loopbackserver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ShellOpener, HandsOnOnlyWebAndMediaAddresses)
{
    const struct
    {
        const char *address;
        bool handedOn;
    } cases[] = {
        {"http://h/x.htm", true},
        {"HTTP://H/", true},
        {"Https://h:8443/a?b=c", true},
        {"mms://h/s.wma", true},
        {"rtsp://h/s", true},
        {"ftp://h/f.mp3", true},
        {"http://月亮.cn/歌 曲.mp3", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:a@b.cn", false},
        {"data:text/html,<b>x</b>", false},
        {"smb://h/share", false},
        {"mmsh://h/s", false},
        {"httpx://h", false},
        {"http:", false},
        {"http:///x", false},
        {"http//h/x", false},
        {" http://h/", false},
        {"/usr/bin/xterm", false},
        {"C:\\x.exe", false},
        {"", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DesktopShellOpener::isOpenableAddress(QString::fromUtf8(c.address)), c.handedOn)
            << c.address;
    }
    // The refusal must also hold in the call that does the opening, not just in the check.
    DesktopShellOpener opener;
    EXPECT_FALSE(opener.openAddress(QStringLiteral("file:///etc/passwd")));
}

// Arguments reach the program as they are: no shell reads ";" or blanks.
TEST(ShellOpener, StartsProgramsWithoutAShell)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString name = QStringLiteral("a b;touch injected");
    DesktopShellOpener opener;
    ASSERT_TRUE(opener.startProgram(QStringLiteral("/usr/bin/touch"),
                                    {folder.filePath(name)}));
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(folder.filePath(name)); }));
    // A shell would cut the command at the blank and the semicolon: touch would make "a" in the
    // folder, and a second command would make "injected" in the working directory.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("a"))));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("injected"))));
    EXPECT_FALSE(opener.startProgram(folder.filePath(QStringLiteral("no-such-program")), {}));
}
