// A grid file (playlist, kept lists) read from a buffer; a refused file
// throws GridFileError, which is the reader's answer and not a fault.
#include "playlist/gridfile.h"
#include <QBuffer>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TextGridModel grid(1, 3);
    try {
        GridFile::read(grid, &buffer);
    } catch (const GridFileError &) {
    }
    // What was read must write back. A size line alone may ask for the
    // documented limit of cells; writing those all out again on every run
    // would only slow the search down, so small grids are written back.
    if (qint64(grid.rows()) * grid.columns() > 10'000)
        return 0;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    GridFile::write(grid, &out);
    return 0;
}
