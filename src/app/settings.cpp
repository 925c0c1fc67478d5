/*
 * Moves the settings between the fields of Settings and the ini file in the program folder. read()
 * fills the fields in a fixed order inside one try block, so a failure keeps what was read before
 * it. write() loads the present file again, changes its own keys in it and saves the whole, so
 * other content is carried along. A site host given for this run replaces the file's hosts in use,
 * while the file's own are kept aside for writing back.
 */
#include "app/settings.h"

#include "app/inifile.h"
#include "core/smallfile.h"

#include <QDir>
#include <QFile>

#include <exception>
#include <stdexcept>

const QString Settings::FileName = QStringLiteral("tvl.ini");
const QString Settings::DefaultSiteHost = QStringLiteral("127.0.0.1:8631");

namespace {

// read() and write() share these names, which stand in users' files: after a change to one, the
// value already stored under the old name is no longer found.
const QString ProgramSection = QStringLiteral("程序参数");
const QString SkinKey = QStringLiteral("皮肤");
const QString MusicTypeKey = QStringLiteral("默认音乐类型");
const QString SiteSection = QStringLiteral("站点");
const QString SearchSiteKey = QStringLiteral("搜索站点");
const QString ChartSiteKey = QStringLiteral("排行站点");
const QString NotificationsKey = QStringLiteral("歌曲通知");
const QString ResumeKey = QStringLiteral("启动时继续上次播放");
const QString VolumeKey = QStringLiteral("音量");
const QString AudioDeviceKey = QStringLiteral("声音输出");
const QString ResumeSection = QStringLiteral("继续播放");
const QString TitleKey = QStringLiteral("歌名");
const QString AddressKey = QStringLiteral("地址");
const QString RowKey = QStringLiteral("行");
const QString PositionKey = QStringLiteral("位置");

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

int number(const QString &text, int fallback)
{
    // Blanks around the number are accepted, " 40 " giving 40; "4x" or an empty text gives the
    // fallback.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString nonEmpty(const QString &value, const QString &fallback)
{
    // Blanks alone count as unset, but a value that is kept is returned untrimmed.
    return value.trimmed().isEmpty() ? fallback : value;
}

} // namespace

QString Settings::filePath(const QString &programDir)
{
    return withSlash(programDir) + FileName;
}

QString Settings::defaultSkinPath(const QString &programDir)
{
    return withSlash(programDir) + QStringLiteral("skin/default.skn");
}

QStringList Settings::siteHosts() const
{
    // The search and chart hosts come first, whether or not they are equal; duplicates are not
    // removed.
    QStringList hosts{searchSiteHost, chartSiteHost};
    for (const SourceEntry &entry : sources) {
        if (entry.kind == SourceEntry::Kind::Site && entry.on)
            hosts << entry.address;
    }
    return hosts;
}

QString Settings::read(const QString &programDir, const SkinLoader &loadSkin)
{
    IniFile file;
    QString refused;
    try {
        // When this throws, file stays empty, so the reads below find no values and the message
        // goes back to the caller.
        file = IniFile::load(filePath(programDir));
    } catch (const std::exception &e) {
        // A file too large to be Tunvale's reads like a missing one: defaults.
        refused = QString::fromUtf8(e.what());
    }
    try {
        // The hosts come first: a skin that fails to load must not cost them,
        // since the closing writes them back.
        fileSearchSiteHost = nonEmpty(file.value(SiteSection, SearchSiteKey), DefaultSiteHost);
        fileChartSiteHost = nonEmpty(file.value(SiteSection, ChartSiteKey), DefaultSiteHost);
        searchSiteHost = runSiteHost.isEmpty() ? fileSearchSiteHost : runSiteHost;
        chartSiteHost = runSiteHost.isEmpty() ? fileChartSiteHost : runSiteHost;
        // The name is appended without a slash, so defaultSkinFolder has to end in one.
        const QString defaultSkin = defaultSkinFolder.isEmpty()
                                        ? defaultSkinPath(programDir)
                                        : defaultSkinFolder + QStringLiteral("default.skn");
        skinPath = nonEmpty(file.value(ProgramSection, SkinKey), defaultSkin);
        // May throw; skinPath is already set by then, so the chosen path survives a skin that does
        // not load.
        if (loadSkin)
            loadSkin(skinPath);
        musicType = file.value(ProgramSection, MusicTypeKey);
        songNotifications = file.value(ProgramSection, NotificationsKey).trimmed() == "1";
        resumeAtStart = file.value(ProgramSection, ResumeKey).trimmed() == "1";
        const int level = number(file.value(ProgramSection, VolumeKey), -1);
        // -1 stands for no volume: a missing key, "abc" and "150" all give it, while "0" is a real
        // level.
        volume = level >= 0 && level <= 100 ? level : -1;
        audioDevice = file.value(ProgramSection, AudioDeviceKey).trimmed();
        lastSong.title = file.value(ResumeSection, TitleKey);
        lastSong.address = file.value(ResumeSection, AddressKey);
        lastSong.row = number(file.value(ResumeSection, RowKey), -1);
        // A negative position becomes 0, the start of the song.
        lastSong.position = std::max(0, number(file.value(ResumeSection, PositionKey), 0));
        desktopLyric = DesktopLyricSettings::read(file);
        sources = SourceList::read(file);
    } catch (...) {
        // A failure ends the block; what was read stays, the rest keeps its default.
    }
    return refused;
}

void Settings::write(const QString &programDir) const
{
    const QString path = filePath(programDir);
    QFile existing(path);
    IniFile file;
    if (existing.exists()) {
        // A file that exists but cannot be read stops the write; going on with an empty IniFile
        // would replace it with these keys alone and lose the rest.
        if (!SmallFile::open(existing, path).isEmpty()) {
            const QString message =
                QStringLiteral("无法读取文件 %1").arg(QDir::toNativeSeparators(path));
            throw std::runtime_error(message.toStdString());
        }
        file = IniFile::fromBytes(SmallFile::readAll(existing, path));
    }
    file.setValue(ProgramSection, SkinKey, skinPath);
    file.setValue(ProgramSection, MusicTypeKey, musicType);
    // A site given for this run only never reaches the file.
    file.setValue(SiteSection, SearchSiteKey,
                  runSiteHost.isEmpty() ? searchSiteHost : fileSearchSiteHost);
    file.setValue(SiteSection, ChartSiteKey,
                  runSiteHost.isEmpty() ? chartSiteHost : fileChartSiteHost);
    // Keys beyond the first ones are added only once they hold something, so
    // a file from before them stays byte for byte as long as nothing is on.
    const auto keep = [&file](const QString &section, const QString &key,
                              const QString &value, const QString &unset) {
        // The second test matters when something is switched off: "0" equals unset, but a stored
        // "1" must still be overwritten. With no such key, "0" adds nothing.
        if (value != unset || file.contains(section, key))
            file.setValue(section, key, value);
    };
    const QString off = flag(false);
    keep(ProgramSection, NotificationsKey, flag(songNotifications), off);
    keep(ProgramSection, ResumeKey, flag(resumeAtStart), off);
    keep(ProgramSection, AudioDeviceKey, audioDevice, QString());
    // Without a volume the key is left as it stands, even when read() turned its value down.
    if (volume >= 0)
        file.setValue(ProgramSection, VolumeKey, QString::number(qBound(0, volume, 100)));
    // An emptied title is still written when the file has the key, so the old song does not come
    // back. The four values are written together, so row and position belong to the title beside
    // them.
    const bool hasLastSong = !lastSong.title.isEmpty() || file.contains(ResumeSection, TitleKey);
    if (hasLastSong) {
        file.setValue(ResumeSection, TitleKey, lastSong.title);
        file.setValue(ResumeSection, AddressKey, lastSong.address);
        file.setValue(ResumeSection, RowKey, QString::number(lastSong.row));
        file.setValue(ResumeSection, PositionKey, QString::number(lastSong.position));
    }
    // These two add their parts to the same IniFile; the file on disk is not touched before
    // save(), so an exception up to there leaves it as it was.
    desktopLyric.write(file);
    SourceList::write(file, sources);
    file.save(path);
}
