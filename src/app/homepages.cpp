/*
 * Swaps the host and port inside an address by plain text search, without parsing it as a URL.
 */
#include "app/homepages.h"

namespace HomePages {

QString followSite(const QString &address, const QString &localSite, const QString &siteHost)
{
    const qsizetype schemeEnd = address.indexOf(QLatin1String("://"));
    if (schemeEnd < 0 || siteHost.isEmpty())
        return address;
    const qsizetype hostStart = schemeEnd + 3;
    qsizetype hostEnd = address.indexOf(QLatin1Char('/'), hostStart);
    if (hostEnd < 0)
        hostEnd = address.size();
    const QString host = address.mid(hostStart, hostEnd - hostStart);
    if (host.compare(localSite, Qt::CaseInsensitive) != 0)
        return address;
    return address.left(hostStart) + siteHost + address.mid(hostEnd);
}

} // namespace HomePages
