#pragma once

#include <QString>

#include <span>

// The fixed categories of Tunvale's local site: the six charts and the seven
// singer categories, with the page addresses Tunvale's menus load.
namespace Catalog {

struct ChartCategory
{
    const char *key;  // "topsongs", "huaijiu", ...: the section name in charts.txt
    const char *name; // Chinese caption, also accepted as section and folder name
    const char *path; // path and query of the chart page
    bool paired;      // entries are two search links: the title's, then the singer's
};

struct SingerCategory
{
    const char *key;  // "cmale", ...: the section name in charts.txt
    const char *name; // Chinese caption, also accepted as section and folder name
    const char *path; // page path under "/pigmp3/"
};

std::span<const ChartCategory> chartCategories();
std::span<const SingerCategory> singerCategories();

// The category whose key or Chinese name is the given text; nullptr when none.
const ChartCategory *chartByName(const QString &keyOrName);
const SingerCategory *singerCategoryByName(const QString &keyOrName);
// The singer category whose page path is path ("/pigmp3/pigcmale.php").
const SingerCategory *singerCategoryByPath(const QString &path);

// The Content-Type of a media file by its lower-case extension without the
// dot ("mp3" -> "audio/mpeg"); nullptr for a file the site does not serve.
const char *mediaContentType(const QString &extension);
const char *mediaContentType(QLatin1StringView extension);

inline QString text(const char *utf8) { return QString::fromUtf8(utf8); }

} // namespace Catalog
