#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <cstddef>

// The head of one HTTP/1.x request, read strictly from the bytes a peer sent.
struct HttpRequest
{
    QByteArray method;
    QByteArray target;
    bool http10 = false;                            // "HTTP/1.0", else "HTTP/1.1"
    QList<QPair<QByteArray, QByteArray>> headers;   // names as sent, values trimmed

    // The value of the first header of that name (compared without case);
    // empty when there is none.
    QByteArray header(const char *name) const;
    bool hasHeader(const char *name) const;
    // True when a comma-separated header holds token (compared without case).
    bool hasToken(const char *name, const char *token) const;

    enum class Parse {
        Incomplete, // no blank line yet: wait for more bytes
        Complete,   // *used bytes at the start are the head, blank line included
        Bad,        // 400: not a request line, a header that is no "name: value"...
        UriTooLong, // 414: the request line is longer than kMaxRequestLine
        TooLarge,   // 431: the head is longer than kMaxHead or has too many headers
    };

    static constexpr size_t kMaxRequestLine = 8 * 1024;
    static constexpr size_t kMaxHead = 32 * 1024;
    static constexpr int kMaxHeaders = 100;

    // Reads the head at the start of data. Empty lines before the request line
    // are skipped; lines end with CRLF or a bare LF. A header folded over two
    // lines, a blank or control byte in a name, two different Content-Length
    // values, or Content-Length together with Transfer-Encoding is Bad.
    static Parse parse(const char *data, size_t size, HttpRequest *request, size_t *used);
};
