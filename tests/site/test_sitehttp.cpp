// The site's HTTP pieces on their own: reading request heads, choosing a
// content coding; and the real site's compressed pages decoded.

#include "siterun.h"

#include "compression.h"
#include "httprequest.h"
#include "infopages.h"
#include "mediaconditions.h"
#include "library.h"

#include <QDir>
#include <QLockFile>
#include <QTcpSocket>

#include <brotli/decode.h>
#include <zlib.h>

#include <gtest/gtest.h>

namespace {

// Decodes in one call into a 16 MiB buffer. A failure comes back as a marker string, not an error
// code, so a caller comparing the result with the expected body fails and prints the marker.
std::string unbrotli(const std::string &in)
{
    std::string out(16 << 20, '\0');
    // The decoder reads this as the room it has and overwrites it with the number of bytes it
    // wrote, so it must start at the full buffer size.
    size_t size = out.size();
    if (BrotliDecoderDecompress(in.size(), reinterpret_cast<const uint8_t *>(in.data()), &size,
                                reinterpret_cast<uint8_t *>(out.data()))
        != BROTLI_DECODER_RESULT_SUCCESS)
        return "<not brotli>";
    out.resize(size);
    return out;
}

// Decodes one whole gzip stream into at most 16 MiB. Like unbrotli it reports failure as a marker
// string that no expected body equals.
std::string ungzip(const std::string &in)
{
    // The zeroed allocator fields make zlib use its own malloc and free, and they must be set
    // before inflateInit2 reads them.
    z_stream stream{};
    // 15 is the largest window and the added 16 makes zlib accept the gzip wrapper only, so a bare
    // zlib or raw deflate stream is refused even when its data is sound.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return "<no zlib>";
    std::string out(16 << 20, '\0');
    // next_in is a pointer to non-const unless zlib is built otherwise; inflate only reads through
    // it.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    stream.avail_in = uInt(in.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    // Z_STREAM_END comes only after the gzip trailer's checksum and length have matched. Input cut
    // short, or output larger than the buffer, gives another code and so the marker.
    const int result = inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : "<not gzip>";
}

} // namespace

TEST(SiteHttp, AcceptEncodingChoosesTheCodingAsHttpSays)
{
    using C = Compression::Coding;
    // Each row is a header and the coding it must give. Names match whole and in any case, the
    // highest q wins, and Brotli wins a tie, as with both at 0.5. A q of 0 forbids a coding, and
    // "*" speaks only for codings not named: in "gzip, *;q=0" gzip stays allowed while br is ruled
    // out.
    const struct { const char *header; C coding; } cases[] = {
        {"", C::Identity},
        {"br", C::Brotli},
        {"gzip", C::Gzip},
        {"gzip, deflate", C::Gzip},
        {"gzip, deflate, br", C::Brotli},
        {"BR", C::Brotli},
        {"x-gzip", C::Gzip},
        {"br;q=0, gzip", C::Gzip},
        {"br; q=0.0, gzip;q=0", C::Identity},
        {"gzip;q=1, br;q=0.5", C::Gzip},
        {"gzip;q=0.5, br;q=0.5", C::Brotli},
        {"*", C::Brotli},
        {"*;q=0", C::Identity},
        {"gzip, *;q=0", C::Gzip},
        {"deflate, identity", C::Identity},
        {"br;q=abc, gzip", C::Gzip}, // a malformed member counts for nothing
        {"brotli, gzipped", C::Identity},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Compression::choose(c.header), c.coding) << c.header;
}

TEST(SiteHttp, CompressedPagesDecodeToTheSameBytes)
{
    // Six copies of an empty library's home page give a longer, repetitive input; the loop below
    // also takes its first 3000 bytes and a single byte.
    std::string page;
    for (int i = 0; i < 6; ++i)
        page += InfoPages::home(Library()).body.toStdString();
    for (const std::string &body : {page.substr(0, 3000), page, std::string("x")}) {
        // The same string receives the Brotli and then the gzip result, so compress must replace
        // what is in it. If it appended, ungzip would meet Brotli bytes first and fail.
        std::string packed;
        ASSERT_TRUE(Compression::compress(Compression::Coding::Brotli, body, &packed));
        EXPECT_EQ(unbrotli(packed), body);
        ASSERT_TRUE(Compression::compress(Compression::Coding::Gzip, body, &packed));
        EXPECT_EQ(ungzip(packed), body);
    }
    // Parameters such as the charset do not affect the answer, and starting with text/ is not
    // enough: an event stream is refused.
    EXPECT_TRUE(Compression::compressible("text/html; charset=GBK"));
    EXPECT_TRUE(Compression::compressible("text/plain"));
    EXPECT_FALSE(Compression::compressible("audio/mpeg"));
    EXPECT_FALSE(Compression::compressible("text/event-stream"));
}

