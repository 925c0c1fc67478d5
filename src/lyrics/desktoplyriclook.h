#pragma once

#include <QRect>

// How the desktop lyric looks and where it stands, as kept between runs.
// Pure values and the rule that brings a kept place back onto a screen.
struct DesktopLyricLook
{
    // The colour presets, in the order the colour button goes through them.
    enum Preset {
        Lime = 0,     // the skin's lime on a dark ground
        Outlined = 1, // white with a dark outline, no ground: for light backgrounds
    };
    static constexpr int PresetCount = 2;

    // Pixels of the lyric font.
    static constexpr int MinFontSize = 12;
    static constexpr int MaxFontSize = 72;
    static constexpr int DefaultFontSize = 30;
    static constexpr int FontStep = 2;
    static constexpr int MinWidth = 240;

    // The window's place and size on the desktop; null until it was placed.
    QRect place;
    int fontSize = DefaultFontSize;
    int preset = Lime;

    // The window's height for the font size: two lines and their margins.
    static int heightFor(int fontSize);
    // fontSize and preset brought into their ranges.
    DesktopLyricLook bounded() const;
    // The place on a screen whose free area is available: a null place gets
    // the default one (centred near the bottom), a wider one than the area is
    // narrowed, and one partly or wholly outside is moved inside.
    QRect placeOn(const QRect &available) const;

    bool operator==(const DesktopLyricLook &) const = default;
};
