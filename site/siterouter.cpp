/*
 * Turns a raw request target into a SiteReply by comparing the parsed path with fixed paths first,
 * then singer category paths, then the /media/ and /cover/ prefixes, and answers not-found when
 * none fits. Ids pass through idText before the library looks them up, and the Host header passes
 * through linkHost before it reaches the links of the song results. Routing changes no member, so
 * calls share only the library reference and the fallback host.
 */
#include "siterouter.h"

#include "browsepages.h"
#include "catalog.h"
#include "covers.h"
#include "infopages.h"
#include "requesttarget.h"
#include "searchpages.h"
#include "sitetext.h"

namespace {

// An id as the library gives them (12 lower-case hex digits); empty when text
// is none, so that no lookup is made with what a request made up.
QString idText(const QByteArray &text)
{
    if (text.size() != 12)
        return QString();
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return QString();
    }
    return QString::fromLatin1(text);
}

SiteReply reply(const Page &page)
{
    return SiteReply{page, nullptr, std::nullopt};
}

} // namespace

// The library is kept by reference and must outlive the router; the host is copied.
SiteRouter::SiteRouter(const Library &library, const QString &fallbackHost)
    : m_library(library), m_fallbackHost(fallbackHost)
{
}

QString SiteRouter::linkHost(const QByteArray &hostHeader, const QString &fallback)
{
    const QByteArray host = hostHeader.trimmed().toLower();
    if (host.isEmpty() || host.size() > 255)
        return fallback;
    // The result page writes the host into an href unescaped, so quotes, blanks and angle brackets
    // must not get through.
    for (char c : host) {
        const bool fit = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-'
            || c == ':' || c == '[' || c == ']';
        if (!fit)
            return fallback;
    }
    // Found anywhere in the host: "http" needs no colon, so "httpd.local" falls back, while
    // "mms.local" passes and "mms:80" does not.
    for (const char *scheme : {"http", "mms:", "ftp:"}) {
        if (host.contains(scheme))
            return fallback;
    }
    // Also matched in mid-name: "my.wavelet.org" holds ".wav" and falls back.
    for (const char *ext : {".mp3", ".wma", ".ogg", ".flac", ".m4a", ".wav", ".rm"}) {
        if (host.contains(ext))
            return fallback;
    }
    return QString::fromLatin1(host);
}

SiteReply SiteRouter::route(const QByteArray &rawTarget, const QByteArray &hostHeader) const
{
    RequestTarget target;
    switch (RequestTarget::parse(rawTarget, &target)) {
    case RequestTarget::Status::BadRequest:
        return reply(InfoPages::badRequest());
    case RequestTarget::Status::NotFound:
        return reply(InfoPages::notFound());
    case RequestTarget::Status::Ok:
        break;
    }
    const QByteArray &path = target.path;

    if (path == "/" || path == "/index.html" || path == "/index.htm")
        return reply(InfoPages::home(m_library));
    if (path == "/guestbook")
        return reply(InfoPages::guestbook());
    if (path == "/m" || path == "/zsmp3") {
        QString word;
        if (!SiteText::decodeWord(target.value("word"), &word))
            return reply(InfoPages::badRequest());
        word = SiteText::cleanLine(word);
        // Only "/m" looks at tn; "/zsmp3" gives song results whatever tn says.
        if (path == "/m" && target.value("tn") == "baidump3lyric")
            return reply(SearchPages::lyricResults(m_library, word));
        return reply(SearchPages::songResults(m_library, word,
                                              linkHost(hostHeader, m_fallbackHost)));
    }
    if (path == "/topsongs.php")
        return reply(BrowsePages::chart(m_library, QStringLiteral("topsongs")));
    if (path == "/fenlei.php") {
        const QString key = QString::fromLatin1(target.value("fenlei"));
        // The topsongs chart is served at its own path only. The null test must precede the key
        // comparison, which refuses a name that finds a chart whose key is spelled differently.
        if (key == QLatin1String("topsongs") || !Catalog::chartByName(key)
            || Catalog::chartByName(key)->key != key)
            return reply(InfoPages::notFound());
        return reply(BrowsePages::chart(m_library, key));
    }
    if (path == "/pigmp3" || path == "/pigmp3/" || path == "/pigmp3/pigmp3index.php")
        return reply(BrowsePages::singerIndex(m_library));
    if (path == "/pigmp3/singer.php")
        return reply(BrowsePages::singer(m_library, m_library.singer(idText(target.value("id")))));
    if (path == "/pigmp3/album.php")
        return reply(BrowsePages::album(m_library, m_library.album(idText(target.value("id")))));
    if (const Catalog::SingerCategory *c =
            Catalog::singerCategoryByPath(QString::fromLatin1(path)))
        return reply(BrowsePages::singerCategory(m_library, QLatin1String(c->key)));
    if (path.startsWith("/media/"))
        return media(path);
    // sizeof counts the terminating NUL, hence the - 1: the id starts at offset 7.
    if (path.startsWith("/cover/"))
        return Covers::reply(m_library.song(idText(path.mid(int(sizeof "/cover/") - 1))));
    return reply(InfoPages::notFound());
}

SiteReply SiteRouter::media(const QByteArray &path) const
{
    const QByteArray name = path.mid(int(sizeof "/media/") - 1);
    // Splits at the first dot: "0123456789ab.mp3" gives dot 12 and extension "mp3", whereas a
    // second dot would stay in the extension and match no "mp3" song. A missing or leading dot
    // leaves song null.
    const qsizetype dot = name.indexOf('.');
    const Song *song = dot > 0 ? m_library.song(idText(name.left(dot))) : nullptr;
    if (!song || QString::fromLatin1(name.mid(dot + 1)) != song->extension)
        return reply(InfoPages::notFound());
    SiteReply r;
    // Only the type is filled in here; SiteServer opens the file and sets status, range and
    // validators.
    r.page.contentType = Catalog::mediaContentType(song->extension);
    r.media = song;
    return r;
}
