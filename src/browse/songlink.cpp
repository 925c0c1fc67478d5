#include "browse/songlink.h"

#include "core/schemes.h"
#include "core/text.h"

namespace SongLink {
namespace {

// The raw bytes of the first value of key in an encoded query.
bool queryValue(const QByteArray &query, const QByteArray &key, QByteArray *value)
{
    for (const QByteArray &pair : query.split('&')) {
        if (pair.startsWith(key + '=')) {
            *value = pair.mid(key.size() + 1);
            return true;
        }
    }
    return false;
}

// A link that searches for a song: the chart site's "/zsmp3?word=…", or the
// song search of the search site ("/m?…tn=baidump3…&word=…", not its lyric
// search), as the local site's chart and singer pages link.
bool isSongSearch(const QString &path, const QByteArray &query)
{
    if (path.endsWith(QLatin1String("/zsmp3")))
        return true;
    QByteArray type;
    return path == QLatin1String("/m") && queryValue(query, "tn", &type) && type == "baidump3";
}

} // namespace

Meaning classify(const QUrl &url)
{
    Meaning meaning;
    // A page may hand Tunvale only network addresses, never a local file.
    const QString scheme = url.scheme().toLower();
    if (!Schemes::allows(scheme, Schemes::Use::Play) || !Schemes::allows(scheme, Schemes::Use::Open))
        return meaning;
    const QString path = url.path(QUrl::FullyDecoded);
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray word;
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && isSongSearch(path, query) && queryValue(query, "word", &word)) {
        word.replace('+', ' ');
        const QString text = Text::fromGbk(QByteArray::fromPercentEncoding(word)).trimmed();
        if (!text.isEmpty()) {
            meaning.kind = Kind::Search;
            meaning.text = text;
        }
        return meaning;
    }
    const QString extension = Text::fileExtension(path).toLower();
    if (extension == QLatin1String(".mp3") || extension == QLatin1String(".wma")) {
        meaning.kind = Kind::Media;
        meaning.address = QString::fromLatin1(url.toEncoded());
        meaning.text = Text::localFileTitle(path);
    }
    return meaning;
}

bool browses(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    const QString page = url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment).toLower();
    return page == QLatin1String("about:blank") || page == QLatin1String("about:srcdoc");
}

} // namespace SongLink
