#include "browse/songlink.h"

#include "core/schemes.h"
#include "core/text.h"

namespace SongLink {
namespace {

// The raw bytes of the first "word" value of an encoded query.
bool wordValue(const QByteArray &query, QByteArray *value)
{
    for (const QByteArray &pair : query.split('&')) {
        if (pair.startsWith("word=")) {
            *value = pair.mid(5);
            return true;
        }
    }
    return false;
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
    QByteArray word;
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && path.endsWith(QLatin1String("/zsmp3"))
        && wordValue(url.query(QUrl::FullyEncoded).toLatin1(), &word)) {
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

} // namespace SongLink
