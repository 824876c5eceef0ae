#pragma once

#include <QString>

#include <utility>

namespace test_support {

// (row, column) of a cell name such as B3: the one way tests name cells. A text that names no
// cell is a fault of the test itself and ends it at once.
std::pair<int, int> at(const QString &name);

} // namespace test_support
