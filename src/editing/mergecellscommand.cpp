/*
 * Merges or splits cell ranges as an undoable step. The constructor works everything out from the
 * sheet as it stands: the merges before, the merges after, and for a merge the cells other than
 * the top-left one that hold text or a formula, with their records. _execute empties those cells'
 * text and formula while keeping the rest of each record, then sets the new merges. _unexecute
 * writes the old records back and restores the old merges.
 */
#include "editing/mergecellscommand.h"

#include "editing/mergedranges.h"
#include "editing/workbooksheet.h"

#include <QSignalBlocker>

MergeCellsCommand::MergeCellsCommand(WorkbookSheet *sheet,
                                     const SheetLayout::Range &range,
                                     Action action)
    : CommandBase(sheet)
    , range(range)
    , action(action)
    , merges_before(sheet->layout.merges)
{
    setText(action == Action::merge ? QStringLiteral("Объединение ячеек")
                                    : QStringLiteral("Разъединение ячеек"));
    for (const SheetLayout::Range &merged : merges_before) {
        // A merge takes in the ranges inside it; a split removes every range it touches.
        const bool inside = merged.top >= range.top && merged.bottom <= range.bottom
                            && merged.left >= range.left && merged.right <= range.right;
        // E.g. merging rows 0 to 3 drops a merge of rows 1 to 2, which lies inside it, but keeps a
        // merge that is only partly inside; a split keeps only the merges that do not overlap the
        // range.
        if (action == Action::merge ? !inside : !merged.overlaps(range))
            merges_after.append(merged);
    }
    if (action != Action::merge)
        return;
    merges_after.append(range);
    // The bounds are clipped to the sheet, so a range reaching past it reads only cells that
    // exist.
    for (int row = range.top; row <= range.bottom && row < sheet->rowCount(); ++row) {
        for (int col = range.left; col <= range.right && col < sheet->columnCount(); ++col) {
            if (row == range.top && col == range.left)
                continue;
            const CellRecord record = read_cell_record(sheet, row, col);
            // Cells with neither text nor a formula are left alone, and undo does not touch them.
            if (record.text.isEmpty() && record.formula.isEmpty())
                continue;
            emptied.append({row, col});
            old_records.append(record);
        }
    }
}

bool MergeCellsCommand::drops_values(const WorkbookSheet *sheet, const SheetLayout::Range &range)
{
    for (int row = range.top; row <= range.bottom && row < sheet->rowCount(); ++row) {
        for (int col = range.left; col <= range.right && col < sheet->columnCount(); ++col) {
            if (row == range.top && col == range.left)
                continue;
            const QTableWidgetItem *item = sheet->item(row, col);
            // Only the shown text counts here; a missing item or an empty text drops nothing.
            if (item && !item->text().isEmpty())
                return true;
        }
    }
    return false;
}

void MergeCellsCommand::_execute()
{
    {
        const QSignalBlocker blocker(sheet);
        for (int i = 0; i < emptied.size(); ++i) {
            CellRecord record = old_records.at(i);
            record.text.clear();
            record.formula.clear();
            apply_cell_record(sheet, emptied.at(i).first, emptied.at(i).second, record);
        }
    }
    // The merges are set after the cells are emptied and are shown as spans straight away.
    sheet->layout.merges = merges_after;
    MergedRanges::show(sheet);
}

void MergeCellsCommand::_unexecute()
{
    {
        const QSignalBlocker blocker(sheet);
        for (int i = 0; i < emptied.size(); ++i)
            apply_cell_record(sheet, emptied.at(i).first, emptied.at(i).second, old_records.at(i));
    }
    sheet->layout.merges = merges_before;
    MergedRanges::show(sheet);
}
