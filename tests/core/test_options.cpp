/*
 * Checks the option table, the starting values, and how a change to one option is signalled or
 * carried over to others. Expected captions and values are written out by hand in table order,
 * while the toggle test walks Options::table() itself and so takes in entries added there.
 * Playlist mode is left out of that walk and has its own test, because switching it also writes
 * two other options. Tests share no Options object, so no value set in one reaches the next.
 */
#include "core/options.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Turns the recorded signals into typed pairs of option and new value, in the order they were
// emitted. Comparing the whole list with a single pair therefore also shows that no second signal
// came.
QList<QPair<Options::Option, bool>> changes(const QSignalSpy &spy)
{
    QList<QPair<Options::Option, bool>> out;
    for (const QList<QVariant> &args : spy)
        out.append({args[0].value<Options::Option>(), args[1].toBool()});
    return out;
}

} // namespace

// The table names every option once, in the order of the enum, with the
// caption of its menu item; the starting values are those of a new Tunvale.
TEST(Options, TableCaptionsAndStartingValues)
{
    // The order of the rows matters: row i is compared with Options::table()[i].
    const struct { Options::Option option; const char *caption; bool atStart; } cases[] = {
        {Options::NextSongWhenNotFound, "搜索不到歌曲时换曲", false},
        {Options::NextSongAtListEnd, "有效地址到底时换曲", false},
        {Options::ConnectTimeout, "5秒连接超时换址", false},
        {Options::BufferTimeout, "30秒缓冲超时换址", false},
        {Options::PlaylistMode, "启用点歌单模式", false},
        {Options::ValidityCheck, "有效性检测", true},
        {Options::RepeatSong, "单曲重复", false},
        {Options::MinimizeToTray, "设置为最小化至托盘", false},
        {Options::StatusWindow, "状态悬浮窗", true},
        {Options::SongNotifications, "歌曲通知", false},
        {Options::ResumeAtStart, "启动时继续上次播放", false},
        {Options::DesktopLyric, "桌面歌词", false},
        {Options::DesktopLyricLocked, "锁定桌面歌词", false},
    };
    const Options options;
    // The loop indexes the table by case number, so a table of another length has to stop the test
    // here.
    ASSERT_EQ(Options::table().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        EXPECT_EQ(Options::table()[i].option, c.option) << i;
        EXPECT_EQ(Options::caption(c.option), QString::fromUtf8(c.caption));
        EXPECT_EQ(options.isOn(c.option), c.atStart) << c.caption;
    }
}

// A toggle inverts its own option only and signals that option alone.
TEST(Options, ToggleInvertsOneOptionAndSignalsIt)
{
    for (const Options::Entry &entry : Options::table()) {
        // Toggling this one also writes NextSongWhenNotFound and NextSongAtListEnd, which would
        // fail the check below that other options keep their values.
        if (entry.option == Options::PlaylistMode)
            continue;
        SCOPED_TRACE(entry.caption);
        // A new object for each entry keeps earlier toggles out of the comparison with a fresh
        // Options below.
        Options options;
        QSignalSpy spy(&options, &Options::changed);
        // Read rather than assumed, since the starting values differ: ValidityCheck goes from on
        // to off, RepeatSong from off to on.
        const bool before = options.isOn(entry.option);
        options.toggle(entry.option);
        EXPECT_EQ(options.isOn(entry.option), !before);
        EXPECT_EQ(changes(spy), (QList<QPair<Options::Option, bool>>{{entry.option, !before}}));
        for (const Options::Entry &other : Options::table()) {
            if (other.option != entry.option)
                EXPECT_EQ(options.isOn(other.option), Options().isOn(other.option));
        }
    }
    Options options;
    QSignalSpy spy(&options, &Options::changed);
    options.set(Options::ValidityCheck, true); // no change, no signal
    EXPECT_TRUE(spy.isEmpty());
}

// Playlist mode gives both song-change options its new value, whatever each
// held before.
TEST(Options, PlaylistModeSetsBothSongChangeOptions)
{
    Options options;
    options.toggle(Options::PlaylistMode);
    EXPECT_TRUE(options.isOn(Options::NextSongWhenNotFound));
    EXPECT_TRUE(options.isOn(Options::NextSongAtListEnd));

    // Now one song-change option is off and the other on, so leaving playlist mode must write off
    // to both, not invert each.
    options.toggle(Options::NextSongAtListEnd);
    options.toggle(Options::PlaylistMode);
    EXPECT_FALSE(options.isOn(Options::PlaylistMode));
    EXPECT_FALSE(options.isOn(Options::NextSongWhenNotFound));
    EXPECT_FALSE(options.isOn(Options::NextSongAtListEnd));

    // Switched on by hand while the mode is off: a round trip through the mode ends with it off,
    // so the earlier value is not restored.
    options.set(Options::NextSongAtListEnd, true);
    options.toggle(Options::PlaylistMode);
    options.toggle(Options::PlaylistMode);
    EXPECT_FALSE(options.isOn(Options::NextSongAtListEnd));
    EXPECT_FALSE(options.isOn(Options::ConnectTimeout));
    EXPECT_TRUE(options.isOn(Options::ValidityCheck));
}
