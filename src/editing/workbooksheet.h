#pragma once

#include "cells/sheetlayout.h"

#include <QTableWidget>

class Workbook;

// A sheet as the commands see it: a grid of cells that knows the workbook it belongs to.
class WorkbookSheet : public QTableWidget
{
    Q_OBJECT

public:
    using QTableWidget::QTableWidget;

    // Null for a sheet that belongs to no workbook.
    virtual Workbook *workbook() const = 0;

    // The merged ranges that the grid shows as spans, and what the sheet keeps of its file beside
    // its cells (the file's column widths and row heights, notes, links, rules). The header's
    // sections hold the sizes shown.
    SheetLayout layout;
};
