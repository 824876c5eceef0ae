#include "formula/workbookcellsource.h"

#include "cells/styledformulawidgetitem.h"
#include "formula/numbertext.h"
#include "formula/recalculator.h"
#include "formula/sheetdirectory.h"

#include <QTableWidget>

namespace {
const QString error_text = QStringLiteral("#ERROR!");
}

WorkbookCellSource::WorkbookCellSource(const SheetDirectory &sheets,
                                       QTableWidget *own,
                                       bool recalculating,
                                       const Recalculator *recalculator)
    : _sheets(sheets)
    , _own(own)
    , _recalculating(recalculating)
    , _recalculator(recalculator)
{}

double WorkbookCellSource::value(int sheet, int row, int col)
{
    const QTableWidget *target = sheet < 0 ? _own : _sheets.sheet(sheet);
    const double number = read(target, row, col, _recalculating, _recalculator);
    // Only a cell that reads 0 can hold an error.
    if (number == 0.0) {
        const FormulaValue held = cell(sheet, row, col);
        if (held.is_error())
            note_error(held.error_code());
    }
    return number;
}

int WorkbookCellSource::row_count() const
{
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
    if (_recalculating && _recalculator) {
        const auto *styled = dynamic_cast<const StyledFormulaWidgetItem *>(item);
        if (styled && !styled->formula.isEmpty()) {
            if (const auto fresh = _recalculator->formula_cell_kinded(target, row, col))
                return *fresh;
        }
    }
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

double WorkbookCellSource::read(const QTableWidget *sheet,
                                int row,
                                int col,
                                bool recalculating,
                                const Recalculator *recalculator)
{
    if (!sheet || row < 0 || col < 0 || row >= sheet->rowCount() || col >= sheet->columnCount())
        return 0.0;
    const QTableWidgetItem *item = sheet->item(row, col);
    if (!item)
        return 0.0;
    if (recalculating) {
        const auto *styled = dynamic_cast<const StyledFormulaWidgetItem *>(item);
        if (styled && !styled->formula.isEmpty()) {
            if (recalculator) {
                if (const auto fresh = recalculator->formula_cell_value(sheet, row, col))
                    return *fresh;
            }
            return 0.0;
        }
    }
    return text_value(item);
}

double WorkbookCellSource::text_value(const QTableWidgetItem *item)
{
    if (!item)
        return 0.0;
    const QString text = item->text();
    if (text.isEmpty() || text == error_text)
        return 0.0;
    return NumberText::read(text).value_or(0.0);
}
