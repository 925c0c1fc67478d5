/*
 * Checks how Tunvale registers itself for .tvp files: the text of the Exec line, the folder the
 * files go to, the files themselves, and when the desktop's cache tools run. The write under test
 * takes the program's path, a data folder and a runner for the tools, so a test can pass a runner
 * that does nothing, one that records and then runs the real tool, or, through a whole application
 * start, leave the choice to Tunvale. All files go below temporary folders, and environment
 * variables are replaced only for the length of a scope.
 */
#include "apprig.h"

#include "app/fileassociation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A file that is missing or cannot be opened reads as empty, so a check on its content fails
// instead of the helper.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets an environment variable for the life of the object.
class ScopedEnv
{
public:
    // A null value removes the variable, while an empty but non-null one sets it to nothing. The
    // old state is taken in the initializers, before the body changes it.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // A variable that was not set before is removed again, not left behind as an empty one.
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Waits up to 20 seconds and returns standard output only, without the closing line break; a
// program that cannot start gives an empty string.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(FileAssociation, ExecArgumentEscapesWithoutQuotes)
{
    // Two layers of escaping add up here: the one for Exec arguments, then the one for strings in
    // a desktop entry. A blank so gets two backslashes, and a backslash becomes four. A tab ends
    // as three backslashes and a "t": an escaped backslash, then the tab's own escape. A percent
    // sign is doubled because a single one starts a field code such as %f. The literals show each
    // backslash twice.
    const struct { const char *path, *exec; } cases[] = {
        {"/opt/tunvale/tunvale", "/opt/tunvale/tunvale"},
        {"/home/李/My Music/tunvale", "/home/李/My\\\\ Music/tunvale"},
        {"/a%b/t", "/a%%b/t"},
        {"/a$b'c\"d/t", "/a\\\\$b\\\\'c\\\\\"d/t"},
        {"/a\\b/t", "/a\\\\\\\\b/t"},
        {"/a\tb/t", "/a\\\\\\tb/t"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileAssociation::execArgument(u(c.path)), u(c.exec)) << c.path;
    EXPECT_THROW(FileAssociation::execArgument(u("/a\nb/t")), std::invalid_argument);
}

TEST(FileAssociation, DataHome)
{
    {
        // The doubled and the trailing slash are cleaned away, so paths built on the result
        // compare equal.
        ScopedEnv env("XDG_DATA_HOME", "/tmp/data//x/");
        EXPECT_EQ(FileAssociation::defaultDataHome(), u("/tmp/data/x"));
    }
    // A relative path counts as no value, and the null array unsets the variable; both lead to the
    // folder below the home.
    for (const QByteArray &ignored : {QByteArray("relative/data"), QByteArray()}) {
        ScopedEnv env("XDG_DATA_HOME", ignored);
        EXPECT_EQ(FileAssociation::defaultDataHome(), QDir::homePath() + u("/.local/share"));
    }
}

// The files for a program folder with a blank in its name: the type's glob,
// an Exec line that starts this executable with the opened file, the icon.
TEST(FileAssociation, WritesTheFiles)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(u("data"));
    // The runner does nothing, so this test covers the files alone and needs no desktop tools.
    FileAssociation::write(u("/opt/My Music/tunvale"), data,
                           [](const QString &, const QStringList &) {});
    const auto paths = FileAssociation::Paths::under(data);
    EXPECT_EQ(paths.desktopEntry, data + u("/applications/tunvale.desktop"));

    const std::string mime = fileBytes(paths.mimePackage).toStdString();
    EXPECT_NE(mime.find("<mime-type type=\"application/x-tvp-playlist\">"), std::string::npos)
        << mime;
    EXPECT_NE(mime.find("<glob pattern=\"*.tvp\"/>"), std::string::npos) << mime;

    const QString entry = QString::fromUtf8(fileBytes(paths.desktopEntry));
    const QStringList lines = entry.split(u'\n');
    EXPECT_EQ(lines.first(), u("[Desktop Entry]"));
    for (const char *line : {"Type=Application", "Exec=/opt/My\\\\ Music/tunvale %f",
                             "MimeType=application/x-tvp-playlist;audio/x-mpegurl;audio/mpegurl;"
                             "application/vnd.apple.mpegurl;audio/x-scpls;",
                             "Icon=tunvale"})
        EXPECT_TRUE(lines.contains(u(line))) << line << "\n" << entry.toStdString();

    const QImage icon = QImage::fromData(fileBytes(paths.icon), "PNG");
    EXPECT_EQ(icon.size(), QSize(64, 64));
    EXPECT_EQ(fileBytes(paths.icon), FileAssociation::iconPng());

    const QString validator = QStandardPaths::findExecutable(u("desktop-file-validate"));
    // The validator is optional; it prints nothing for an entry it accepts.
    if (!validator.isEmpty()) {
        EXPECT_EQ(run(validator, {paths.desktopEntry}), QString());
    }
}

// Failures are silent: a data folder that cannot be made costs nothing.
TEST(FileAssociation, FailureIsSilent)
{
    QTemporaryDir dir;
    // A plain file stands where a parent folder is needed, so the data folder below it cannot be
    // created.
    QFile blocker(dir.filePath(u("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const FileAssociation::Runner none = [](const QString &, const QStringList &) {};
    EXPECT_NO_THROW(FileAssociation::write(u("/opt/t/tunvale"), blocker.fileName() + u("/data"),
                                           none));
    // An Exec line cannot carry a line break: the entry is left out, the rest written.
    EXPECT_NO_THROW(FileAssociation::write(u("/opt/a\nb/tunvale"), dir.filePath(u("d")), none));
    EXPECT_TRUE(QFile::exists(dir.filePath(u("d/mime/packages/tunvale.xml"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(u("d/applications/tunvale.desktop"))));
}

// The real refresh tools, with the user's data and configuration folders in a
// temporary folder: the type is known, Tunvale opens it, and the caches are
// refreshed only when a file changed, as after the program folder moved.
TEST(FileAssociation, RefreshFollowsTheProgramFolder)
{
    const QString xdgMime = QStandardPaths::findExecutable(u("xdg-mime"));
    if (xdgMime.isEmpty() || QStandardPaths::findExecutable(u("update-mime-database")).isEmpty())
        GTEST_SKIP() << "the freedesktop tools are not installed";

    QTemporaryDir dir;
    const QString data = dir.filePath(u("data"));
    // These must be set before the first tool runs, as child processes inherit them. With the two
    // desktop variables unset, the desktop the test happens to run under does not steer xdg-mime.
    ScopedEnv dataEnv("XDG_DATA_HOME", data.toUtf8());
    ScopedEnv configEnv("XDG_CONFIG_HOME", dir.filePath(u("config")).toUtf8());
    ScopedEnv desktopEnv("XDG_CURRENT_DESKTOP", QByteArray());
    ScopedEnv sessionEnv("DESKTOP_SESSION", QByteArray());
    QDir().mkpath(dir.filePath(u("config")));
    // Stops the test before anything is written if the data folder is not the temporary one.
    ASSERT_EQ(FileAssociation::defaultDataHome(), data);

    QStringList tools;
    // Notes the bare tool name, then really runs the tool, so both the calls and their effect can
    // be checked.
    const FileAssociation::Runner recording = [&](const QString &program,
                                                  const QStringList &arguments) {
        tools << QFileInfo(program).fileName();
        FileAssociation::runProcess(program, arguments);
    };
    const QString first = dir.filePath(u("old place/tunvale"));
    FileAssociation::write(first, data, recording);
    EXPECT_TRUE(tools.contains(u("update-mime-database")));
    EXPECT_TRUE(tools.contains(u("xdg-mime")));
    QFile playlist(dir.filePath(u("songs.tvp")));
    ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
    playlist.close();
    // The file is empty, so its type can come only from the name, through the installed glob.
    EXPECT_EQ(run(xdgMime, {u("query"), u("filetype"), playlist.fileName()}),
              u("application/x-tvp-playlist"));
    EXPECT_EQ(run(xdgMime, {u("query"), u("default"), u("application/x-tvp-playlist")}),
              u("tunvale.desktop"));

    tools.clear();
    // The same program path gives the same file contents, and so no tool runs.
    FileAssociation::write(first, data, recording);
    EXPECT_TRUE(tools.isEmpty()) << tools.join(QLatin1Char(32)).toStdString();

    // A new program path changes the Exec line, which is enough to bring the tools back.
    const QString moved = dir.filePath(u("new/tunvale"));
    FileAssociation::write(moved, data, recording);
    EXPECT_TRUE(tools.contains(u("xdg-mime")));
    const QString entry =
        QString::fromUtf8(fileBytes(FileAssociation::Paths::under(data).desktopEntry));
    // The line breaks on both sides pin the whole Exec line, so the old path cannot remain in it.
    // The new folder has no blank, so its path appears unescaped.
    EXPECT_TRUE(entry.contains(u("\nExec=") + moved + u(" %f\n"))) << entry.toStdString();

    // A cache that went missing is built again, though no file changed.
    tools.clear();
    QFile::remove(data + u("/mime/mime.cache"));
    FileAssociation::write(moved, data, recording);
    EXPECT_TRUE(tools.contains(u("update-mime-database")));
    EXPECT_TRUE(QFile::exists(data + u("/mime/mime.cache")));
}

// The start does not wait for the desktop's cache tools: the association is
// written on a thread of its own, and is whole once Tunvale has closed.
TEST(FileAssociation, TheStartDoesNotWaitForTheTools)
{
    QTemporaryDir dir;
    const QString gate = dir.filePath(u("gate"));
    const QString mark = dir.filePath(u("refreshed"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u("bin"))));
    // The only refresh tool there is, and it waits for the test's word.
    QFile tool(dir.filePath(u("bin/update-mime-database")));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    // The script loops until the gate file exists, then writes its first argument to the mark
    // file. Sleep is named by its full path because PATH is narrowed below to the folder of this
    // script.
    tool.write(QStringLiteral("#!/bin/sh\nwhile [ ! -e '%1' ]; do /bin/sleep 0.01; done\n"
                              "echo \"$1\" > '%2'\n")
                   .arg(gate, mark)
                   .toUtf8());
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString data = dir.filePath(u("data"));
    // Both are declared before the rig, so they are restored only after it is gone.
    ScopedEnv dataEnv("XDG_DATA_HOME", data.toUtf8());
    ScopedEnv pathEnv("PATH", dir.filePath(u("bin")).toUtf8());

    AppRig rig;
    rig.start();
    // Getting here shows that start() returned with the tool still looping; had it waited, the
    // gate would never open and the test would hang.
    EXPECT_FALSE(QFile::exists(mark));
    // Opening for writing creates the file, which releases the script.
    QFile(gate).open(QIODevice::WriteOnly);
    rig.app->closeMainWindow();
    // Read without any wait: the close must have joined the writing thread, or the mark could
    // still be missing.
    EXPECT_EQ(fileBytes(mark).trimmed(), (data + u("/mime")).toUtf8());
    EXPECT_TRUE(fileBytes(FileAssociation::Paths::under(data).desktopEntry)
                    .contains((rig.dir + u("tunvale")).toUtf8()));
}
