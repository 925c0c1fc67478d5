// A loaded page: the first line is the Content-Type header the server sent,
// the rest is the page's bytes.
#include "hosted/bodymarkup.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype end = input.indexOf('\n');
    const QByteArray contentType = end < 0 ? QByteArray() : input.left(end);
    const QByteArray page = end < 0 ? input : input.mid(end + 1);
    BodyMarkup::charsetParameter(contentType);
    BodyMarkup::pageCharset(page, contentType);
    BodyMarkup::fromPage(page, contentType);
    return 0;
}
