#pragma once

#include "cells/layoutmove.h"

class WorkbookSheet;

// A sheet's layout made to follow a change of its rows or columns, and put back by undo: what
// stands on cells moves (LayoutMove), the formulas of its validations follow the references of
// the workbook, and the grid shows the merged ranges and note marks where they now are.
class LayoutFollower
{
public:
    // `rows`: the change counts rows; otherwise columns.
    static void follow(WorkbookSheet *sheet, const RowChange &change, bool rows);
    static void restore(WorkbookSheet *sheet, const LayoutMove::Kept &kept);
};
