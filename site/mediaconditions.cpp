/*
 * Derives an entity tag and a date from a file's size and modification time, and decides
 * conditional requests by them. The validators are filled once by of(); notModified() and
 * rangeApplies() then only compare header text with them. The date parser leans on the formatter,
 * accepting a date only if it formats back to the same text.
 */
#include "mediaconditions.h"

#include <QList>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Drops the weak mark, so that W/"ff-5dc" and "ff-5dc" compare equal in notModified().
QByteArray opaque(QByteArray tag)
{
    tag = tag.trimmed();
    return tag.startsWith("W/") ? tag.mid(2) : tag;
}

} // namespace

MediaValidators MediaValidators::of(qint64 size, qint64 modifiedMilliseconds)
{
    MediaValidators v;
    // HTTP dates hold whole seconds, while the tag keeps milliseconds: size 255 changed at 1500 ms
    // gives "ff-5dc" and second 1.
    v.modified = modifiedMilliseconds / 1000;
    v.etag = '"' + QByteArray::number(size, 16) + '-'
        + QByteArray::number(modifiedMilliseconds, 16) + '"';
    v.lastModified = httpDate(v.modified);
    return v;
}

QByteArray MediaValidators::httpDate(qint64 seconds)
{
    // By hand rather than through QLocale, whose dates take a lock that every
    // media reply would then wait on.
    static const char days[][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char months[][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t time = time_t(seconds);
    tm parts{};
    if (!gmtime_r(&time, &parts))
        return QByteArray();
    char text[40];
    const int size = std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                                   days[parts.tm_wday], parts.tm_mday, months[parts.tm_mon],
                                   parts.tm_year + 1900, parts.tm_hour, parts.tm_min,
                                   parts.tm_sec);
    return QByteArray(text, qMax(0, size));
}

qint64 MediaValidators::parseHttpDate(const QByteArray &text)
{
    // "Sun, 06 Nov 1994 08:49:37 GMT", by hand for the reason given above;
    // the day of the week must be that of the date.
    const QByteArray value = text.trimmed();
    if (value.size() != 29 || value.at(3) != ',' || !value.endsWith(" GMT"))
        return -1;
    char day[4] = {};
    char month[4] = {};
    int date = 0, year = 0, hour = 0, minute = 0, second = 0, used = 0;
    // %n is not counted among the seven conversions; used stays 0 unless the closing GMT matched
    // too.
    if (std::sscanf(value.constData(), "%3c, %2d %3c %4d %2d:%2d:%2d GMT%n", day, &date, month,
                    &year, &hour, &minute, &second, &used)
            != 7
        || used != 29)
        return -1;
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const char *found = std::strstr(months, month);
    // Only offsets that are multiples of three start a month: "Mar" at 6 gives month 2, while
    // "anF" at 1 is refused.
    if (!found || (found - months) % 3 != 0 || hour > 23 || minute > 59 || second > 59)
        return -1;
    tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = int(found - months) / 3;
    parts.tm_mday = date;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    const time_t seconds = timegm(&parts);
    // timegm() carries excess days over, so 31 Feb becomes a March date and no longer formats back
    // to value.
    if (seconds == time_t(-1) || httpDate(seconds) != value)
        return -1; // a date that does not exist, or the wrong day of the week
    return seconds;
}

bool MediaValidators::notModified(const QByteArray &ifNoneMatch,
                                  const QByteArray &ifModifiedSince) const
{
    // A tag list that is present decides alone; the date is then not consulted.
    if (!ifNoneMatch.trimmed().isEmpty()) {
        for (const QByteArray &tag : ifNoneMatch.split(',')) {
            if (tag.trimmed() == "*" || opaque(tag) == etag)
                return true;
        }
        return false;
    }
    const qint64 since = parseHttpDate(ifModifiedSince);
    // A missing or malformed date parses as -1 and so never counts as unmodified.
    return since >= 0 && modified <= since;
}

bool MediaValidators::rangeApplies(const QByteArray &ifRange) const
{
    const QByteArray value = ifRange.trimmed();
    if (value.isEmpty())
        return true;
    if (value.startsWith('"') || value.startsWith("W/"))
        return value == etag; // a weak tag never matches here
    // Compared as text, so even a later date does not match, unlike in notModified().
    return value == lastModified;
}
