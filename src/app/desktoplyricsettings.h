#pragma once

#include "lyrics/desktoplyriclook.h"

class IniFile;

// The desktop lyric as tvl.ini keeps it, in section "桌面歌词": "显示" and
// "锁定" ("1" or "0"), its place "左", "上", "宽", "高" (pixels), "字号" (the
// font's pixels) and "配色" (the preset's number). Values out of range are
// brought into it by whoever shows them; an unreadable number counts as
// absent.
struct DesktopLyricSettings
{
    bool shown = false;
    bool locked = false;
    DesktopLyricLook look;

    static DesktopLyricSettings read(const IniFile &file);
    // The section is added only once the desktop lyric was shown or placed,
    // so a file from before it stays as it was.
    void write(IniFile &file) const;

    bool operator==(const DesktopLyricSettings &) const = default;
};
