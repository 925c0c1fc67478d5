#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A reply of the site: status, Content-Type and body bytes.
struct Page
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
};

// The frame shared by the site's pages and the pieces of markup they use.
namespace Html {

// A whole page: head, the site's navigation and an empty search form, then
// content, then the footer. The page is GBK; when a character lies outside GBK
// it is written in its GB18030 form and the page says charset GB18030. The
// charset is named in the Content-Type and in a <meta> element.
Page page(const QString &title, const QString &content, int status = 200);

// page(title, content) for content already converted: gbkContent holds the
// GBK bytes of ASCII and two-byte characters only, as GbkTable::encode writes
// them. Nothing when the tables refuse the title (then call page()).
std::optional<Page> gbkPage(const QString &title, const QByteArray &gbkContent,
                            int status = 200);

// The song search form (action "/m"), prefilled with word.
QString searchForm(const QString &word = QString());

// Text for a double-quoted attribute value.
QString attribute(const QString &text);
// A query value for an address: the GB18030 bytes of text, percent-encoded.
QString queryValue(const QString &text);
// The search page address of word, as a browser link ("/m?...&amp;word=...").
QString searchHref(const QString &word);
// The lyric search page address of word, as a browser link.
QString lyricHref(const QString &word);
// "m:ss" for a play length in seconds; empty for 0.
QString playLength(int seconds);

// True when bytes (GB18030) hold a four-byte sequence, i.e. a character that
// GBK does not have.
bool needsGb18030(const QByteArray &bytes);

} // namespace Html
