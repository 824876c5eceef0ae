#pragma once

#include "formula/cellsource.h"

class QTableWidgetItem;
class SheetDirectory;
class QTableWidget;

// The cells of the workbook's sheets as one formula on `own` reads them: every cell as its text,
// a formula cell as the value it shows.
class WorkbookCellSource : public CellSource
{
public:
    WorkbookCellSource(const SheetDirectory &sheets, QTableWidget *own);

    double value(int sheet, int row, int col) override;
    int row_count() const override;
    int column_count() const override;
    FormulaValue cell(int sheet, int row, int col) override;
    int sheet_rows(int sheet) const override;
    int sheet_columns(int sheet) const override;
    int find_sheet(QStringView name) const override;
    int own_sheet() const override;
    const FormulaTree *defined_name(QStringView name, QStringView qualifier) const override;
    const WorkbookTables *tables() const override;

    // The value of one cell: 0 outside the sheet, for no item, an empty text, "#ERROR!" or text
    // that is no number.
    static double read(const QTableWidget *sheet, int row, int col);
    // The number an item's text reads as, by the rules above.
    static double text_value(const QTableWidgetItem *item);

private:
    const QTableWidget *_sheet(int sheet) const;

    const SheetDirectory &_sheets;
    QTableWidget *_own;
};
