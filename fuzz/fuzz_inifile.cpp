// The settings file: read, asked, changed and written back.
#include "app/inifile.h"
#include <cstddef>
#include <cstdint>

// Feeds arbitrary bytes to the settings parser, then looks up and sets fixed Chinese section and
// key names and parses the written form again. Results are dropped, so a failure shows as a crash
// or sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    IniFile ini = IniFile::fromBytes(bytes);
    ini.value(QStringLiteral("站点"), QStringLiteral("搜索站点"));
    ini.contains(QStringLiteral("设置"), QStringLiteral("默认音乐类型"));
    ini.setValue(QStringLiteral("站点"), QStringLiteral("排行站点"), QStringLiteral("127.0.0.1"));
    ini.setValue(QStringLiteral("新节"), QStringLiteral("键"), QStringLiteral("值"));
    IniFile::fromBytes(ini.toBytes());
    return 0;
}
