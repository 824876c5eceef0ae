#pragma once

#include <QString>

// The numbers the workbook formats give border line styles (1 thin … 13 slantDashDot), which
// legacy binary records and the writing library both use, beside the names cell styles hold.
class BorderStyleNumbers
{
public:
    // The style of a number; empty for none or a number out of range.
    static QString style(int number);
    // The number of a style; 0 for none or a name the formats do not know.
    static int number(const QString &style);
};
