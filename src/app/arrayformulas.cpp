/*
 * Marks the array formulas and file-kept values of a freshly read sheet. It tells whether
 * inserting or deleting rows or columns would cut through an array block, and turns edits of array
 * cells into undoable steps. Both edit paths, take_edit (an in-place or bar edit) and enter_array
 * (a whole selection), end in push_block. push_block builds one SetCellsCommand over the new and
 * old blocks and pushes it onto the window's undo stack. Each cell's ArrayPart holds its offset
 * inside the block and the block's size, so block_of can rebuild the block's range from any one of
 * its cells.
 */
#include "app/arrayformulas.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/arraypart.h"
#include "cells/celladdress.h"
#include "cells/keptvalue.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/cellrecord.h"
#include "editing/setcellscommand.h"
#include "files/workbookdata.h"

#include <QMessageBox>
#include <QSignalBlocker>
#include <QUndoStack>

#include <algorithm>

namespace {

StyledFormulaWidgetItem *styled_at(QTableWidget *table, int row, int col)
{
    return dynamic_cast<StyledFormulaWidgetItem *>(table->item(row, col));
}

// A one-cell block is named by its cell alone; a larger one by its top left and bottom right names
// joined by a colon.
QString block_name(const SheetLayout::Range &block)
{
    const QString first = CellAddress::name(block.top, block.left);
    if (block.top == block.bottom && block.left == block.right)
        return first;
    return first + QLatin1Char(':') + CellAddress::name(block.bottom, block.right);
}

// The block of the array formula a part belongs to.
SheetLayout::Range block_of(int row, int col, const ArrayPart &part)
{
    const int top = row - part.row;
    const int left = col - part.col;
    return {top, left, top + part.rows - 1, left + part.columns - 1};
}

// One undoable step that gives `block` the array formula `formula`, or with an empty formula
// puts `anchor_text` in its top left cell and clears the rest; cells of `old_block` outside the
// new one are cleared as well.
void push_block(AdvancedGridoraApp &window,
                SheetWidget *sheet,
                const SheetLayout::Range &block,
                const SheetLayout::Range &old_block,
                const QString &formula,
                const QString &anchor_text,
                const QString &description)
{
    // The loop walks the box that holds both blocks, with bottom and right clipped to the sheet's
    // last row and column. Cells in that box but in neither block are skipped.
    QVector<SetCellsCommand::Change> changes;
    const int top = std::min(block.top, old_block.top);
    const int left = std::min(block.left, old_block.left);
    const int bottom = std::min(std::max(block.bottom, old_block.bottom), sheet->rowCount() - 1);
    const int right = std::min(std::max(block.right, old_block.right), sheet->columnCount() - 1);
    for (int row = top; row <= bottom; ++row) {
        for (int col = left; col <= right; ++col) {
            const bool inside = block.contains(row, col);
            if (!inside && !old_block.contains(row, col))
                continue;
            const CellRecord before = read_cell_record(sheet, row, col);
            CellRecord after;
            // A cell with no styles of its own gets the defaults, so every after record carries a
            // full style set.
            after.styles = before.styles.isEmpty() ? CellStyles::defaults() : before.styles;
            // Every cell of the new block holds the same formula text, marked with its own offset
            // and the block's size.
            if (inside && !formula.isEmpty()) {
                after.text = formula;
                after.formula = formula;
                after.array_part = ArrayPart::mark(formula, {row - block.top, col - block.left,
                                                             block.bottom - block.top + 1,
                                                             block.right - block.left + 1});
            } else if (row == block.top && col == block.left) {
                after.text = anchor_text;
                after.formula = StyledFormulaWidgetItem::derive_formula(anchor_text);
            }
            changes.append({row, col, before, after});
        }
    }
    // QUndoStack::push runs the command at once, so the cells change here, and one undo puts every
    // before record back.
    window.undo_stack->push(new SetCellsCommand(sheet, changes, description));
}

} // namespace

QString ArrayFormulas::part_refusal()
{
    return QStringLiteral("Нельзя изменить часть массива.");
}

