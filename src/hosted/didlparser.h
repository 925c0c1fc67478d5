#pragma once

#include "hosted/musicsource.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// DIDL-Lite, the listing a UPnP ContentDirectory answers Search and Browse
// with. Pure: text in, values out. The listing is outside input, so the parser
// refuses a document type declaration (and with it every entity declaration)
// before anything in it is used, refuses a listing over MaxListingChars, and
// keeps at most MaxObjects objects.
namespace Didl {

inline constexpr qsizetype MaxListingChars = 4 * 1024 * 1024;
inline constexpr int MaxObjects = 2000;

struct Resource
{
    QString address;      // as written; may be relative
    QString protocolInfo; // "http-get:*:audio/mpeg:..." as written
};

struct Object
{
    bool isContainer = false;
    QString id;
    QString title;     // dc:title
    QString artist;    // the first upnp:artist, else the first dc:creator
    QString upnpClass; // upnp:class, e.g. "object.item.audioItem.musicTrack"
    QString albumArt;  // the first upnp:albumArtURI, as written; may be relative
    QList<Resource> resources;
};

struct Listing
{
    // Empty when the listing was read; else why not, one Chinese line.
    QString error;
    QList<Object> objects;
    // True when the listing held more than MaxObjects objects; the rest is dropped.
    bool cut = false;

    bool ok() const { return error.isEmpty(); }
};

// Reads a DIDL-Lite document: the items and containers directly under its
// root, in document order. A document that is not well-formed, has another
// root or declares a document type is refused whole (no objects).
Listing parse(const QString &didl);

// True for an item of the audio class or a class derived from it.
bool isAudioItem(const Object &object);

// The song an audio item gives for musicType (as MusicSource::search() takes
// it): the first resource whose content type fits ("a": audio/mpeg or
// audio/x-ms-wma, "mp3": audio/mpeg, "wma": audio/x-ms-wma; a resource
// without a readable protocolInfo, and every other type, by the extension of
// its address), resolved against base. Only http-get resources with an http or
// https address that names a host count. The title is "TITLE - ARTIST", or
// the title alone without an artist, or the address's file name (else the
// address) without a title. The cover is the album art resolved against base,
// under the same rules as a resource's address (empty where it breaks them).
// None for a container, an item of another class, or no fitting
// resource.
std::optional<SourceSong> songOf(const Object &object, const QString &musicType, const QUrl &base);

// songOf() of each object, in order, each address once.
QList<SourceSong> songsOf(const QList<Object> &objects, const QString &musicType, const QUrl &base);

} // namespace Didl
