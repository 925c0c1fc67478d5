/*
 * Builds the site's fixed pages in Chinese: the start page, the guestbook notice and two error
 * pages. Each function puts together an HTML fragment and hands it with a title to Html::page, the
 * error pages with a status too. Only the start page depends on data, the library's counts and the
 * chart categories.
 */
#include "infopages.h"

#include "catalog.h"

namespace InfoPages {

// The counts are read from the library at each call; an empty library still gives a full page that
// shows 0 songs and 0 singers.
Page home(const Library &library)
{
    QString charts;
    for (const Catalog::ChartCategory &c : Catalog::chartCategories()) {
        charts += QStringLiteral("<a href=\"%1\">%2</a> ")
                      .arg(Html::attribute(QLatin1String(c.path)), Catalog::text(c.name));
    }
    // One arg() call fills %1 to %3 in a single pass, so a percent sign and digit inside the chart
    // links stay as they are; chained calls could replace them.
    const QString content = QStringLiteral(
        "<h1>Tunvale 点歌机</h1>\n"
        "<p>Tunvale 是一个桌面点歌机：在点歌框里输入歌名或歌手的名字，选好音乐类型"
        "（MP3、WMA 或全部），按“点歌”，稍等片刻就能听到歌曲。它在搜索网站上找歌，"
        "从结果页里取出候选地址，逐个试播，直到有一个能放为止。</p>\n"
        "<p>这个网站是 Tunvale 自带的本地站点：它把这台电脑上的一个音乐文件夹当作"
        "搜索网站和排行网站，所以不用连外网也能点歌。现在曲库里有 %1 首歌曲、%2 位歌手。</p>\n"
        "<h3>怎么用</h3>\n<ul>\n"
        "<li>点歌：在 Tunvale 的点歌框里输入歌名，按“点歌”或回车；地址不好时按“换址”。</li>\n"
        "<li>播放列表：在“功能窗口”里打开播放列表，把想听的歌名加进去，顺序播放或双击一首。"
        "播放列表可以存成 .tvp 文件，双击就能打开播放。</li>\n"
        "<li>同步歌词：“功能窗口”里的“同步歌词”会在本站找当前歌曲的歌词。</li>\n"
        "<li>排行榜：在“排行榜”菜单里选一个分类，把榜上的歌加入点歌列表。</li>\n"
        "<li>歌手与专辑：按分类浏览歌手、专辑和歌曲。</li>\n"
        "</ul>\n"
        "<h3>排行榜</h3>\n<p>%3</p>\n"
        "<h3>歌手与专辑</h3>\n<p><a href=\"/pigmp3/pigmp3index.php\">按分类浏览歌手与专辑</a></p>\n"
        "<h3>曲库</h3>\n<p>曲库文件夹里的 MP3、WMA 等文件会按标签（歌名、歌手、专辑）编入目录；"
        "同名的 .lrc 或 .txt 文件是歌词；文件夹里的 charts.txt 定义排行榜和歌手分类。</p>\n")
        .arg(QString::number(library.songs().size()), QString::number(library.singers().size()),
             charts);
    return Html::page(QStringLiteral("Tunvale 点歌机"), content);
}

Page guestbook()
{
    return Html::page(
        QStringLiteral("Tunvale 留言板"),
        QStringLiteral("<h2>留言板 / 错误报告</h2>\n"
                       "<p>这是 Tunvale 本地站点的留言板。本地站点只在这台电脑上运行，"
                       "不保存也不发送任何留言。</p>\n"
                       "<p>遇到问题时，请记下 Tunvale 状态栏里的提示和点播的歌名，"
                       "以及本站在终端里打印的请求记录，交给维护这台电脑上 Tunvale 的人。</p>\n"
                       "<p><a href=\"/\">返回首页</a></p>\n"));
}

Page notFound()
{
    return Html::page(QStringLiteral("没有这个页面"),
                      QStringLiteral("<h2>404 没有这个页面</h2>\n"
                                     "<p><a href=\"/\">返回首页</a></p>\n"),
                      404);
}

// The text blames an undecodable address, so it fits no other cause of a 400.
Page badRequest()
{
    return Html::page(QStringLiteral("请求有误"),
                      QStringLiteral("<h2>400 请求有误</h2>\n<p>地址里有无法识别的编码。</p>\n"
                                     "<p><a href=\"/\">返回首页</a></p>\n"),
                      400);
}

} // namespace InfoPages
