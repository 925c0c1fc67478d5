#pragma once

#include <QByteArray>
#include <QtGlobal>

// The validators of a media file and the conditional request headers that
// test them (If-None-Match, If-Modified-Since, If-Range). Pure.
struct MediaValidators
{
    QByteArray etag;         // strong: "\"SIZE-MTIME\"" in hex
    QByteArray lastModified; // IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT"
    qint64 modified = 0;     // seconds since the epoch

    static MediaValidators of(qint64 size, qint64 modifiedMilliseconds);

    // True when a GET may answer 304: If-None-Match names the tag (weakly
    // compared, or "*"); without If-None-Match, If-Modified-Since is a date not
    // before the file's modification (second precision).
    bool notModified(const QByteArray &ifNoneMatch, const QByteArray &ifModifiedSince) const;

    // True when a Range header may be honoured: no If-Range, or one naming this
    // strong tag, or exactly this Last-Modified date. Otherwise the whole file
    // is sent.
    bool rangeApplies(const QByteArray &ifRange) const;

    // Seconds since the epoch of an IMF-fixdate; -1 when text is none.
    static qint64 parseHttpDate(const QByteArray &text);
    static QByteArray httpDate(qint64 seconds);
};