TEST(SiteHttp, RequestHeadsAreReadStrictly)
{
    using P = HttpRequest::Parse;
    // The loop runs to kMaxHeaders inclusive, so this head has exactly one field more than the
    // limit.
    const QByteArray manyHeaders = [] {
        QByteArray h = "GET / HTTP/1.1\r\n";
        for (int i = 0; i <= HttpRequest::kMaxHeaders; ++i)
            h += "X-" + QByteArray::number(i) + ": v\r\n";
        return h + "\r\n";
    }();
    // Incomplete means that more bytes could still make a good head; Bad means that none could.
    // The over-long rows come with and without their line ends, because the limits must hold
    // before the end has arrived. Repeated Content-Length fields pass only when they agree, and
    // Content-Length beside Transfer-Encoding is refused. The literal "a\x01" "b" is split because
    // a hex escape would otherwise swallow the b as another digit.
    const struct { QByteArray head; P result; } cases[] = {
        {"GET /a?b=c HTTP/1.1\r\nHost: x\r\n\r\n", P::Complete},
        {"GET / HTTP/1.0\n\n", P::Complete},            // bare LF
        {"\r\n\r\nGET / HTTP/1.1\r\n\r\n", P::Complete}, // empty lines first
        {"HEAD / HTTP/1.1\r\nA:\r\n\r\n", P::Complete},  // an empty value
        {"GET / HTTP/1.1\r\nHost: x\r\n", P::Incomplete},
        {"GET / HTT", P::Incomplete},
        {"GET /\r\n\r\n", P::Bad},
        {"GET / HTTP/2.0\r\n\r\n", P::Bad},
        {"GET  / HTTP/1.1\r\n\r\n", P::Bad},
        {"G(T / HTTP/1.1\r\n\r\n", P::Bad},
        {"GET / HTTP/1.1\r\nHost: x\r\n folded\r\n\r\n", P::Bad},
        {"GET / HTTP/1.1\r\nHost : x\r\n\r\n", P::Bad},
        {"GET / HTTP/1.1\r\nNoColon\r\n\r\n", P::Bad},
        {"GET / HTTP/1.1\r\nX: a\x01" "b\r\n\r\n", P::Bad},
        {"GET / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", P::Bad},
        {"GET / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\n", P::Complete},
        {"GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", P::Bad},
        {"GET / HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", P::Bad},
        {"GET /" + QByteArray(HttpRequest::kMaxRequestLine, 'a'), P::UriTooLong},
        {"GET /" + QByteArray(HttpRequest::kMaxRequestLine, 'a') + " HTTP/1.1\r\n\r\n",
         P::UriTooLong},
        {"GET / HTTP/1.1\r\nX: " + QByteArray(HttpRequest::kMaxHead, 'a'), P::TooLarge},
        {"GET / HTTP/1.1\r\nX: " + QByteArray(HttpRequest::kMaxHead, 'a') + "\r\n\r\n",
         P::TooLarge},
        {manyHeaders, P::TooLarge},
    };
    for (const auto &c : cases) {
        // A new request for each row keeps fields of an earlier head from reaching a later one.
        HttpRequest request;
        size_t used = 0;
        // The failure message shows only the first 60 bytes, as some rows are as long as the
        // parser's limits.
        EXPECT_EQ(HttpRequest::parse(c.head.constData(), size_t(c.head.size()), &request, &used),
                  c.result)
            << c.head.left(60).constData();
    }

    // A head followed by the next one: only the first is used.
    const QByteArray two = "GET /one HTTP/1.1\r\nHost: a\r\nConnection: Keep-Alive, Close\r\n\r\n"
                           "GET /two HTTP/1.1\r\n\r\n";
    HttpRequest request;
    size_t used = 0;
    ASSERT_EQ(HttpRequest::parse(two.constData(), size_t(two.size()), &request, &used),
              P::Complete);
    // used counts the blank line that ends the head too, so what remains starts exactly at the
    // next request. This is what lets a caller read several requests out of one buffer.
    EXPECT_EQ(two.mid(qsizetype(used)), "GET /two HTTP/1.1\r\n\r\n");
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/one");
    EXPECT_FALSE(request.http10);
    // The field was sent as "Host" and "Connection", and the token as "Close" in second place, so
    // these lookups must ignore case and search the whole comma-separated list.
    EXPECT_EQ(request.header("host"), "a");
    EXPECT_TRUE(request.hasToken("connection", "close"));
    EXPECT_FALSE(request.hasToken("connection", "upgrade"));
}

