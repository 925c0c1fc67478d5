#include "searchpages.h"

#include "core/gbktable.h"
#include "sitetext.h"

#include <optional>

namespace SearchPages {
namespace {

constexpr int kTitleBytes = 240;
constexpr int kOtherBytes = 120;
constexpr int kLyricBlocks = 10;
constexpr int kLyricLines = 500;

// Escaped text clipped to maxBytes, never cutting a character reference.
QString clipEscaped(const QString &text, int maxBytes)
{
    QString out = SiteText::clipGbk(SiteText::htmlText(text), maxBytes);
    const qsizetype amp = out.lastIndexOf(QLatin1Char('&'));
    if (amp >= 0 && out.indexOf(QLatin1Char(';'), amp) < 0 && out.endsWith(QStringLiteral("…")))
        out = out.left(amp) + QStringLiteral("…");
    return out;
}

// A result page's content written as text.
struct TextSink
{
    QString *out;

    bool ok() const { return true; }
    void append(QStringView text) { out->append(text); }
    void append(QLatin1String text) { out->append(text); }
    void append(QChar c) { out->append(c); }
    qsizetype mark() const { return out->size(); }
    // GB18030 bytes since mark.
    qsizetype bytesSince(qsizetype mark) const
    {
        return SiteText::gbkSize(QStringView(*out).sliced(mark));
    }
    void pad(qsizetype blanks)
    {
        // Copied from a row's worth of blanks: a fill of the string is slower.
        static const QString row(kResultSpacing, QLatin1Char(' '));
        out->append(QStringView(row).first(blanks));
    }
};

// The same content written straight as the page's GBK bytes, as long as the
// tables take every piece; ok() false once one is refused (the page is then
// written as text and converted as a whole).
struct GbkSink
{
    QByteArray *out;
    bool taken = true;

