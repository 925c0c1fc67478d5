#pragma once

#include <QString>

namespace HomePages {

// Tunvale's home-page and guest-book addresses are fixed at build time; those
// that name the local site (host and port localSite, compared without regard
// to case) follow the site the user set instead: the address with its host
// and port replaced by siteHost. Any other address, or an empty siteHost,
// gives the address unchanged.
QString followSite(const QString &address, const QString &localSite, const QString &siteHost);

} // namespace HomePages
