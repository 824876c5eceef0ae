/*
 * Moves a sheet's layout with a change of rows or columns, or puts it back, and then redraws.
 * follow lets LayoutMove shift the layout and rewrites both formulas of each validation through
 * the workbook. Both paths end by showing the merged ranges as spans and updating the viewport.
 */
#include "editing/layoutfollower.h"

#include "editing/mergedranges.h"
#include "editing/workbook.h"
#include "editing/workbooksheet.h"

namespace {
QString followed(WorkbookSheet *sheet, const QString &formula, const RowChange &change, bool rows)
{
    Workbook *workbook = sheet->workbook();
    // A list written out ("a,b") or an empty bound names no cells.
    if (!workbook || formula.isEmpty() || formula.startsWith(QLatin1Char('"')))
        return formula;
    // The workbook gets the bound as a formula with a leading '=', which is stripped again
    // afterwards; a result without the '=' leaves the bound as it was.
    const QString after
        = workbook->follow_layout_formula(sheet, sheet, QLatin1Char('=') + formula, change, rows);
    return after.startsWith(QLatin1Char('=')) ? after.mid(1) : formula;
}
} // namespace

void LayoutFollower::follow(WorkbookSheet *sheet, const RowChange &change, bool rows)
{
    if (rows)
        LayoutMove::follow_rows(sheet->layout, change);
    else
        LayoutMove::follow_columns(sheet->layout, change);
    for (SheetLayout::Validation &validation : sheet->layout.validations) {
        validation.formula1 = followed(sheet, validation.formula1, change, rows);
        validation.formula2 = followed(sheet, validation.formula2, change, rows);
    }
    MergedRanges::show(sheet);
    sheet->viewport()->update();
}

void LayoutFollower::restore(WorkbookSheet *sheet, const LayoutMove::Kept &kept)
{
    LayoutMove::restore(sheet->layout, kept);
    MergedRanges::show(sheet);
    sheet->viewport()->update();
}