namespace {

// The demo songs, made once for every test binary that asks (a lock keeps two
// from making them at once); empty when they could not be made.
QString demoLibrary()
{
    // cleanPath folds the ".." away, so the library lies beside the program directory rather than
    // in it.
    const QString demo =
        QDir::cleanPath(QStringLiteral(TUNVALE_PROGRAM_DIR "/../site-test-library"));
    QLockFile lock(demo + QStringLiteral(".lock"));
    // With 0 a lock is never taken over merely for being old; otherwise a slow run of the script
    // in another process could lose its lock halfway.
    lock.setStaleLockTime(0);
    // Waits up to two minutes for another process to finish. The null string returned on a timeout
    // is what the callers' isEmpty checks catch.
    if (!lock.tryLock(120000))
        return {};
    // The script runs on each call, even if the directory is already there, and execute blocks
    // until it ends. The lock is held meanwhile and released when the function returns. A script
    // that cannot start or crashes gives a negative number, so only 0 counts as made.
    const int made = QProcess::execute(
        QStringLiteral("bash"),
        {QStringLiteral(TUNVALE_SOURCE_DIR "/scripts/make-demo-library.sh"), demo});
    return made == 0 ? demo : QString();
}

} // namespace

// The real site sends its pages in the coding asked for; decoded, they are
// the bytes of the page sent as it is.
TEST(SiteHttp, TheSiteSendsPagesInTheCodingAskedFor)
{
    const QString demo = demoLibrary();
    ASSERT_FALSE(demo.isEmpty());
    SiteRun site;
    ASSERT_TRUE(site.start(demo));
    // Sends one request on its own connection and returns head and body undivided. With
    // "Connection: close" the server's closing marks the end of the reply. An empty encoding
    // leaves the Accept-Encoding line out altogether instead of sending it empty.
    auto get = [&site](const QByteArray &target, const QByteArray &encoding) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(site.port()));
        socket.waitForConnected(5000);
        const QByteArray accept =
            encoding.isEmpty() ? QByteArray() : "Accept-Encoding: " + encoding + "\r\n";
        socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                     + accept + "\r\n");
        QByteArray reply;
        // Ends when the server closes the connection or stays silent for five seconds.
        while (socket.waitForReadyRead(5000))
            reply += socket.readAll();
        return reply;
    };
    // The missing page is included so that error replies go through the same coding choice as
    // ordinary ones.
    for (const QByteArray target : {"/", "/m?word=o", "/no/such/page"}) {
        const QByteArray plain = get(target, {});
        const qsizetype end = plain.indexOf("\r\n\r\n");
        ASSERT_GT(end, 0) << target.constData();
        const std::string body = plain.mid(end + 4).toStdString();
        EXPECT_FALSE(plain.left(end).contains("Content-Encoding")) << target.constData();
        const struct { QByteArray accept; QByteArray coding; } codings[] = {
            {"br", "br"}, {"gzip, deflate", "gzip"}, {"br;q=0, gzip", "gzip"}, {"identity", ""},
        };
        for (const auto &c : codings) {
            const QByteArray reply = get(target, c.accept);
            const qsizetype headEnd = reply.indexOf("\r\n\r\n");
            const QByteArray head = reply.left(headEnd);
            const std::string packed = reply.mid(headEnd + 4).toStdString();
            // The status line must not depend on the coding, so the missing page keeps its status
            // when compressed.
            EXPECT_EQ(plain.left(plain.indexOf("\r\n")), reply.left(reply.indexOf("\r\n")));
            // For identity the bytes after the head are compared as they came; the header check
            // and decoding below do not apply.
            if (c.coding.isEmpty()) {
                EXPECT_EQ(packed, body) << target.constData();
                continue;
            }
            // head was cut before the blank line, so the closing "\r\n" in this pattern requires
            // another header line after Content-Encoding.
            EXPECT_TRUE(head.contains("\r\nContent-Encoding: " + c.coding + "\r\n"))
                << target.constData() << ' ' << c.accept.constData();
            EXPECT_EQ(c.coding == "br" ? unbrotli(packed) : ungzip(packed), body)
                << target.constData() << ' ' << c.accept.constData();
        }
    }
}

