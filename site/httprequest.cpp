/*
 * Turns the bytes a peer has sent so far into a request head, and looks up headers in the result.
 * parse() keeps no state between calls: it first searches for the blank line that ends the head,
 * and only then splits and checks the lines. On Incomplete the caller adds bytes and calls again
 * with the whole buffer. The request and *used are meant for use after Complete only, since a Bad
 * head may leave the request partly filled.
 */
#include "httprequest.h"

#include <cstring>

namespace {

bool isTokenChar(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return true;
    // Setting bit 0x20 folds capitals onto small letters: "A" (0x41) becomes 0x61. Bytes from 0x80
    // keep their high bit and stay above "z".
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
        return true;
    // strchr() also finds the terminating NUL of its string, so without the test of c a NUL byte
    // would count as a token character.
    return c && std::strchr("!#$%&'*+-.^_`|~", c);
}

bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// Bytes allowed in a header value: visible ASCII, blanks, tabs and any byte
// from 0x80 (obsolete text); never CR, LF, NUL or another control byte.
bool isValueText(const QByteArray &text)
{
    for (char ch : text) {
        // Where char is signed, bytes from 0x80 would be negative and fail the test against 0x20.
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            return false;
    }
    return true;
}

} // namespace

QByteArray HttpRequest::header(const char *name) const
{
    // A header sent with an empty value gives the same result as a missing one; hasHeader() tells
    // them apart.
    for (const auto &h : headers) {
        if (qstricmp(h.first.constData(), name) == 0)
            return h.second;
    }
    return {};
}

bool HttpRequest::hasHeader(const char *name) const
{
    for (const auto &h : headers) {
        if (qstricmp(h.first.constData(), name) == 0)
            return true;
    }
    return false;
}

bool HttpRequest::hasToken(const char *name, const char *token) const
{
    // Goes through every header of that name, not just the first as header() does, so a "close" in
    // a second Connection line is found.
    for (const auto &h : headers) {
        if (qstricmp(h.first.constData(), name) != 0)
            continue;
        for (const QByteArray &part : h.second.split(',')) {
            if (qstricmp(part.trimmed().constData(), token) == 0)
                return true;
        }
    }
    return false;
}

HttpRequest::Parse HttpRequest::parse(const char *data, size_t size, HttpRequest *request,
                                      size_t *used)
{
    size_t at = 0;
    while (at < size && (data[at] == '\r' || data[at] == '\n'))
        ++at;
    if (at > 64)
        return Parse::Bad; // a peer that sends nothing but empty lines
    const char *lineEnd =
        static_cast<const char *>(std::memchr(data + at, '\n', size - at));
    // An unfinished line over the limit is refused at once instead of being buffered further.
    if (!lineEnd)
        return size - at > kMaxRequestLine ? Parse::UriTooLong : Parse::Incomplete;
    // The length counts a closing CR but not the LF, so with CRLF a request line may have 8191
    // characters.
    if (size_t(lineEnd - data) - at > kMaxRequestLine)
        return Parse::UriTooLong;

    // Find the blank line that ends the head before reading it.
    size_t end = 0; // index just past the blank line
    // Looks after each LF for another LF or a CRLF. In "GET / HTTP/1.1" followed by two CRLFs the
    // first LF is at 15, next is 16, and end becomes 18.
    for (const char *p = lineEnd; p;) {
        const size_t next = size_t(p - data) + 1;
        if (next < size && data[next] == '\n') {
            end = next + 1;
            break;
        }
        if (next + 1 < size && data[next] == '\r' && data[next + 1] == '\n') {
            end = next + 2;
            break;
        }
        if (next > kMaxHead)
            return Parse::TooLarge;
        p = static_cast<const char *>(std::memchr(data + next, '\n', size - next));
    }
    if (!end)
        return size > kMaxHead ? Parse::TooLarge : Parse::Incomplete;
    if (end > kMaxHead)
        return Parse::TooLarge;

    *request = HttpRequest();
    // The buffer is wrapped without a copy, but split() copies each line, so the request stays
    // valid when the caller erases the buffer.
    const QList<QByteArray> lines = QByteArray::fromRawData(data + at, qsizetype(end - at))
                                        .split('\n');
    // The split gives the lines, then the blank line and an empty rest.
    if (int(lines.size()) - 3 > kMaxHeaders)
        return Parse::TooLarge;
    QByteArray first = lines.at(0);
    if (first.endsWith('\r'))
        first.chop(1);
    // Two blanks in a row give an empty extra part, and so more than three.
    const QList<QByteArray> parts = first.split(' ');
    if (parts.size() != 3 || !isToken(parts.at(0)) || parts.at(1).isEmpty()
        || !isValueText(parts.at(1)))
        return Parse::Bad;
    if (parts.at(2) == "HTTP/1.0")
        request->http10 = true;
    else if (parts.at(2) != "HTTP/1.1")
        return Parse::Bad;
    request->method = parts.at(0);
    request->target = parts.at(1);

    QByteArray length;
    for (qsizetype i = 1; i + 2 < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        // Refuses a line without a colon or with nothing before it.
        if (colon <= 0)
            return Parse::Bad;
        // The name is not trimmed, so "Host : x" and folded lines that begin with a blank fail
        // isToken().
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (!isToken(name) || !isValueText(value))
            return Parse::Bad;
        if (qstricmp(name.constData(), "Content-Length") == 0) {
            // Compared as text: 5 and 05 count as different.
            if (!length.isEmpty() && length != value)
                return Parse::Bad;
            length = value;
        }
        request->headers.append(qMakePair(name, value));
    }
    if (!length.isEmpty()) {
        // Eighteen digits always fit a signed 64-bit number, so the caller's conversion cannot
        // overflow.
        if (request->hasHeader("Transfer-Encoding") || length.size() > 18)
            return Parse::Bad;
        // Digits only, which keeps out signs such as "+5" that a number conversion would accept.
        for (char c : length) {
            if (c < '0' || c > '9')
                return Parse::Bad;
        }
    }
    *used = end;
    // The count starts at data, so skipped empty lines are included and any body bytes are left
    // for the caller.
    return Parse::Complete;
}
