#pragma once

#include "cells/sheetlayout.h"

class SheetWidget;

// A sheet's layout between the file's units and the grid: column widths and row heights become
// the headers' section sizes in pixels, merged ranges become spans; back, a size that nobody
// changed keeps the file's own number, so that a save writes it exactly as it was read.
class SheetLayoutView
{
public:
    static void apply(SheetWidget *sheet, const SheetLayout &layout);
    static SheetLayout collect(const SheetWidget *sheet);

    // The sizes of a sheet whose file names none, in pixels.
    static int standard_column_pixels();
    static int standard_row_pixels();
};
