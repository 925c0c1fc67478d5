#include "mediaconditions.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QTimeZone>

namespace {

const char kDateFormat[] = "ddd, dd MMM yyyy hh:mm:ss 'GMT'";

QByteArray opaque(QByteArray tag)
{
    tag = tag.trimmed();
    return tag.startsWith("W/") ? tag.mid(2) : tag;
}

} // namespace

MediaValidators MediaValidators::of(qint64 size, qint64 modifiedMilliseconds)
{
    MediaValidators v;
    v.modified = modifiedMilliseconds / 1000;
    v.etag = '"' + QByteArray::number(size, 16) + '-'
        + QByteArray::number(modifiedMilliseconds, 16) + '"';
    v.lastModified = httpDate(v.modified);
    return v;
}

QByteArray MediaValidators::httpDate(qint64 seconds)
{
    const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    return QLocale::c().toString(time, QLatin1String(kDateFormat)).toLatin1();
}

qint64 MediaValidators::parseHttpDate(const QByteArray &text)
{
    QDateTime time = QLocale::c().toDateTime(QString::fromLatin1(text.trimmed()),
                                             QLatin1String(kDateFormat));
    if (!time.isValid())
        return -1;
    time.setTimeZone(QTimeZone::utc());
    return time.toSecsSinceEpoch();
}

bool MediaValidators::notModified(const QByteArray &ifNoneMatch,
                                  const QByteArray &ifModifiedSince) const
{
    if (!ifNoneMatch.trimmed().isEmpty()) {
        for (const QByteArray &tag : ifNoneMatch.split(',')) {
            if (tag.trimmed() == "*" || opaque(tag) == etag)
                return true;
        }
        return false;
    }
    const qint64 since = parseHttpDate(ifModifiedSince);
    return since >= 0 && modified <= since;
}

bool MediaValidators::rangeApplies(const QByteArray &ifRange) const
{
    const QByteArray value = ifRange.trimmed();
    if (value.isEmpty())
        return true;
    if (value.startsWith('"') || value.startsWith("W/"))
        return value == etag; // a weak tag never matches here
    return value == lastModified;
}
