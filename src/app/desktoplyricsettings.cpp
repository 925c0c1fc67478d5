/*
 * Converts between a DesktopLyricSettings value and the text values of one ini section. read()
 * starts from the struct's defaults and replaces what the section can supply; write() puts the
 * fields back under the same key constants. Flags travel as "1" or "0", and any other text reads
 * as off.
 */
#include "app/desktoplyricsettings.h"

#include "app/inifile.h"

namespace {

const QString Section = QStringLiteral("桌面歌词");
const QString ShownKey = QStringLiteral("显示");
const QString LockedKey = QStringLiteral("锁定");
const QString LeftKey = QStringLiteral("左");
const QString TopKey = QStringLiteral("上");
const QString WidthKey = QStringLiteral("宽");
const QString HeightKey = QStringLiteral("高");
const QString FontSizeKey = QStringLiteral("字号");
const QString PresetKey = QStringLiteral("配色");

// The number a key holds; fallback when absent or not a number.
int number(const IniFile &file, const QString &key, int fallback, bool *found = nullptr)
{
    // toInt() rejects empty text and text with trailing letters alike, so "24px" yields the
    // fallback just as a blank value does.
    bool ok = false;
    const int value = file.value(Section, key).trimmed().toInt(&ok);
    if (found)
        *found = ok;
    return ok ? value : fallback;
}

} // namespace

DesktopLyricSettings DesktopLyricSettings::read(const IniFile &file)
{
    DesktopLyricSettings settings;
    settings.shown = file.value(Section, ShownKey).trimmed() == QLatin1String("1");
    settings.locked = file.value(Section, LockedKey).trimmed() == QLatin1String("1");
    // The place is taken whole or not at all: left 10, top 20, width 600 and height 0 leave
    // look.place at its default. Left and top may be negative, so only the sizes are checked for
    // being positive.
    bool placed = true;
    bool ok = false;
    const int left = number(file, LeftKey, 0, &ok);
    placed = placed && ok;
    const int top = number(file, TopKey, 0, &ok);
    placed = placed && ok;
    const int width = number(file, WidthKey, 0, &ok);
    placed = placed && ok && width > 0;
    const int height = number(file, HeightKey, 0, &ok);
    placed = placed && ok && height > 0;
    if (placed)
        settings.look.place = QRect(left, top, width, height);
    settings.look.fontSize = number(file, FontSizeKey, DesktopLyricLook::DefaultFontSize);
    settings.look.preset = number(file, PresetKey, DesktopLyricLook::Lime);
    return settings;
}

void DesktopLyricSettings::write(IniFile &file) const
{
    // Once the section holds the shown key, writing goes on even for a hidden, unplaced lyric, so
    // that switching it off is recorded as "0".
    if (!shown && look.place.isNull() && !file.contains(Section, ShownKey))
        return;
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    file.setValue(Section, ShownKey, flag(shown));
    file.setValue(Section, LockedKey, flag(locked));
    // A null place leaves the four position keys untouched instead of overwriting them with zeros.
    if (!look.place.isNull()) {
        file.setValue(Section, LeftKey, QString::number(look.place.x()));
        file.setValue(Section, TopKey, QString::number(look.place.y()));
        file.setValue(Section, WidthKey, QString::number(look.place.width()));
        file.setValue(Section, HeightKey, QString::number(look.place.height()));
    }
    file.setValue(Section, FontSizeKey, QString::number(look.fontSize));
    file.setValue(Section, PresetKey, QString::number(look.preset));
}
