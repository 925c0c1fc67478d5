/*
 * Holds the constant tables of charts, singer categories and media types, and the lookups over
 * them. Lookups return pointers into these tables, which live as long as the program, so callers
 * neither free nor copy them. A miss is nullptr.
 */
#include "catalog.h"

#include <array>

namespace Catalog {
namespace {

// The last field decides whether the chart page links the singer as well as the title.
constexpr std::array<ChartCategory, 6> kCharts{{
    {"topsongs", "最新流行", "/topsongs.php", false},
    {"huaijiu", "怀旧经典", "/fenlei.php?fenlei=huaijiu", true},
    {"minge", "民歌时尚", "/fenlei.php?fenlei=minge", false},
    {"xiaoyuan", "校园民谣", "/fenlei.php?fenlei=xiaoyuan", false},
    {"yaogun", "摇滚前线", "/fenlei.php?fenlei=yaogun", true},
    {"yingshi", "影视金曲", "/fenlei.php?fenlei=yingshi", true},
}};

// The singer index page lists the categories in this order.
constexpr std::array<SingerCategory, 7> kSingers{{
    {"cmale", "华人男歌手", "/pigmp3/pigcmale.php"},
    {"cfemale", "华人女歌手", "/pigmp3/pigcfemale.php"},
    {"cband", "华人乐队组合", "/pigmp3/pigcband.php"},
    {"jkmale", "日韩男歌手", "/pigmp3/pigjkmale.php"},
    {"jkfemale", "日韩女歌手", "/pigmp3/pigjkfemale.php"},
    {"jkband", "日韩音乐组合", "/pigmp3/pigjkband.php"},
    {"west", "欧美音乐", "/pigmp3/pigwest.php"},
}};

// Surrounding blanks are ignored. A linear search is enough for lists this short.
template <typename T>
const T *byName(std::span<const T> list, const QString &keyOrName)
{
    const QString wanted = keyOrName.trimmed();
    for (const T &item : list) {
        // Keys are ASCII and match in any letter case, so " CMale " finds "cmale". Captions are
        // UTF-8, so they are decoded by text() first, and must match exactly.
        if (wanted.compare(QLatin1String(item.key), Qt::CaseInsensitive) == 0
            || wanted == text(item.name))
            return &item;
    }
    return nullptr;
}

} // namespace

std::span<const ChartCategory> chartCategories() { return kCharts; }
std::span<const SingerCategory> singerCategories() { return kSingers; }

const ChartCategory *chartByName(const QString &keyOrName)
{
    return byName(chartCategories(), keyOrName);
}

const SingerCategory *singerCategoryByName(const QString &keyOrName)
{
    return byName(singerCategories(), keyOrName);
}

// Compares the path exactly, without trimming or folding case.
const SingerCategory *singerCategoryByPath(const QString &path)
{
    for (const SingerCategory &item : kSingers) {
        if (path == QLatin1String(item.path))
            return &item;
    }
    return nullptr;
}

const struct { const char *extension; const char *type; } kMediaTypes[] = {
    {"mp3", "audio/mpeg"}, {"wma", "audio/x-ms-wma"}, {"ogg", "audio/ogg"},
    {"flac", "audio/flac"}, {"m4a", "audio/mp4"},     {"wav", "audio/wav"},
    {"rm", "audio/x-pn-realaudio"},
};

// The comparison is case-sensitive: "mp3" is found, "MP3" gives nullptr.
const char *mediaContentType(const QString &extension)
{
    for (const auto &t : kMediaTypes) {
        if (extension == QLatin1String(t.extension))
            return t.type;
    }
    return nullptr;
}

// Same table and rules, for callers that hold a Latin-1 view and need no QString.
const char *mediaContentType(QLatin1StringView extension)
{
    for (const auto &t : kMediaTypes) {
        if (extension == QLatin1String(t.extension))
            return t.type;
    }
    return nullptr;
}

} // namespace Catalog
