/*
 * Fills cells from a source range into a larger target range as one undoable paste. fill_down and
 * fill_right take the single selected range, widen a one-line selection by the row above or the
 * column to its left, and use its first row or column as the source. fill_range finds the
 * direction and the number of cells to fill. It reads each source line in fill order and lets
 * FillSeries continue it, then gathers the results into a block that a PasteCommand places next to
 * the source.
 */
#include "app/sheetfill.h"

#include "app/fillseries.h"
#include "app/operationprogress.h"
#include "app/sheetwidget.h"
#include "editing/cellrecord.h"
#include "editing/pastecommand.h"
#include "editing/workbook.h"

#include <QTableWidgetSelectionRange>
#include <QUndoStack>

namespace {

bool one_range(SheetWidget *sheet, QTableWidgetSelectionRange *range)
{
    if (!sheet)
        return false;
    // Any edit in progress ends before the selection is read; no selection, or several ranges,
    // gives false.
    sheet->finish_editing();
    const QList<QTableWidgetSelectionRange> ranges = sheet->selectedRanges();
    if (ranges.size() != 1)
        return false;
    *range = ranges.first();
    return true;
}

} // namespace

bool SheetFill::fill_down(SheetWidget *sheet)
{
    QTableWidgetSelectionRange range;
    if (!one_range(sheet, &range))
        return false;
    // A one-row selection B5:D5 becomes B4:D5, so row 4 is copied into row 5; the top row has
    // nothing above it and fills nothing.
    if (range.rowCount() == 1) {
        if (range.topRow() == 0)
            return false;
        range = QTableWidgetSelectionRange(range.topRow() - 1, range.leftColumn(),
                                           range.bottomRow(), range.rightColumn());
    }
    const QTableWidgetSelectionRange source(range.topRow(), range.leftColumn(), range.topRow(),
                                            range.rightColumn());
    return fill_range(sheet, source, range, false, QStringLiteral("Заполнить вниз"));
}

bool SheetFill::fill_right(SheetWidget *sheet)
{
    QTableWidgetSelectionRange range;
    if (!one_range(sheet, &range))
        return false;
    if (range.columnCount() == 1) {
        if (range.leftColumn() == 0)
            return false;
        range = QTableWidgetSelectionRange(range.topRow(), range.leftColumn() - 1,
                                           range.bottomRow(), range.rightColumn());
    }
    const QTableWidgetSelectionRange source(range.topRow(), range.leftColumn(), range.bottomRow(),
                                            range.leftColumn());
    return fill_range(sheet, source, range, false, QStringLiteral("Заполнить вправо"));
}

bool SheetFill::fill_range(SheetWidget *sheet,
                           const QTableWidgetSelectionRange &source,
                           const QTableWidgetSelectionRange &target,
                           bool series,
                           const QString &description)
{
    if (!sheet || !sheet->workbook())
        return false;
    // The direction of the fill, and the filled cells as a block after (or before) the source.
    const bool down = target.bottomRow() > source.bottomRow();
    const bool up = !down && target.topRow() < source.topRow();
    const bool right = !down && !up && target.rightColumn() > source.rightColumn();
    const bool left = !down && !up && !right && target.leftColumn() < source.leftColumn();
    if (!down && !up && !right && !left)
        return false;
    const bool vertical = down || up;
    // Example: source rows 2 to 3 and target rows 2 to 7 fill down, with a count of 4.
    const int count = down    ? target.bottomRow() - source.bottomRow()
                      : up    ? source.topRow() - target.topRow()
                      : right ? target.rightColumn() - source.rightColumn()
                              : source.leftColumn() - target.leftColumn();
    // Each line is one column of a vertical fill, or one row of a horizontal fill, continued on
    // its own; length is the number of source cells in it.
    const int lines = vertical ? source.columnCount() : source.rowCount();
    const int length = vertical ? source.rowCount() : source.columnCount();
    const int step = down || right ? 1 : -1;
    const int block_rows = vertical ? count : source.rowCount();
    const int block_columns = vertical ? source.columnCount() : count;
    // The block covers only the new cells: a vertical fill of 4 over a 3-column source is 4 rows
    // by 3 columns.
    CellBlock block(block_rows, CellRecordRow(block_columns));
    // Making the copies may be cancelled, leaving the sheet as it was; writing them may not.
    OperationProgress progress(sheet->window(), QStringLiteral("Заполнение…"));
    progress.begin_phase(150, lines);
    for (int line = 0; line < lines; ++line) {
        // A cancel returns before the undo stack is touched, leaving the sheet unchanged.
        if (!progress.advance(line))
            return false;
        // The line's cells in the order the fill goes, the one next to the filled cells last.
        QVector<CellRecord> cells;
        cells.reserve(length);
        for (int i = 0; i < length; ++i) {
            // When filling up or left, the cells are read from the far end: with a length of 3 the
            // order is 2, 1, 0, so the cell next to the new ones comes last.
            const int along = step > 0 ? i : length - 1 - i;
            const int row = vertical ? source.topRow() + along : source.topRow() + line;
            const int col = vertical ? source.leftColumn() + line : source.leftColumn() + along;
            cells.append(read_cell_record(sheet, row, col));
        }
        const QVector<CellRecord> filled = FillSeries::continue_line(
            cells, count, vertical ? step : 0, vertical ? 0 : step, series);
        for (int k = 0; k < filled.size(); ++k) {
            // Place k in the block: counted from the source outwards.
            const int at = step > 0 ? k : count - 1 - k;
            if (vertical)
                block[at][line] = filled.at(k);
            else
                block[line][at] = filled.at(k);
        }
    }
    // Down starts the block just below the source and up starts it at the target's top; horizontal
    // fills keep the source's top row.
    const int start_row = down ? source.bottomRow() + 1 : up ? target.topRow() : source.topRow();
    const int start_col = right  ? source.rightColumn() + 1
                          : left ? target.leftColumn()
                                 : source.leftColumn();
    if (!progress.advance(lines))
        return false;
    // The writing phase follows the last check for a cancel; once the command is pushed, the cells
    // are written.
    progress.begin_writing(1000, 1);
    auto *command = new PasteCommand(sheet, start_row, start_col, block);
    command->setText(description);
    sheet->workbook()->undo_stack->push(command);
    return true;
}
