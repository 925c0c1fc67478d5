/*
 * Looks up, reads and changes the on/off options through one static table that ties each enum
 * value to a pointer to its bool member. isOn(), set() and caption() find their row by index
 * through entry(). toggle() writes through set(), so a change that carries over to other options
 * emits one signal for each value that really moved.
 */
#include "core/options.h"

#include <array>

std::span<const Options::Entry> Options::table()
{
    // Rows are found by position alone, so a new option needs its row at the enum's place and a
    // larger array size. A size larger than the rows given would leave null member pointers at the
    // end.
    static const std::array<Entry, 13> entries{{
        {NextSongWhenNotFound, &Options::m_nextSongWhenNotFound, "搜索不到歌曲时换曲"},
        {NextSongAtListEnd, &Options::m_nextSongAtListEnd, "有效地址到底时换曲"},
        {ConnectTimeout, &Options::m_connectTimeout, "5秒连接超时换址"},
        {BufferTimeout, &Options::m_bufferTimeout, "30秒缓冲超时换址"},
        {PlaylistMode, &Options::m_playlistMode, "启用点歌单模式"},
        {ValidityCheck, &Options::m_validityCheck, "有效性检测"},
        {RepeatSong, &Options::m_repeatSong, "单曲重复"},
        {MinimizeToTray, &Options::m_minimizeToTray, "设置为最小化至托盘"},
        {StatusWindow, &Options::m_statusWindow, "状态悬浮窗"},
        {SongNotifications, &Options::m_songNotifications, "歌曲通知"},
        {ResumeAtStart, &Options::m_resumeAtStart, "启动时继续上次播放"},
        {DesktopLyric, &Options::m_desktopLyric, "桌面歌词"},
        {DesktopLyricLocked, &Options::m_desktopLyricLocked, "锁定桌面歌词"},
    }};
    return entries;
}

const Options::Entry &Options::entry(Option option)
{
    // The table is in enum order.
    return table()[std::size_t(option)];
}

QString Options::caption(Option option)
{
    return QString::fromUtf8(entry(option).caption);
}

bool Options::isOn(Option option) const
{
    return this->*entry(option).member;
}

void Options::set(Option option, bool on)
{
    bool &value = this->*entry(option).member;
    if (value == on)
        return;
    // Stored before the signal, so that a slot calling isOn() already reads the new value.
    value = on;
    emit changed(option, on);
}

void Options::toggle(Option option)
{
    const bool on = !isOn(option);
    set(option, on);
    if (option == PlaylistMode) {
        set(NextSongWhenNotFound, on);
        set(NextSongAtListEnd, on);
    }
}
