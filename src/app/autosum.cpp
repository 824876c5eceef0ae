/*
 * Picks the range for AutoSum and writes the formula. range_for takes the unbroken run of numeric
 * cells right above the cell, or else right left of it. apply commits any open edit first, then
 * either opens the editor on =SUM() or pushes the ChangeCellCommand that CellCommit::change builds
 * for the new formula.
 */
#include "app/autosum.h"

#include "app/advancedgridoraapp.h"
#include "app/cellcommit.h"
#include "app/sheetwidget.h"
#include "cells/celladdress.h"
#include "editing/cellrecord.h"
#include "editing/changecellcommand.h"
#include "formula/numbertext.h"

#include <QLineEdit>
#include <QUndoStack>

namespace {

QString range_text(int top, int left, int bottom, int right)
{
    const QString first = CellAddress::name(top, left);
    return top == bottom && left == right
               ? first
               : first + QLatin1Char(':') + CellAddress::name(bottom, right);
}

// A number, typed or computed.
bool holds_number(const SheetWidget *sheet, int row, int col)
{
    // Coordinates off the sheet count as no number, which stops both scans at the sheet's edges.
    if (row < 0 || col < 0 || row >= sheet->rowCount() || col >= sheet->columnCount())
        return false;
    const QTableWidgetItem *item = sheet->item(row, col);
    return item && !item->text().trimmed().isEmpty() && NumberText::read(item->text());
}

} // namespace

QString AutoSum::range_for(const SheetWidget *sheet, int row, int col)
{
    // Above first, as spreadsheets look: a column of figures is summed at its foot.
    if (holds_number(sheet, row - 1, col)) {
        int top = row - 1;
        while (holds_number(sheet, top - 1, col))
            --top;
        return range_text(top, col, row - 1, col);
    }
    if (holds_number(sheet, row, col - 1)) {
        int left = col - 1;
        while (holds_number(sheet, row, left - 1))
            --left;
        return range_text(row, left, row, col - 1);
    }
    return QString();
}

void AutoSum::apply(SheetWidget *sheet)
{
    if (!sheet || !sheet->parent_window)
        return;
    // An open editor is committed first, so its text is what the cell holds when it is read below.
    sheet->finish_editing();
    const int row = sheet->currentRow();
    const int col = sheet->currentColumn();
    if (row < 0 || col < 0)
        return;
    const QString range = range_for(sheet, row, col);
    if (range.isEmpty()) {
        // The caret at 5 sits right after "=SUM(", between the parentheses.
        sheet->open_editor(QStringLiteral("=SUM()"), 5);
        return;
    }
    const QTableWidgetItem *cell = sheet->item(row, col);
    AdvancedGridoraApp *window = sheet->parent_window;
    // Passing true for formula_changes makes CellCommit::change build a command even when the cell
    // already holds this very text.
    if (ChangeCellCommand *command
        = CellCommit::change(sheet, row, col, cell ? cell->text() : QString(),
                             QStringLiteral("=SUM(") + range + QLatin1Char(')'), true)) {
        command->setText(QStringLiteral("Автосумма"));
        window->undo_stack->push(command);
    }
}
