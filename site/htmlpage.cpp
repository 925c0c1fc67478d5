/*
 * Builds the site's replies as GBK bytes and supplies the links and form fields put into them.
 * page() and gbkPage() join three pieces converted once by frame() with a title and content that
 * differ per call. Text goes through the GBK tables first; when they refuse it, page() starts over
 * in convertedPage(), which can switch the page to GB18030, while gbkPage() returns nothing and
 * leaves that choice to its caller. Titles are escaped here, but content is taken as finished
 * markup.
 */
#include "htmlpage.h"

#include "catalog.h"
#include "core/gbktable.h"
#include "core/text.h"
#include "sitetext.h"

namespace Html {
namespace {

const char kStyle[] =
    "body{font-family:sans-serif;background:#f4f6f2;color:#222;margin:0 auto;"
    "max-width:860px;padding:0 12px}"
    "a{color:#1b5e20}.nav{background:#1b5e20;padding:6px 8px;margin:0 -12px 8px}"
    ".nav a{color:#fff;margin-right:10px;text-decoration:none}"
    "table.r{border-collapse:collapse;width:100%}"
    "table.r td,table.r th{border-bottom:1px solid #ccc;padding:3px 6px;text-align:left}"
    ".foot{color:#777;font-size:small;margin:20px 0}"
    // Titles without blanks (long Latin names, file names) wrap inside the page.
    "td,th,li,h1,h2,h3,p{overflow-wrap:anywhere;word-break:break-word}";

QString navigation()
{
    QString out = QStringLiteral("<div class=nav><a href=\"/\">Tunvale 首页</a>");
    for (const Catalog::ChartCategory &c : Catalog::chartCategories()) {
        out += QStringLiteral("<a href=\"%1\">%2</a>")
                   .arg(attribute(QString::fromLatin1(c.path)), Catalog::text(c.name));
    }
    out += QStringLiteral("<a href=\"/pigmp3/pigmp3index.php\">歌手与专辑</a>"
                          "<a href=\"/guestbook\">留言板</a></div>\n");
    return out;
}

QString head(const QString &title, const char *charset)
{
    // The three-argument arg() fills all the places in one pass, so a title that contains "%3"
    // stays as written and does not pull in the style sheet.
    return QStringLiteral("<!DOCTYPE html>\n<html><head>"
                          "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%1\">"
                          "<title>%2</title><style>%3</style></head>\n")
        .arg(QLatin1String(charset), SiteText::htmlText(title), QLatin1String(kStyle));
}

} // namespace

bool needsGb18030(const QByteArray &bytes)
{
    // Steps a whole character at a time, so that a trail byte is not taken for a lead. The bytes
    // C4 E3 31 are one pair and the digit "1"; moving on by one byte would read E3 31 as the start
    // of a four-byte sequence.
    for (qsizetype i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes.at(i));
        if (lead < 0x81 || lead == 0xff) {
            ++i;
            continue;
        }
        // In GBK a second byte starts at 0x40, so a digit (0x30 to 0x39) after a lead byte marks a
        // four-byte form. A lead byte at the very end has no second byte to test and ends the
        // loop.
        if (i + 1 < bytes.size()) {
            const auto second = static_cast<unsigned char>(bytes.at(i + 1));
            if (second >= 0x30 && second <= 0x39)
                return true;
        }
        i += 2;
    }
    return false;
}

namespace {

const QString kFooter = QStringLiteral(
    "\n<div class=foot>Tunvale 本地站点 · 曲库里的歌都在这台电脑上</div>\n</body></html>\n");

// The whole page through iconv: for a title or content that the GBK tables
// refuse (a character outside GBK, a lone surrogate).
Page convertedPage(const QString &title, const QString &content, int status)
{
    // The body is converted before the head because the head must name the charset, and that is
    // known only once body and title have been looked at.
    const QByteArray body = Text::toGbk(QStringLiteral("<body>\n") + navigation() + searchForm()
                                        + content + kFooter);
    // The unescaped title is enough for this test, as escaping adds ASCII only.
    const char *charset = needsGb18030(body) || needsGb18030(Text::toGbk(title)) ? "GB18030"
                                                                                 : "GBK";
    Page page;
    page.status = status;
    page.contentType = QByteArray("text/html; charset=") + charset;
    page.body = Text::toGbk(head(title, charset)) + body;
    return page;
}

// The bytes every page shares, converted once: ASCII and GBK characters only,
// so the page's bytes are the conversions of its pieces put together.
struct Frame
{
    QByteArray beforeTitle; // head up to <title>, charset GBK
    QByteArray afterTitle;  // </title>, the style, then <body> up to the content
    QByteArray footer;
};

const Frame &frame()
{
    // A local static is built on the first call and, by the rules of C++, just once even when
    // several threads arrive together; afterwards it is only read.
    static const Frame built = [] {
        // Stands where the title goes, so that the finished head can be cut in two there. This
        // needs htmlText() to pass the character through unchanged and the head to hold none
        // before the title.
        const QString marker = QStringLiteral("\x01");
        const QString whole = head(marker, "GBK");
        const qsizetype at = whole.indexOf(marker);
        Frame f;
        f.beforeTitle = Text::toGbk(whole.left(at));
        f.afterTitle = Text::toGbk(whole.mid(at + marker.size()) + QStringLiteral("<body>\n")
                                   + navigation() + searchForm());
        f.footer = Text::toGbk(kFooter);
        return f;
    }();
    return built;
}

// Appends the table encoding of text; false (out unchanged in size) when the
// tables refuse it.
bool appendEncoded(QByteArray *out, QStringView text)
{
    // Makes room for two bytes per UTF-16 unit, the most GBK needs, then cuts back to what was
    // written. With 10 bytes in out and 3 units of text it grows to 16; if encode() writes 4 it
    // ends at 14, and if it refuses, at 10.
    const qsizetype at = out->size();
    out->resize(at + 2 * text.size());
    const qsizetype written = GbkTable::encode(text, out->data() + at);
    out->resize(written < 0 ? at : at + written);
    return written >= 0;
}

} // namespace

