/*
 * Keeps two fixed tables of pages and finds their entries by caption. Each table is built on the
 * first call that needs it and never changes afterwards, so references and pointers into it stay
 * good until static objects are destroyed at exit. Entries hold only a path; a caller joins it to
 * a host through siteAddress before loading it.
 */
#include "browse/browsecatalog.h"

namespace BrowseCatalog {
namespace {

QString loading(const char *name)
{
    return QStringLiteral("正在载入数据\"%1\"，请稍等").arg(QString::fromUtf8(name));
}

} // namespace

const QList<Chart> &charts()
{
    // The message is stored per entry because it can't be derived from the caption: the first
    // entry pairs "最新流行" with a message naming "最新流行歌曲".
    static const QList<Chart> table = {
        {QStringLiteral("最新流行"), loading("最新流行歌曲"), QStringLiteral("/topsongs.php"),
         false},
        {QStringLiteral("怀旧经典"), loading("怀旧经典"),
         QStringLiteral("/fenlei.php?fenlei=huaijiu"), true},
        {QStringLiteral("民歌时尚"), loading("民歌时尚"),
         QStringLiteral("/fenlei.php?fenlei=minge"), false},
        {QStringLiteral("校园民谣"), loading("校园民谣"),
         QStringLiteral("/fenlei.php?fenlei=xiaoyuan"), false},
        {QStringLiteral("摇滚前线"), loading("摇滚前线"),
         QStringLiteral("/fenlei.php?fenlei=yaogun"), true},
        {QStringLiteral("影视金曲"), loading("影视金曲"),
         QStringLiteral("/fenlei.php?fenlei=yingshi"), true},
    };
    return table;
}

const QList<SingerCategory> &singerCategories()
{
    static const QList<SingerCategory> table = {
        {QStringLiteral("华人男歌手"), QStringLiteral("/pigmp3/pigcmale.php")},
        {QStringLiteral("华人女歌手"), QStringLiteral("/pigmp3/pigcfemale.php")},
        {QStringLiteral("华人乐队组合"), QStringLiteral("/pigmp3/pigcband.php")},
        {QStringLiteral("日韩男歌手"), QStringLiteral("/pigmp3/pigjkmale.php")},
        {QStringLiteral("日韩女歌手"), QStringLiteral("/pigmp3/pigjkfemale.php")},
        {QStringLiteral("日韩音乐组合"), QStringLiteral("/pigmp3/pigjkband.php")},
        {QStringLiteral("欧美音乐"), QStringLiteral("/pigmp3/pigwest.php")},
    };
    return table;
}

// Compares the whole caption, case included. The result points into the static table, so the
// caller must not delete it.
const Chart *chart(const QString &caption)
{
    for (const Chart &c : charts()) {
        if (c.caption == caption)
            return &c;
    }
    return nullptr;
}

const SingerCategory *singerCategory(const QString &caption)
{
    for (const SingerCategory &c : singerCategories()) {
        if (c.caption == caption)
            return &c;
    }
    return nullptr;
}

QString singerIndexPath()
{
    return QStringLiteral("/pigmp3/pigmp3index.php");
}

// Joins the parts as they are, adding no slash and escaping nothing, so path must begin with "/".
QString siteAddress(const QString &host, const QString &path)
{
    return QStringLiteral("http://") + host + path;
}

} // namespace BrowseCatalog