    bool ok() const { return taken; }
    void append(QStringView text)
    {
        if (!taken)
            return;
        const qsizetype at = out->size();
        out->resize(at + 2 * text.size());
        const qsizetype written = GbkTable::encode(text, out->data() + at);
        taken = written >= 0;
        out->resize(taken ? at + written : at);
    }
    void append(QLatin1String text) { out->append(text.data(), text.size()); }
    void append(QChar c) { append(QStringView(&c, 1)); }
    qsizetype mark() const { return out->size(); }
    qsizetype bytesSince(qsizetype mark) const { return out->size() - mark; }
    void pad(qsizetype blanks) { out->append(blanks, ' '); }
};

// Appends one result row.
template <typename Sink>
void appendRow(Sink &out, int number, const Song &song, const Library &library,
               const QString &host)
{
    // The part up to the "." of the extension, then the rest of the row; the
    // texts are appended as they are, so a "%1" in a title stays as written.
    out.append(QLatin1String("<tr><td>"));
    out.append(QString::number(number));
    out.append(QLatin1String("</td><td><a href=\"http://"));
    out.append(host);
    out.append(QLatin1String("/media/"));
    out.append(song.id);
    const qsizetype tail = out.mark();
    const Singer *singer = library.singerNamed(song.singer);
    const QString &singerName = song.singer.isEmpty() ? Library::unknownSinger() : song.singer;
    out.append(QLatin1Char('.'));
    out.append(song.extension);
    out.append(QLatin1String("\" target=_blank>"));
    out.append(clipEscaped(song.title, kTitleBytes));
    out.append(QLatin1String("</a></td><td><a href=\"/pigmp3/singer.php?id="));
    if (singer)
        out.append(singer->id);
    out.append(QLatin1String("\">"));
    out.append(clipEscaped(singerName, kOtherBytes));
    out.append(QLatin1String("</a></td><td>"));
    out.append(clipEscaped(song.album, kOtherBytes));
    out.append(QLatin1String("</td><td>"));
    out.append(song.extension);
    out.append(QLatin1String("</td><td>"));
    out.append(Html::playLength(song.seconds));
    out.append(QLatin1String("</td></tr>"));
    const qsizetype missing = kResultSpacing - out.bytesSince(tail) - 8; // "<!---->\n"
    if (missing > 0) {
        out.append(QLatin1String("<!--"));
        out.pad(missing);
        out.append(QLatin1String("-->"));
    } else {
        out.append(QLatin1String("<!---->"));
    }
    out.append(QLatin1Char('\n'));
}

// The song search page's content.
template <typename Sink>
void writeSongResults(Sink &out, const QList<const Song *> &found, const Library &library,
                      const QString &word, const QString &host)
{
    out.append(QStringLiteral("<h2>歌曲搜索</h2>\n<p>找到 %1 首歌曲。</p>\n"
                              "<table class=r>\n<tr><th>序号</th><th>歌曲名</th>"
                              "<th>歌手</th><th>专辑</th><th>格式</th><th>时长</th>"
                              "</tr>\n")
                   .arg(found.size()));
    for (qsizetype i = 0; i < found.size() && out.ok(); ++i)
        appendRow(out, int(i + 1), *found.at(i), library, host);
    out.append(QStringLiteral("</table><br clear=all>\n"));
    if (word.trimmed().isEmpty())
        out.append(QStringLiteral("<p>没有输入要找的内容。请输入歌名、歌手或专辑的名字。</p>\n"));
    else if (found.isEmpty())
        out.append(QStringLiteral("<p>曲库里没有“%1”。试试歌名的一部分、歌手或专辑的名字。</p>\n")
                       .arg(SiteText::htmlText(word)));
    else
        out.append(QStringLiteral("<p>以上是“%1”的搜索结果。</p>\n").arg(SiteText::htmlText(word)));
    out.append(Html::searchForm(word));
}

} // namespace

Page songResults(const Library &library, const QString &word, const QString &host)
{
    const QList<const Song *> found = library.search(word);
    const QString title = QStringLiteral("Tunvale 歌曲搜索");
    const qsizetype size = found.size() * (kResultSpacing + 120) + 2048;
    QByteArray bytes;
    bytes.reserve(size);
    GbkSink gbk{&bytes};
    writeSongResults(gbk, found, library, word, host);
    if (gbk.ok()) {
        if (std::optional<Page> page = Html::gbkPage(title, bytes))
            return *std::move(page);
    }
    QString content;
    content.reserve(size);
    TextSink text{&content};
    writeSongResults(text, found, library, word, host);
    return Html::page(title, content);
}

Page lyricResults(const Library &library, const QString &word)
{
    QString blocks;
    int count = 0;
    for (const Song *song : library.search(word)) {
        if (song->lyricLines.isEmpty())
            continue;
        if (count == kLyricBlocks)
            break;
        ++count;
        const QString singer = song->singer.isEmpty() ? Library::unknownSinger() : song->singer;
        QString block = QStringLiteral("<P><FONT size=+1>%1</FONT> - %2<BR>")
                            .arg(SiteText::htmlText(song->title), SiteText::htmlText(singer));
        // A timed lyric file goes out with its tags, so that the lines can
        // follow the song.
        const QStringList &lines =
            song->timedLyricLines.isEmpty() ? song->lyricLines : song->timedLyricLines;
        for (const QString &line : lines.mid(0, kLyricLines))
            block += SiteText::htmlText(line) + QStringLiteral("<BR>");
        blocks += block + QStringLiteral("</P>\n");
    }
    QString content = QStringLiteral("<h2>歌词搜索</h2>\n<p>找到 %1 篇歌词。</p>\n").arg(count);
    if (count == 0)
        content += QStringLiteral("<p>没有找到“%1”的歌词。</p>\n").arg(SiteText::htmlText(word));
    content += blocks;
    return Html::page(QStringLiteral("Tunvale 歌词搜索"), content);
}

} // namespace SearchPages