Page page(const QString &title, const QString &content, int status)
{
    const Frame &f = frame();
    Page page;
    // An estimate that avoids regrowing: two bytes per unit plus some spare. The title is counted
    // before escaping, so one with many escapes may exceed it, and the array then simply grows.
    page.body.reserve(f.beforeTitle.size() + f.afterTitle.size() + f.footer.size()
                      + 2 * (title.size() + content.size()) + 64);
    page.body += f.beforeTitle;
    // The escapes only add ASCII: the title is refused exactly when its text is.
    if (!appendEncoded(&page.body, SiteText::htmlText(title)))
        return convertedPage(title, content, status);
    page.body += f.afterTitle;
    // A refusal here throws away the bytes gathered so far; the fallback begins again from the
    // original title and content, so no half GBK, half GB18030 page can result.
    if (!appendEncoded(&page.body, content))
        return convertedPage(title, content, status);
    page.body += f.footer;
    page.status = status;
    page.contentType = QByteArrayLiteral("text/html; charset=GBK");
    return page;
}

std::optional<Page> gbkPage(const QString &title, const QByteArray &gbkContent, int status)
{
    const Frame &f = frame();
    Page page;
    page.body.reserve(f.beforeTitle.size() + f.afterTitle.size() + f.footer.size()
                      + 2 * title.size() + gbkContent.size() + 64);
    page.body += f.beforeTitle;
    if (!appendEncoded(&page.body, SiteText::htmlText(title)))
        return std::nullopt;
    page.body += f.afterTitle;
    // Appended without a check: the charset below is fixed to GBK, so the caller must not pass
    // four-byte sequences.
    page.body += gbkContent;
    page.body += f.footer;
    page.status = status;
    page.contentType = QByteArrayLiteral("text/html; charset=GBK");
    return page;
}

QString searchForm(const QString &word)
{
    return QStringLiteral(
               "<form action=\"/m\" method=get>"
               "<input type=hidden name=f value=ms>"
               "<select name=tn><option value=baidump3>歌曲</option>"
               "<option value=baidump3lyric>歌词</option></select>"
               "<input type=hidden name=ct value=134217728>"
               "<input name=word size=32 value=\"%1\">"
               "<input type=hidden name=lm value=-1> <input type=submit value=\"搜索\">"
               "</form>\n")
        .arg(attribute(word));
}

QString attribute(const QString &text)
{
    QString out = text;
    // The ampersand has to go first. Replaced last, it would also hit the entities made by the
    // other lines, turning a quote into "&amp;quot;". Single quotes stay as they are, hence the
    // need for a double-quoted attribute.
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}

QString queryValue(const QString &text)
{
    return QString::fromLatin1(Text::percentEncodeGbk(text));
}

QString searchHref(const QString &word)
{
    // The separators are already written as "&amp;", so the result goes into an href as it is;
    // passing it through attribute() would escape them twice.
    return QStringLiteral("/m?f=ms&amp;tn=baidump3&amp;ct=134217728&amp;lf=&amp;rn=&amp;word=")
        + queryValue(word) + QStringLiteral("&amp;lm=-1");
}

QString lyricHref(const QString &word)
{
    return QStringLiteral("/m?rn=10&amp;tn=baidump3lyric&amp;ct=150994944&amp;word=")
        + queryValue(word) + QStringLiteral("&amp;lm=-1");
}

QString playLength(int seconds)
{
    // Negative lengths give an empty text too, which also keeps the digit arithmetic below from
    // seeing a negative remainder.
    if (seconds <= 0)
        return QString();
    QString out = QString::number(seconds / 60);
    out += QLatin1Char(':');
    // Tens, then units of the seconds, so that there are always two digits: 245 gives 4, 0 and 5,
    // "4:05". The units can skip the % 60 because 60 is a multiple of 10. Minutes are not carried
    // into hours: 3725 gives "62:05".
    out += QLatin1Char(char('0' + seconds % 60 / 10));
    out += QLatin1Char(char('0' + seconds % 10));
    return out;
}

} // namespace Html
