// The test main's own desktop folders: where Qt and the freedesktop tools
// look, and that an application start leaves the user's settings as they were.

#include "app/application.h"
#include "app/fileassociation.h"
#include "fakes/fakehostlookup.h"
#include "fakes/fakepageloader.h"
#include "fakes/fakeplayer.h"
#include "fakes/fakeshellopener.h"
#include "fakes/fakeuserdialogs.h"
#include "support/testdesktop.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

constexpr QFile::Permissions OwnerOnly =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
// The mode bits; Qt's "User" bits repeat those that apply to this process.
constexpr int OwnerGroupOther = 0x7077;

struct FileState
{
    bool exists = false;
    QByteArray bytes;
    QDateTime modified;

    bool operator==(const FileState &other) const = default;
};

void PrintTo(const FileState &state, std::ostream *os)
{
    *os << (state.exists ? "present, " + std::to_string(state.bytes.size()) + " bytes, modified "
                               + state.modified.toString(Qt::ISODateWithMs).toStdString()
                         : std::string("absent"));
}

FileState stateOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return {true, file.readAll(), QFileInfo(path).lastModified()};
}

} // namespace

TEST(TestDesktop, DesktopFoldersLieInTheTemporaryFolder)
{
    const TestDesktop *desktop = TestDesktop::current();
    ASSERT_NE(desktop, nullptr) << "the test main made no temporary desktop";
    const QString root = desktop->root();
    EXPECT_EQ(QFileInfo(root).permissions() & OwnerGroupOther, OwnerOnly);
    const struct { QStandardPaths::StandardLocation location; const char *folder; } cases[] = {
        {QStandardPaths::GenericConfigLocation, "/config"},
        {QStandardPaths::GenericDataLocation, "/data"},
        {QStandardPaths::GenericCacheLocation, "/cache"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(QStandardPaths::writableLocation(c.location).toStdString(),
                  (root + c.folder).toStdString());
    }
    EXPECT_EQ(FileAssociation::defaultDataHome().toStdString(), (root + "/data").toStdString());
    if (desktop->madeRuntimeFolder()) {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        EXPECT_EQ(runtime.toStdString(), (root + "/runtime").toStdString());
        EXPECT_EQ(QFileInfo(runtime).permissions() & OwnerGroupOther, OwnerOnly);
    }
}

// Every start writes the file association and, as the files are new here,
// runs the refresh tools; xdg-mime then writes mimeapps.list. All of it lands
// in the temporary folder: the user's own files stay byte for byte and time
// for time as they were, or absent.
TEST(TestDesktop, AnApplicationStartLeavesTheUserSettingsAlone)
{
    const TestDesktop *desktop = TestDesktop::current();
    ASSERT_NE(desktop, nullptr);
    const auto userFiles = FileAssociation::Paths::under(desktop->userDataHome());
    const QString userPaths[] = {desktop->userConfigHome() + "/mimeapps.list",
                                 userFiles.mimePackage, userFiles.desktopEntry, userFiles.icon};
    QList<FileState> before;
    for (const QString &path : userPaths)
        before.append(stateOf(path));
    QStringList messages;
    {
        QTemporaryDir folder;
        const QString dir = folder.path() + '/';
        Application::Backends backends;
        backends.player = std::make_unique<FakePlayer>();
        backends.searchLoader = std::make_unique<FakePageLoader>();
        backends.lyricLoader = std::make_unique<FakePageLoader>();
        backends.chartLoader = std::make_unique<FakePageLoader>();
        backends.lookup = std::make_unique<FakeHostLookup>();
        backends.shell = std::make_unique<FakeShellOpener>();
        auto dialogs = std::make_unique<FakeUserDialogs>();
        dialogs->errorLog = &messages;
        backends.dialogs = std::move(dialogs);
        Application app(dir, dir + "tunvale", std::move(backends));
        app.closeMainWindow();
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    for (qsizetype i = 0; i < before.size(); ++i)
        EXPECT_EQ(stateOf(userPaths[i]), before[i]) << userPaths[i].toStdString();

    const QString root = desktop->root();
    EXPECT_TRUE(QFile::exists(FileAssociation::Paths::under(root + "/data").desktopEntry));
    if (!QStandardPaths::findExecutable("xdg-mime").isEmpty()
        && qEnvironmentVariableIsEmpty("XDG_CURRENT_DESKTOP")) {
        EXPECT_TRUE(stateOf(root + "/config/mimeapps.list").bytes.contains("tunvale.desktop"));
    }
}