namespace {
// The array part of the cell on `line` at `across` (row and column, or column and row).
std::optional<ArrayPart> part_on(const QTableWidget *sheet, int line, int across, bool rows)
{
    const QTableWidgetItem *item = rows ? sheet->item(line, across) : sheet->item(across, line);
    const auto *styled = dynamic_cast<const StyledFormulaWidgetItem *>(item);
    return styled ? ArrayPart::of(styled, styled->formula) : std::nullopt;
}
} // namespace

// Inserting before the first line or at the end cannot cut a block. Example: a block on rows 2–4;
// inserting before row 3 finds part->row 1 there and returns true, while inserting before row 2
// finds offset 0 and returns false.
bool ArrayFormulas::insertion_splits(const QTableWidget *sheet, int position, bool rows)
{
    const int lines = rows ? sheet->rowCount() : sheet->columnCount();
    const int across = rows ? sheet->columnCount() : sheet->rowCount();
    if (position <= 0 || position >= lines)
        return false;
    // A new line splits a block exactly when the line it lands on is not the block's first.
    for (int other = 0; other < across; ++other) {
        const std::optional<ArrayPart> part = part_on(sheet, position, other, rows);
        if (part && (rows ? part->row : part->col) > 0)
            return true;
    }
    return false;
}

// For each deleted line that holds a part, every line of that part's block must be deleted too.
// binary_search needs `deleted` sorted. Example: block rows 2–4; deleting {2,3} leaves 4 and
// returns true, while deleting {2,3,4} returns false.
bool ArrayFormulas::deletion_splits(const QTableWidget *sheet,
                                    const QVector<int> &deleted,
                                    bool rows)
{
    const int across = rows ? sheet->columnCount() : sheet->rowCount();
    for (const int line : deleted) {
        for (int other = 0; other < across; ++other) {
            const std::optional<ArrayPart> part = part_on(sheet, line, other, rows);
            if (!part)
                continue;
            const int first = line - (rows ? part->row : part->col);
            const int size = rows ? part->rows : part->columns;
            for (int kept = first; kept < first + size; ++kept) {
                if (!std::binary_search(deleted.begin(), deleted.end(), kept))
                    return true;
            }
        }
    }
    return false;
}

void ArrayFormulas::mark_read(QTableWidget *table, const SheetData &data)
{
    // A block whose top left cell has no formula is skipped. A block reaching past the sheet is
    // clipped, and the clipped size is what the parts record.
    for (const SheetLayout::Range &block : data.array_formulas) {
        StyledFormulaWidgetItem *anchor = styled_at(table, block.top, block.left);
        if (!anchor || anchor->formula.isEmpty())
            continue;
        const QString formula = anchor->formula;
        const int bottom = std::min(block.bottom, table->rowCount() - 1);
        const int right = std::min(block.right, table->columnCount() - 1);
        const int rows = bottom - block.top + 1;
        const int columns = right - block.left + 1;
        for (int row = block.top; row <= bottom; ++row) {
            for (int col = block.left; col <= right; ++col) {
                StyledFormulaWidgetItem *item = styled_at(table, row, col);
                // Cells of the block that the file left empty get an item, so that every part
                // carries a mark.
                if (!item) {
                    item = new StyledFormulaWidgetItem();
                    table->setItem(row, col, item);
                }
                // The other cells show what the file cached until the formula is computed.
                if (item != anchor)
                    item->formula = formula;
                ArrayPart::set(item, formula, {row - block.top, col - block.left, rows, columns});
            }
        }
    }
    // Each kept value shows its cached text at once. A cell without a formula takes no kept value.
    for (const SheetData::KeptFormulaValue &kept : data.kept_values) {
        StyledFormulaWidgetItem *item = styled_at(table, kept.row, kept.col);
        if (!item || item->formula.isEmpty())
            continue;
        KeptValue::set(item, item->formula, kept.value);
        item->setText(kept.value.text);
    }
}

