#pragma once

#include <QByteArray>

namespace test_support {

// A valid one-sheet workbook built in memory around a given sheet part, so that the sheet's XML
// can be read through the whole reader without any other file. Shared strings 0..3 and cell
// formats 0..3 (general, a date, a date and time, a time) are there for the sheet to use.
QByteArray workbook_with_sheet(const QByteArray &sheet);
// The same with `strings` as the shared string part.
QByteArray workbook_with_sheet(const QByteArray &sheet, const QByteArray &strings);

} // namespace test_support
