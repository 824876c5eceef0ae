#pragma once

#include <QString>

// The formula of one cell of a shared formula: the master cell's text with every relative
// reference moved by the cell's distance from the master, absolute ($) parts kept.
class SharedFormula
{
public:
    // A reference moved off the grid becomes #REF!, as it would in the program that wrote it.
    static QString shift(const QString &formula, int row_offset, int column_offset);
};
