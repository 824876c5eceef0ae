/*
 * Reads cells for one formula: a negative sheet index means the formula's own table widget, and
 * any other index goes through the sheet directory. A number comes from the item's text by
 * NumberText, and a cell that reads 0 is parsed again as a FormulaValue so that an error it holds
 * reaches note_error. Row and column counts are those of the own sheet alone; sheet names, defined
 * names and tables pass to the directory.
 */
#include "formula/workbookcellsource.h"

#include "formula/numbertext.h"
#include "formula/sheetdirectory.h"

#include <QTableWidget>

namespace {
// The text a failed formula cell shows; it reads as 0, like an empty text.
const QString error_text = QStringLiteral("#ERROR!");
}

WorkbookCellSource::WorkbookCellSource(const SheetDirectory &sheets, QTableWidget *own)
    : _sheets(sheets)
    , _own(own)
{}

double WorkbookCellSource::value(int sheet, int row, int col)
{
    // value(-1, 2, 3) reads row 2, column 3 of `own`; value(1, 2, 3) reads the sheet at tab index
    // 1.
    const QTableWidget *target = sheet < 0 ? _own : _sheets.sheet(sheet);
    const double number = read(target, row, col);
    // Only a cell that reads 0 can hold an error.
    if (number == 0.0) {
        // The second, fuller reading of the text is paid only for cells that read 0.
        const FormulaValue held = cell(sheet, row, col);
        if (held.is_error())
            note_error(held.error_code());
    }
    return number;
}

int WorkbookCellSource::row_count() const
{
    // Without an own sheet there are no rows or columns.
    return _own ? _own->rowCount() : 0;
}

int WorkbookCellSource::column_count() const
{
    return _own ? _own->columnCount() : 0;
}

const QTableWidget *WorkbookCellSource::_sheet(int sheet) const
{
    return sheet < 0 ? _own : _sheets.sheet(sheet);
}

FormulaValue WorkbookCellSource::cell(int sheet, int row, int col)
{
    const QTableWidget *target = _sheet(sheet);
    if (!target || row < 0 || col < 0 || row >= target->rowCount() || col >= target->columnCount())
        return {};
    const QTableWidgetItem *item = target->item(row, col);
    if (!item)
        return {};
    return FormulaValue::from_cell_text(item->text());
}

int WorkbookCellSource::sheet_rows(int sheet) const
{
    const QTableWidget *target = _sheet(sheet);
    return target ? target->rowCount() : 0;
}

int WorkbookCellSource::sheet_columns(int sheet) const
{
    const QTableWidget *target = _sheet(sheet);
    return target ? target->columnCount() : 0;
}

int WorkbookCellSource::find_sheet(QStringView name) const
{
    return _sheets.find(name);
}

int WorkbookCellSource::own_sheet() const
{
    return _sheets.index_of(_own);
}

const FormulaTree *WorkbookCellSource::defined_name(QStringView name, QStringView qualifier) const
{
    return _sheets.defined_name(name, qualifier, own_sheet());
}

const WorkbookTables *WorkbookCellSource::tables() const
{
    return _sheets.tables();
}

double WorkbookCellSource::read(const QTableWidget *sheet, int row, int col)
{
    // Negative or too large coordinates read 0 rather than reaching item().
    if (!sheet || row < 0 || col < 0 || row >= sheet->rowCount() || col >= sheet->columnCount())
        return 0.0;
    return text_value(sheet->item(row, col));
}

double WorkbookCellSource::text_value(const QTableWidgetItem *item)
{
    if (!item)
        return 0.0;
    const QString text = item->text();
    if (text.isEmpty() || text == error_text)
        return 0.0;
    // A text NumberText cannot read, such as a word, reads 0.
    return NumberText::read(text).value_or(0.0);
}
