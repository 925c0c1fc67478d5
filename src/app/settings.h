#pragma once

#include "app/desktoplyricsettings.h"
#include "app/sourcelist.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The settings Tunvale keeps between runs, in "tvl.ini" in the program folder
// (GBK text). Section "程序参数" holds the skin path ("皮肤") and the media type
// ("默认音乐类型"); section "站点" holds the hosts of the search site
// ("搜索站点") and of the chart site ("排行站点"). Every other section, key and
// line of the file is left as it is.
struct Settings
{
    static const QString FileName;        // "tvl.ini"
    static const QString DefaultSiteHost; // Tunvale's own site on the loopback

    // The skin file in use: the file's value, or defaultSkinPath() when it is
    // absent or empty.
    QString skinPath;
    // The media type text exactly as the file holds it; empty when absent (an
    // empty type is taken as "mp3" by those who read it).
    QString musicType;
    // The sites in effect for this run: the file's, or runSiteHost when set.
    QString searchSiteHost = DefaultSiteHost;
    QString chartSiteHost = DefaultSiteHost;
    // "--site HOST:PORT": set before read(), it becomes both sites in effect,
    // while write() puts back the hosts the file held (or the defaults).
    QString runSiteHost;
    QString fileSearchSiteHost = DefaultSiteHost;
    QString fileChartSiteHost = DefaultSiteHost;
    // "程序参数": "歌曲通知" and "启动时继续上次播放", "1" or "0"; off when absent.
    bool songNotifications = false;
    bool resumeAtStart = false;
    // "程序参数" "音量": the player's volume, 0 to 100; -1 when absent or out of
    // range (the player's own then stands). Written only when known.
    int volume = -1;
    // "程序参数" "声音输出": the player's sound device by its name; empty when
    // absent (the player's own choice). Written once it was set.
    QString audioDevice;
    // The song that played last, in section "继续播放": "歌名", "地址" (empty
    // when it had none), "行" (its playlist row, -1 outside the playlist) and
    // "位置" (whole seconds).
    struct LastSong
    {
        QString title;
        QString address;
        int row = -1;
        int position = 0;
    } lastSong;
    // Section "桌面歌词" (see DesktopLyricSettings).
    DesktopLyricSettings desktopLyric;

    // The folder of the shipped skins, "/" at its end; empty: the program
    // folder's "skin/". read() takes its "default.skn" when the file names none.
    QString defaultSkinFolder;
    // The music sources after the search site, section "音乐来源"
    // (app/sourcelist.h), in list order.
    QList<SourceEntry> sources;

    using SkinLoader = std::function<void(const QString &skinPath)>;

    // Start-up: reads the file in programDir (the program folder, "/" at its
    // end or not). A missing or unreadable file, or one over 4 MiB
    // (SmallFile::MaxBytes), gives the defaults. Reads the
    // site hosts, then the skin path, then hands the skin path to loadSkin, then
    // reads the media type, then the switches and the last song. This is one
    // guarded block: when loadSkin throws, the
    // values read so far stay and the media type stays empty. Never throws;
    // returns why a file that is there was refused (too large), else nothing.
    QString read(const QString &programDir, const SkinLoader &loadSkin = {});

    // Closing: writes the skin path and the media type, then the site hosts,
    // into the file as it is on disk now, creating it when missing; the file is
    // replaced through SaveFile::write. Throws std::runtime_error with a
    // message naming the file when it cannot be read or replaced (a file that
    // exists but cannot be read, or is over 4 MiB, is never overwritten), and
    // std::invalid_argument for a value holding a line break, which no ini line
    // can carry.
    void write(const QString &programDir) const;

    // The hosts of every site of the search site's form: the search site, the
    // chart site, then each switched-on further source of that kind.
    QStringList siteHosts() const;

    static QString filePath(const QString &programDir);
    // The program folder followed by "skin/default.skn".
    static QString defaultSkinPath(const QString &programDir);
};
