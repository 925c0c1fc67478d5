/*
 * Picks a content coding from Accept-Encoding and encodes a whole body with it. choose() settles
 * the coding, name() gives its header value, compressible() tells by type whether a body is worth
 * encoding, and compress() does the work in one call. No state is kept between calls.
 */
#include "compression.h"

#include <QList>

#include <brotli/encode.h>
#include <zlib.h>

namespace Compression {
namespace {

// Brotli quality 5 and gzip level 6 take about 0.1 ms for a 3 to 16 KB page
// (bench_sitecompression); Brotli's default quality took some 7 ms for 3 KB.
constexpr int kBrotliQuality = 5;
constexpr int kGzipLevel = 6;

// The q value of one Accept-Encoding member ("gzip;q=0.5"): 1 when not given,
// -1 when malformed.
double quality(const QByteArray &parameters)
{
    double q = 1.0;
    for (const QByteArray &p : parameters.split(';')) {
        const QByteArray item = p.trimmed();
        // Parameters other than q are passed over, and the name is matched in any letter case.
        if (item.size() < 2 || qstrnicmp(item.constData(), "q=", 2) != 0)
            continue;
        bool ok = false;
        q = item.mid(2).trimmed().toDouble(&ok);
        if (!ok || q < 0 || q > 1)
            return -1;
    }
    return q;
}

} // namespace

Coding choose(const QByteArray &acceptEncoding)
{
    // -1 means not named, which must stay distinct from 0, a coding the peer refuses.
    double br = -1;
    double gzip = -1;
    double any = -1;
    for (const QByteArray &member : acceptEncoding.split(',')) {
        const qsizetype semicolon = member.indexOf(';');
        const QByteArray coding =
            (semicolon < 0 ? member : member.left(semicolon)).trimmed().toLower();
        const double q = quality(semicolon < 0 ? QByteArray() : member.mid(semicolon + 1));
        // A member with a malformed q counts as not named, so "*" can still apply to it.
        if (q < 0)
            continue;
        if (coding == "br")
            br = q;
        else if (coding == "gzip" || coding == "x-gzip")
            gzip = q;
        else if (coding == "*")
            any = q;
    }
    // "*" fills in only codings that were not named: "gzip;q=0, *;q=0.5" gives br 0.5 and leaves
    // gzip at 0, so Brotli is chosen.
    if (br < 0)
        br = any;
    if (gzip < 0)
        gzip = any;
    // "gzip, br;q=0.8" fails here, as 0.8 < 1, and gives Gzip; equal values give Brotli.
    if (br > 0 && br >= gzip)
        return Coding::Brotli;
    if (gzip > 0)
        return Coding::Gzip;
    return Coding::Identity;
}

const char *name(Coding coding)
{
    switch (coding) {
    case Coding::Brotli:
        return "br";
    case Coding::Gzip:
        return "gzip";
    case Coding::Identity:
        break;
    }
    return nullptr;
}

bool compressible(const std::string &contentType)
{
    // Parameters such as "; charset=utf-8" are cut off; without a semicolon find() gives npos and
    // the whole string is kept.
    const std::string type = contentType.substr(0, contentType.find(';'));
    // An event stream is sent piece by piece, so there is no finished body to compress.
    if (type.rfind("text/", 0) == 0)
        return type != "text/event-stream";
    return type == "image/svg+xml" || type == "application/javascript"
        || type == "application/json" || type == "application/xml"
        || type == "application/xhtml+xml";
}

bool compress(Coding coding, std::string_view body, std::string *out)
{
    if (coding == Coding::Brotli) {
        // size goes in as the room available and comes back as the bytes written, hence the second
        // resize. A bound of 0 means that it does not fit in size_t.
        size_t size = BrotliEncoderMaxCompressedSize(body.size());
        if (size == 0)
            return false;
        out->resize(size);
        if (!BrotliEncoderCompress(kBrotliQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                                   body.size(), reinterpret_cast<const uint8_t *>(body.data()),
                                   &size, reinterpret_cast<uint8_t *>(out->data())))
            return false;
        out->resize(size);
        return true;
    }
    if (coding == Coding::Gzip) {
        z_stream stream{};
        // Window bits 15 is the largest window; adding 16 makes zlib write a gzip header and
        // trailer instead of the zlib ones.
        if (deflateInit2(&stream, kGzipLevel, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        // deflateBound needs the initialised stream. With that much room a single deflate() with
        // Z_FINISH can complete.
        out->resize(deflateBound(&stream, uLong(body.size())));
        // zlib's next_in is not const by default, but deflate() only reads from it.
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.data()));
        stream.avail_in = uInt(body.size());
        stream.next_out = reinterpret_cast<Bytef *>(out->data());
        stream.avail_out = uInt(out->size());
        const int result = deflate(&stream, Z_FINISH);
        out->resize(stream.total_out);
        // Runs whether or not deflate() succeeded, so the stream's memory is released; the result
        // is judged afterwards.
        deflateEnd(&stream);
        return result == Z_STREAM_END;
    }
    return false;
}

} // namespace Compression