// Last-Modified is an IMF-fixdate, and reads back as the same second.
TEST(SiteHttp, HttpDatesAreImfFixdates)
{
    // The rows cover the epoch itself, a leap day in a century year (2000) and the last second of
    // a year; each is checked in both directions.
    const struct { qint64 seconds; const char *text; } cases[] = {
        {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
        {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
        {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
        {1798761599, "Thu, 31 Dec 2026 23:59:59 GMT"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MediaValidators::httpDate(c.seconds), c.text);
        EXPECT_EQ(MediaValidators::parseHttpDate(c.text), c.seconds);
    }
    // Unreadable dates give -1, since 0 is a valid time. Among the refused are a weekday that does
    // not fit its date (6 November 1994 was a Sunday), a zone other than GMT, 31 November, hour 24
    // and the older form with a two-digit year.
    for (const char *bad : {"", "yesterday", "Mon, 06 Nov 1994 08:49:37 GMT",
                            "Sun, 06 Nov 1994 08:49:37 UTC", "Sun, 31 Nov 1994 08:49:37 GMT",
                            "Sun, 06 Nov 1994 24:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT"})
        EXPECT_EQ(MediaValidators::parseHttpDate(bad), -1) << bad;
}

// One connection carries 1000 requests: each reply but the last says so in
// Keep-Alive, the last says "Connection: close", and nothing after it is read.
TEST(SiteHttp, AConnectionCarriesAThousandRequests)
{
    const QString demo = demoLibrary();
    ASSERT_FALSE(demo.isEmpty());
    SiteRun site;
    ASSERT_TRUE(site.start(demo));
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(site.port()));
    ASSERT_TRUE(socket.waitForConnected(5000));
    QByteArray requests;
    // All 1001 requests are written at once, without waiting for replies. That is one more than
    // the connection may carry, and the last must stay unanswered.
    for (int i = 0; i < 1001; ++i)
        requests += "GET /no/such/page?" + QByteArray::number(i) + " HTTP/1.1\r\nHost: a\r\n\r\n";
    socket.write(requests);
    QByteArray replies;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        replies += socket.readAll();
    // The loop stops as soon as the socket is no longer connected, which can happen with received
    // bytes still in its buffer; this fetches them.
    replies += socket.readAll();
    // The replies one after the other: each head, then Content-Length bytes.
    QList<QByteArray> heads;
    // Walks from head to head. A missing blank line makes end -1, which the first assertion
    // catches.
    for (qsizetype at = 0; at < replies.size();) {
        const qsizetype end = replies.indexOf("\r\n\r\n", at);
        ASSERT_GT(end, at);
        heads << replies.mid(at, end - at);
        static const QRegularExpression length("\r\nContent-Length: (\\d+)");
        const QRegularExpressionMatch m = length.match(QString::fromLatin1(heads.last()));
        ASSERT_TRUE(m.hasMatch());
        // Skips the 4 bytes of the blank line and the stated body. A wrong Content-Length would
        // land the walk off the next head and upset the checks that follow.
        at = end + 4 + m.captured(1).toLongLong();
    }
    ASSERT_EQ(heads.size(), 1000);
    EXPECT_TRUE(heads.first().contains("\r\nKeep-Alive: timeout=5, max=1000"));
    // Index 998 is the 999th reply, the last that still offers reuse. The max it states equals the
    // first one's: it gives the limit and does not count down.
    EXPECT_TRUE(heads.at(998).contains("\r\nKeep-Alive: timeout=5, max=1000"));
    EXPECT_TRUE(heads.last().contains("\r\nConnection: close"));
    EXPECT_FALSE(heads.last().contains("Keep-Alive"));
}
