#pragma once

#include "library.h"
#include "sitereply.h"

#include <QByteArray>
#include <QString>

// Maps request targets to the site's pages. Pure: it reads the library and
// builds bytes; the server sends them and streams media files. Safe to call
// from several threads at once.
//
// Paths: "/" (and "/index.html"), "/guestbook", "/m" (song search; with
// "tn=baidump3lyric" the lyric search), "/zsmp3" (song search, the chart
// links), "/topsongs.php", "/fenlei.php?fenlei=KEY", "/pigmp3/pigmp3index.php"
// (also "/pigmp3/"), "/pigmp3/pig<category>.php", "/pigmp3/singer.php?id=ID",
// "/pigmp3/album.php?id=ID", "/media/ID.EXT", "/cover/ID" (Covers). Media are found by id only,
// never by a path taken from the request. Anything else is 404; a malformed
// target or search word is 400.
class SiteRouter
{
public:
    // fallbackHost: "127.0.0.1:8631", used in media addresses when the
    // request's Host header is missing or unfit.
    SiteRouter(const Library &library, const QString &fallbackHost);

    SiteReply route(const QByteArray &target, const QByteArray &hostHeader) const;

    // The host for media addresses: the Host header in lower case when it is a
    // plain host name or address with an optional port and holds nothing
    // Tunvale's result scanner would take for a scheme or a file extension;
    // else fallback.
    static QString linkHost(const QByteArray &hostHeader, const QString &fallback);

private:
    SiteReply media(const QByteArray &path) const;

    const Library &m_library;
    QString m_fallbackHost;
};
