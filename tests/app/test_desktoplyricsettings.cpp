// The desktop lyric's section of tvl.ini, and its switches across a restart
// of the application.

#include "apprig.h"
#include "app/desktoplyricsettings.h"
#include "app/inifile.h"
#include "core/text.h"
#include "lyrics/desktoplyricwindow.h"
#include "support/files.h"

#include <gtest/gtest.h>

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

DesktopLyricSettings readText(const char *text)
{
    return DesktopLyricSettings::read(IniFile::fromBytes(Text::toGbk(u(text))));
}

} // namespace

// What the section holds is read as written; a place needs all four numbers,
// and a number that is none counts as absent.
TEST(DesktopLyricSettings, ReadsTheSection)
{
    const DesktopLyricSettings full = readText("[桌面歌词]\r\n显示=1\r\n锁定=1\r\n左=10\r\n上=-20\r\n"
                                               "宽=600\r\n高=90\r\n字号=40\r\n配色=1\r\n");
    EXPECT_TRUE(full.shown);
    EXPECT_TRUE(full.locked);
    EXPECT_EQ(full.look.place, QRect(10, -20, 600, 90));
    EXPECT_EQ(full.look.fontSize, 40);
    EXPECT_EQ(full.look.preset, 1);

    const DesktopLyricSettings none = readText("");
    EXPECT_EQ(none, DesktopLyricSettings{});
    const DesktopLyricSettings broken =
        readText("[桌面歌词]\r\n显示=yes\r\n左=10\r\n上=x\r\n宽=600\r\n高=90\r\n字号=big\r\n");
    EXPECT_FALSE(broken.shown);
    EXPECT_TRUE(broken.look.place.isNull());
    EXPECT_EQ(broken.look.fontSize, DesktopLyricLook::DefaultFontSize);
}

// Written and read again it is the same; a file where the desktop lyric was
// never shown gets no section.
TEST(DesktopLyricSettings, RoundTripAndNoSectionUntilUsed)
{
    DesktopLyricSettings settings;
    IniFile untouched = IniFile::fromBytes("[a]\r\nb=1\r\n");
    settings.write(untouched);
    EXPECT_EQ(untouched.toBytes(), QByteArray("[a]\r\nb=1\r\n"));

    settings.shown = true;
    settings.locked = true;
    settings.look.place = QRect(-5, 700, 800, 104);
    settings.look.fontSize = 44;
    settings.look.preset = DesktopLyricLook::Outlined;
    IniFile file;
    settings.write(file);
    EXPECT_EQ(DesktopLyricSettings::read(IniFile::fromBytes(file.toBytes())), settings);
}

// "桌面歌词" and "锁定桌面歌词" from the menus show and lock the window; both
// switches and the window's place come back at the next start.
TEST(DesktopLyricSettings, SwitchesAndPlaceAcrossARestart)
{
    AppRig rig;
    rig.start();
    rig.app->showMainWindow();
    DesktopLyricWindow *window = &rig.app->desktopLyricWindow();
    EXPECT_FALSE(window->isVisible());
    rig.app->commands().run(CommandMap::ToggleOption, QVariant::fromValue(Options::DesktopLyric));
    EXPECT_TRUE(window->isVisible());
    rig.app->commands().run(CommandMap::ToggleOption,
                            QVariant::fromValue(Options::DesktopLyricLocked));
    EXPECT_TRUE(window->isLocked());
    window->move(123, 45);
    const QRect place = window->geometry();
    rig.app->closeMainWindow();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(Text::fromGbk(readFile(rig.dir + "tvl.ini")).contains(u("[桌面歌词]")));

    rig.start();
    window = &rig.app->desktopLyricWindow();
    EXPECT_TRUE(rig.app->options().isOn(Options::DesktopLyric));
    EXPECT_TRUE(rig.app->options().isOn(Options::DesktopLyricLocked));
    EXPECT_FALSE(window->isVisible()) << "not before the main window";
    rig.app->showMainWindow();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isLocked());
    EXPECT_EQ(window->geometry(), place);

    // The window's own buttons ask, and the switches follow.
    emit window->lockWanted(false);
    EXPECT_FALSE(rig.app->options().isOn(Options::DesktopLyricLocked));
    emit window->closeWanted();
    EXPECT_FALSE(rig.app->options().isOn(Options::DesktopLyric));
    EXPECT_FALSE(window->isVisible());
}
