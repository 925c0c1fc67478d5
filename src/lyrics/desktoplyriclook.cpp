/*
 * Brings a kept look into its ranges and its place onto a screen's free area; the height follows
 * from the font size, not from the kept place.
 */
#include "lyrics/desktoplyriclook.h"

#include <algorithm>

int DesktopLyricLook::heightFor(int fontSize)
{
    // Each line takes 1.4 times the font size; 10 pixels above and below.
    return 2 * (fontSize * 14 + 9) / 10 + 20;
}

DesktopLyricLook DesktopLyricLook::bounded() const
{
    DesktopLyricLook look = *this;
    look.fontSize = std::clamp(fontSize, MinFontSize, MaxFontSize);
    if (preset < 0 || preset >= PresetCount)
        look.preset = Lime;
    return look;
}

QRect DesktopLyricLook::placeOn(const QRect &available) const
{
    const int height = heightFor(bounded().fontSize);
    QRect rect = place;
    if (rect.isNull() || rect.width() <= 0) {
        const int width = std::max(MinWidth, available.width() * 3 / 5);
        rect = QRect(available.x() + (available.width() - width) / 2,
                     available.y() + available.height() - height - available.height() / 10,
                     width, height);
    }
    rect.setHeight(height);
    // std::clamp needs ordered bounds: with 200 pixels free both are 200, so the area wins over
    // MinWidth.
    rect.setWidth(std::clamp(rect.width(), std::min(MinWidth, available.width()),
                             std::max(1, available.width())));
    const int maxX = available.x() + available.width() - rect.width();
    const int maxY = available.y() + available.height() - rect.height();
    // When the area is lower than the window, maxY falls above its top; the inner maximum keeps
    // the bounds ordered and the window's top visible.
    rect.moveTo(std::clamp(rect.x(), available.x(), std::max(available.x(), maxX)),
                std::clamp(rect.y(), available.y(), std::max(available.y(), maxY)));
    return rect;
}
