// The song search result page: any bytes, with each of the music types the
// request page offers.
#include "core/textgrid.h"
#include "search/resultparser.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QByteArray types[] = {"mp3", "wma", "rm", ""};
    if (size == 0)
        return 0;
    const QByteArray &type = types[data[0] % std::size(types)];
    const QByteArray page(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const QList<ResultParser::Candidate> found = ResultParser::parse(page, type);
    TextGridModel list(0, 2);
    ResultParser::apply(found, list);
    return 0;
}
