#pragma once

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
};
