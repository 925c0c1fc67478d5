// A chart page body: made into the chart text, then scanned both ways (single
// and paired links).
#include "browse/chartparser.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray text = ChartParser::pageText(body);
    ChartParser::parse(text, false);
    ChartParser::parse(text, true);
    ChartParser::parse(body, true);
    return 0;
}
