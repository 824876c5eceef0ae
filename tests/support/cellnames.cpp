/*
 * Turns a cell name into the (row, column) pair that the tests index sheets with, and stops the
 * whole run on a name that does not parse.
 */
#include "support/cellnames.h"

#include "cells/celladdress.h"

#include <QtGlobal>

namespace test_support {

std::pair<int, int> at(const QString &name)
{
    const auto position = CellAddress::parse(name);
    if (!position)
        qFatal("A test names no cell: %s", qPrintable(name));
    // The parsed pair comes back swapped so that the row is first, as in sheet->item(row, col).
    return {position->second, position->first};
}

} // namespace test_support
