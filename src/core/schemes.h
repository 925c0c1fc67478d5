#pragma once

#include <QFlags>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringView>

// The schemes of the addresses Tunvale lets through, and what each may be used
// for. Addresses come from web pages and shared playlist files, so everything
// that plays, fetches or opens an address decides here. Pure.
namespace Schemes {

enum class Use {
    Play = 0x1,  // handed to the player
    Fetch = 0x2, // loaded as a page or downloaded into a file
    Open = 0x4,  // handed to the desktop's default program
};
Q_DECLARE_FLAGS(Uses, Use)

struct Scheme
{
    QLatin1StringView name; // lower case
    Uses uses;
};

// Every scheme Tunvale knows, one row each:
//   http, https                 play, fetch, open
//   mms, rtsp, ftp              play, open
//   mmsh, mmst, file            play
// Local paths, which name no scheme, may be played and nothing else.
QList<Scheme> table();

// True when scheme (any letter case) is in the table with that use.
bool allows(QStringView scheme, Use use);

// The scheme an address names as the player reads it, lower-cased: the text
// before its first "://" when that text holds no "/"; empty when the address
// names none (a local path, "/music/odd://name.mp3" among them).
QString schemeOf(const QString &address);

// address with the scheme it names (as schemeOf() reads it) in lower case and
// the rest as it is; an address naming no scheme is returned unchanged.
// Schemes are judged in any letter case, and an address is handed on in this
// form: libmpv's network protocols know only lower-case names ("HTTP://h/x"
// fails there with "Protocol not found").
QString withLowerScheme(const QString &address);

// True when address begins with a scheme of the table (any letter case)
// followed by ":" or "\" but not by "://": "http:/x", "mms:x", "http\x". Such
// text is a broken address, never a file beside the working folder.
bool namesSchemeWithoutSlashes(const QString &address);

// True when the player may open address: a local path, or an address whose
// scheme may be played; never an empty or a broken address.
bool mayPlay(const QString &address);

} // namespace Schemes

Q_DECLARE_OPERATORS_FOR_FLAGS(Schemes::Uses)
