/*
 * Reads a DIDL-Lite listing into objects and picks from them the songs that can be played. parse()
 * walks the top level and hands each item or container to readObject(), which collects its fields
 * and resources. songsOf() then asks songOf() for each object, which takes the first resource with
 * a usable address and a fitting music type. The reader is shared by parse() and readObject(), so
 * each must leave it on the end tag of the element it handled. Nothing is kept between calls.
 */
#include "hosted/didlparser.h"

#include "core/schemes.h"
#include "core/text.h"
#include "hosted/safexml.h"

#include <QSet>

namespace Didl {
namespace {

// Reads the children of an item or container; the reader stands on its start tag.
bool readObject(SafeXml::Reader &reader, Object *object)
{
    // The attributes belong to the current start tag, so they are taken before next() moves the
    // reader on.
    const QXmlStreamAttributes attributes = reader.xml().attributes();
    object->id = attributes.value(QLatin1StringView("id")).toString();
    QString creator;
    while (reader.next()) {
        QXmlStreamReader &xml = reader.xml();
        // This relies on elementText() having read past each child's end tag: the end tag met here
        // is then the object's own.
        if (xml.isEndElement())
            break;
        if (!xml.isStartElement())
            continue;
        const QStringView name = reader.localName();
        QString text;
        if (name == QLatin1StringView("res")) {
            const QString protocolInfo =
                xml.attributes().value(QLatin1StringView("protocolInfo")).toString();
            if (!reader.elementText(&text))
                return false;
            object->resources.append({text.trimmed(), protocolInfo.trimmed()});
            continue;
        }
        if (!reader.elementText(&text))
            return false;
        text = text.trimmed();
        // For each field the first non-empty text wins. Names are compared without their namespace
        // prefix, so "dc:title" is matched as "title".
        if (name == QLatin1StringView("title") && object->title.isEmpty())
            object->title = text;
        else if (name == QLatin1StringView("artist") && object->artist.isEmpty())
            object->artist = text;
        else if (name == QLatin1StringView("creator") && creator.isEmpty())
            creator = text;
        else if (name == QLatin1StringView("class") && object->upnpClass.isEmpty())
            object->upnpClass = text;
        else if (name == QLatin1StringView("albumArtURI") && object->albumArt.isEmpty())
            object->albumArt = text;
    }
    if (reader.xml().hasError())
        return false;
    // The creator is held aside until the end, so that an artist wins even when it is written
    // after the creator.
    if (object->artist.isEmpty())
        object->artist = creator;
    return true;
}

// The content type of a protocolInfo ("http-get:*:audio/mpeg:DLNA.ORG_PN=MP3"),
// lower-cased; empty for another protocol than http-get. readable is false,
// and the result empty, when it has fewer than three fields.
QString contentTypeOf(const QString &protocolInfo, bool *readable)
{
    const QStringList fields = protocolInfo.split(QLatin1Char(':'));
    *readable = fields.size() >= 3;
    // The two empty results mean different things to songOf(). "rtsp-rtp-udp:*:audio/mpeg:*" is
    // readable but empty, so the resource is skipped; a bare "audio/mpeg" has one field and is not
    // readable, so the address's extension decides. An http-get entry with a blank third field is
    // skipped as well.
    if (!*readable
        || fields.at(0).trimmed().compare(QLatin1StringView("http-get"), Qt::CaseInsensitive)
               != 0) {
        return QString();
    }
    return fields.at(2).trimmed().toLower();
}

bool extensionFits(const QUrl &address, const QString &musicType)
{
    // Only the path is looked at, so a query after the file name does not matter. Type "a" takes
    // either .mp3 or .wma, and an empty type fits nothing.
    const QString extension = Text::fileExtension(address.path()).toLower();
    if (musicType == QLatin1StringView("a"))
        return extension == QLatin1StringView(".mp3") || extension == QLatin1StringView(".wma");
    return !musicType.isEmpty() && extension == QLatin1Char('.') + musicType.toLower();
}

bool typeFits(const QString &contentType, const QString &musicType)
{
    const bool mpeg = contentType == QLatin1StringView("audio/mpeg");
    const bool wma = contentType == QLatin1StringView("audio/x-ms-wma");
    if (musicType == QLatin1StringView("a"))
        return mpeg || wma;
    // Anything but "mp3" is taken as wma here, so the caller must pass only "a", "mp3" or "wma";
    // songOf() ensures this with byContentType.
    return musicType == QLatin1StringView("mp3") ? mpeg : wma;
}

// The address a resource plays from, or an empty address when it may not be used.
QUrl playableAddress(const QString &written, const QUrl &base)
{
    QUrl address = QUrl(written);
    if (!address.isValid() || written.isEmpty())
        return QUrl();
    // A relative address takes its scheme and host from base, so the checks below must come after
    // this step.
    if (address.isRelative())
        address = base.resolved(address);
    const QString scheme = address.scheme().toLower();
    const bool web = scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https");
    if (!web || address.host().isEmpty() || !Schemes::allows(scheme, Schemes::Use::Play))
        return QUrl();
    return address;
}

} // namespace

Listing parse(const QString &didl)
{
    Listing listing;
    if (didl.size() > MaxListingChars) {
        listing.error = SafeXml::tooLarge();
        return listing;
    }
    SafeXml::Reader reader(didl);
    bool inRoot = false;
    bool rootSeen = false;
    while (reader.next()) {
        QXmlStreamReader &xml = reader.xml();
        // The end tags of items, containers and skipped elements are consumed further down, so
        // this one closes the root. Another element after it is then an error.
        if (xml.isEndElement()) {
            inRoot = false;
            continue;
        }
        if (!xml.isStartElement())
            continue;
        if (!inRoot) {
            if (rootSeen || reader.localName() != QLatin1StringView("DIDL-Lite")) {
                listing.error = SafeXml::unreadable();
                listing.objects.clear();
                return listing;
            }
            inRoot = rootSeen = true;
            continue;
        }
        const QStringView name = reader.localName();
        const bool item = name == QLatin1StringView("item");
        if (!item && name != QLatin1StringView("container")) {
            if (!reader.skipElement())
                break;
            continue;
        }
        // Reaching the limit is not an error: the objects read so far are returned with cut set,
        // and the rest of the text is left unread. A listing of exactly MaxObjects does not count
        // as cut.
        if (listing.objects.size() >= MaxObjects) {
            listing.cut = true;
            return listing;
        }
        Object object;
        object.isContainer = !item;
        if (!readObject(reader, &object))
            break;
        listing.objects.append(object);
    }
    const QString error = reader.error();
    // An error never comes with a partial list. Text that ends without a root element is
    // unreadable too, even if the reader itself reports nothing.
    if (!error.isEmpty() || !rootSeen) {
        listing.error = error.isEmpty() ? SafeXml::unreadable() : error;
        listing.objects.clear();
    }
    return listing;
}

bool isAudioItem(const Object &object)
{
    const QString audio = QStringLiteral("object.item.audioItem");
    // The dot keeps the match to whole class names: "object.item.audioItem.musicTrack" passes,
    // "object.item.audioItems" does not.
    return !object.isContainer
        && (object.upnpClass == audio || object.upnpClass.startsWith(audio + QLatin1Char('.')));
}

std::optional<SourceSong> songOf(const Object &object, const QString &musicType, const QUrl &base)
{
    if (!isAudioItem(object))
        return std::nullopt;
    const QString type = musicType.toLower();
    const bool byContentType = type == QLatin1StringView("a") || type == QLatin1StringView("mp3")
                            || type == QLatin1StringView("wma");
    for (const Resource &resource : object.resources) {
        const QUrl address = playableAddress(resource.address, base);
        if (address.isEmpty())
            continue;
        bool readable = false;
        const QString contentType = contentTypeOf(resource.protocolInfo, &readable);
        if (readable && contentType.isEmpty())
            continue; // another protocol than http-get
        // For the three known types a readable content type overrules the extension: with "mp3",
        // an audio/mpeg resource fits without any extension, and an audio/x-ms-wma one is refused
        // even if its address ends in .mp3. Other types, such as "flac", go by the extension
        // alone.
        const bool fits =
            byContentType && readable ? typeFits(contentType, type) : extensionFits(address, type);
        if (!fits)
            continue;
        SourceSong song;
        song.address = QString::fromUtf8(address.toEncoded());
        song.title = object.title;
        // The title falls back to the file name, then to the whole address, before the artist is
        // added: "Song" by "Band" becomes "Song - Band".
        if (song.title.isEmpty())
            song.title = address.fileName();
        if (song.title.isEmpty())
            song.title = song.address;
        if (!object.artist.isEmpty())
            song.title += QStringLiteral(" - ") + object.artist;
        // A cover address that fails the checks is left out, and the song is still returned.
        if (const QUrl cover = playableAddress(object.albumArt, base); !cover.isEmpty())
            song.cover = QString::fromUtf8(cover.toEncoded());
        return song;
    }
    return std::nullopt;
}

QList<SourceSong> songsOf(const QList<Object> &objects, const QString &musicType, const QUrl &base)
{
    QList<SourceSong> songs;
    QSet<QString> addresses;
    for (const Object &object : objects) {
        const std::optional<SourceSong> song = songOf(object, musicType, base);
        // Objects sharing an address give one song, with the title and cover of the first.
        if (song && !addresses.contains(song->address)) {
            addresses.insert(song->address);
            songs.append(*song);
        }
    }
    return songs;
}

} // namespace Didl
