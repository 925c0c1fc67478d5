/*
 * Decides what an address may be used for by looking its scheme up in one table; a scheme without
 * a row is refused every use. schemeOf() does the parsing that withLowerScheme() and mayPlay()
 * build on. mayPlay() turns away broken addresses first, then accepts a local path or asks
 * allows().
 */
#include "core/schemes.h"

namespace Schemes {
namespace {

using enum Use;

const Scheme kTable[] = {
    {QLatin1StringView("http"), Play | Fetch | Open},
    {QLatin1StringView("https"), Play | Fetch | Open},
    {QLatin1StringView("mms"), Play | Open},
    {QLatin1StringView("rtsp"), Play | Open},
    {QLatin1StringView("ftp"), Play | Open},
    {QLatin1StringView("mmsh"), Uses(Play)},
    {QLatin1StringView("mmst"), Uses(Play)},
    {QLatin1StringView("file"), Uses(Play)},
};

} // namespace

QList<Scheme> table()
{
    return QList<Scheme>(std::begin(kTable), std::end(kTable));
}

bool allows(QStringView scheme, Use use)
{
    for (const Scheme &row : kTable) {
        if (scheme.compare(row.name, Qt::CaseInsensitive) == 0)
            return row.uses.testFlag(use);
    }
    return false;
}

QString schemeOf(const QString &address)
{
    const qsizetype mark = address.indexOf(QLatin1StringView("://"));
    // Covers both no "://" at all (-1) and nothing in front of it (0).
    if (mark <= 0)
        return QString();
    const QString scheme = address.left(mark);
    return scheme.contains(QLatin1Char('/')) ? QString() : scheme.toLower();
}

QString withLowerScheme(const QString &address)
{
    const QString scheme = schemeOf(address);
    if (scheme.isEmpty())
        return address;
    return scheme + address.mid(scheme.size());
}

bool namesSchemeWithoutSlashes(const QString &address)
{
    for (const Scheme &row : kTable) {
        if (!address.startsWith(row.name, Qt::CaseInsensitive))
            continue;
        // A failed match must go on to later rows, because one name can begin another: for
        // "https:/x" the http row leaves "s:/x", and only the https row leaves ":/x".
        const QStringView rest = QStringView(address).sliced(row.name.size());
        if ((rest.startsWith(QLatin1Char(':')) || rest.startsWith(QLatin1Char('\\')))
            && !rest.startsWith(QLatin1StringView("://"))) {
            return true;
        }
    }
    return false;
}

bool mayPlay(const QString &address)
{
    // The broken form has to be caught before schemeOf(), which finds no "://" in "http:/x" and
    // returns empty, so the text would pass as a local path.
    if (address.isEmpty() || namesSchemeWithoutSlashes(address))
        return false;
    const QString scheme = schemeOf(address);
    return scheme.isEmpty() || allows(scheme, Use::Play);
}

} // namespace Schemes
