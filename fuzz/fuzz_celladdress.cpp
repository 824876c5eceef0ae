#include "cells/celladdress.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Any text read as a cell name either fails or gives a position that names a cell which reads
// back to the same position.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const auto position = CellAddress::parse(text);
    if (!position)
        return 0;
    const auto [col, row] = *position;
    if (col < 0 || row < -1)
        std::abort();
    if (row >= 0) {
        const auto again = CellAddress::parse(CellAddress::name(row, col));
        if (!again || *again != *position)
            std::abort();
    }
    return 0;
}
