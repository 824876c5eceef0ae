#pragma once

#include <QString>

class SheetWidget;

// AutoSum (Σ, Alt+=): the current cell takes =SUM(…) over the unbroken run of numbers right
// above it, or else right left of it, as one command named "Автосумма". With no numbers next to
// it, the cell's editor opens on =SUM() with the caret inside, for the user to point at a range.
class AutoSum
{
public:
    static void apply(SheetWidget *sheet);

    // The range that AutoSum sums for the cell, as B2:B5; empty when no number touches it.
    static QString range_for(const SheetWidget *sheet, int row, int col);
};
