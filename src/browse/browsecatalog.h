#pragma once

#include <QList>
#include <QString>

// The pages of the chart site that Tunvale's menus open: the six charts of
// "排行榜" and the seven singer categories of "歌手与专辑", in menu order.
namespace BrowseCatalog {

struct Chart
{
    QString caption;        // the menu entry, "最新流行"
    QString loadingMessage; // shown on the chart button while the page loads
    QString path;           // path and query on the chart site, "/topsongs.php"
    bool paired;            // links come in pairs: title, then singer
};

struct SingerCategory
{
    QString caption; // "华人男歌手"
    QString path;    // "/pigmp3/pigcmale.php"
};

const QList<Chart> &charts();
const QList<SingerCategory> &singerCategories();
// nullptr for a caption that is no chart or category.
const Chart *chart(const QString &caption);
const SingerCategory *singerCategory(const QString &caption);

// The singer and album index page on the chart site.
QString singerIndexPath(); // "/pigmp3/pigmp3index.php"

// "http://" + host + path; host may carry a port.
QString siteAddress(const QString &host, const QString &path);

} // namespace BrowseCatalog