bool ArrayFormulas::take_edit(AdvancedGridoraApp &window,
                              SheetWidget *sheet,
                              int row,
                              int col,
                              const QString &typed,
                              const QString &restore)
{
    StyledFormulaWidgetItem *item = styled_at(sheet, row, col);
    const std::optional<ArrayPart> part = item ? ArrayPart::of(item, item->formula) : std::nullopt;
    // Only text typed in braces yields an array formula here; a plain "=…" gives an empty result.
    const QString array_formula = ArrayPart::typed_formula(typed);
    // Neither an array cell nor braced text: the ordinary edit path handles it.
    if (!part && array_formula.isEmpty())
        return false;
    // The in-place editor wrote the typed text already; the command, if any, writes it anew.
    if (item && item->text() != restore) {
        const QSignalBlocker blocker(sheet);
        item->setText(restore);
    }
    // Braced text in an ordinary cell makes a one-cell array of that cell.
    if (!part) {
        const SheetLayout::Range cell{row, col, row, col};
        push_block(window, sheet, cell, cell, array_formula, QString(),
                   QStringLiteral("Формула массива ") + block_name(cell));
        return true;
    }
    // A cell other than the top left one is refused, yet true is returned so the caller applies no
    // edit of its own.
    if (!part->is_anchor()) {
        QMessageBox::warning(&window, QStringLiteral("Внимание"), part_refusal());
        return true;
    }
    const SheetLayout::Range block = block_of(row, col, *part);
    // On the top left cell, braced text wins; a plain formula also stays an array over the same
    // block, since only its formula changes.
    const QString formula
        = array_formula.isEmpty() ? StyledFormulaWidgetItem::derive_formula(typed) : array_formula;
    // The same formula again pushes no command.
    if (formula == item->formula)
        return true;
    if (!formula.isEmpty()) {
        push_block(window, sheet, block, block, formula, QString(),
                   QStringLiteral("Формула массива ") + block_name(block));
    } else {
        // Text that is no formula: the new block is the top left cell alone holding the typed
        // text, and the rest of the old block is cleared.
        push_block(window, sheet, {row, col, row, col}, block, QString(), typed,
                   QStringLiteral("Удаление массива ") + block_name(block));
    }
    return true;
}

bool ArrayFormulas::enter_array(AdvancedGridoraApp &window, SheetWidget *sheet, const QString &text)
{
    // Unlike take_edit, a plain "=…" formula is accepted here as well as braced text.
    QString formula = ArrayPart::typed_formula(text);
    if (formula.isEmpty())
        formula = StyledFormulaWidgetItem::derive_formula(text);
    const int row = sheet->currentRow();
    const int col = sheet->currentColumn();
    if (formula.isEmpty() || row < 0 || col < 0)
        return false;
    SheetLayout::Range block{row, col, row, col};
    const QList<QTableWidgetSelectionRange> ranges = sheet->selectedRanges();
    // The selection sets the block only when it is one range whose top left cell is the current
    // cell; otherwise the block is the current cell alone.
    if (ranges.size() == 1 && ranges.first().topRow() == row && ranges.first().leftColumn() == col)
        block = {row, col, ranges.first().bottomRow(), ranges.first().rightColumn()};
    // Another array's cells may go only as a whole: one that reaches into the block from outside
    // refuses it, as does a part of one whose top left cell is elsewhere.
    SheetLayout::Range old_block = block;
    for (int r = block.top; r <= block.bottom; ++r) {
        for (int c = block.left; c <= block.right; ++c) {
            const StyledFormulaWidgetItem *item = styled_at(sheet, r, c);
            const auto part = item ? ArrayPart::of(item, item->formula) : std::nullopt;
            if (!part)
                continue;
            const SheetLayout::Range other = block_of(r, c, *part);
            // An array with the same top left cell is the one being resized, so its cells outside
            // the new block are cleared by push_block.
            if (other.top == block.top && other.left == block.left) {
                old_block = other;
            } else if (!(other.top >= block.top && other.left >= block.left
                         && other.bottom <= block.bottom && other.right <= block.right)) {
                // An array that reaches outside the block, or whose top left cell lies elsewhere,
                // stops the whole step. True still tells the caller the text was handled.
                QMessageBox::warning(&window, QStringLiteral("Внимание"), part_refusal());
                return true;
            }
        }
    }
    push_block(window, sheet, block, old_block, formula, QString(),
               QStringLiteral("Формула массива ") + block_name(block));
    return true;
}
