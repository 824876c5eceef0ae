/*
 * Pastes a block copied in this program at the current cell, with a chosen part of each cell,
 * optional transposition and skipping of empty cells, as one undoable command. The asking paste
 * first checks that the clipboard text reads as such a block, then shows the dialog and hands its
 * options to the paste that does not ask. That paste reads the block, cut to the room left on the
 * sheet, and turns it if asked. It refuses a target that cuts a merged range, grows the sheet, and
 * pushes a PasteCommand built from records() onto the workbook's undo stack. Copy writes the
 * block's origin cell in a separate clipboard format, and formulas move their relative references
 * by the step from that origin.
 */
#include "app/selectivepaste.h"

#include "app/advancedgridoraapp.h"
#include "app/selectivepastedialog.h"
#include "app/sheetwidget.h"
#include "editing/clipboardcodec.h"
#include "editing/mergedranges.h"
#include "editing/pastecommand.h"
#include "editing/workbook.h"
#include "files/xlsxlimits.h"
#include "formula/referencerewriter.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QUndoStack>

#include <algorithm>

const QString SelectivePaste::origin_format = QStringLiteral("application/x-gridora-origin");

void SelectivePaste::set_origin(QMimeData *mime, int row, int col)
{
    // Written as decimal row and column with one space between, so row 4, column 2 gives "4 2",
    // which origin() splits back into the pair.
    mime->setData(origin_format, QByteArray::number(row) + ' ' + QByteArray::number(col));
}

std::optional<std::pair<int, int>> SelectivePaste::origin(const QMimeData *mime)
{
    if (!mime || !mime->hasFormat(origin_format))
        return std::nullopt;
    // Anything but exactly two fields, a field that is not a number, or a negative coordinate
    // gives no origin; the paste then keeps formulas exactly as copied.
    const QList<QByteArray> fields = mime->data(origin_format).split(' ');
    if (fields.size() != 2)
        return std::nullopt;
    bool row_ok = false;
    bool col_ok = false;
    const int row = fields[0].toInt(&row_ok);
    const int col = fields[1].toInt(&col_ok);
    if (!row_ok || !col_ok || row < 0 || col < 0)
        return std::nullopt;
    return std::make_pair(row, col);
}

void SelectivePaste::paste(SheetWidget *sheet)
{
    if (!sheet || !sheet->workbook())
        return;
    // Any edit in progress ends before the current cell is checked and the clipboard is read.
    sheet->finish_editing();
    if (sheet->currentRow() < 0 || sheet->currentColumn() < 0)
        return;
    // Only our own block says what a formula, a value and a style are; anything else has no
    // such pieces to choose from.
    if (!ClipboardCodec::read_block(QApplication::clipboard()->text(), 1, 1)) {
        QMessageBox::information(sheet->parent_window, QStringLiteral("Специальная вставка"),
                                 QStringLiteral("В буфере обмена нет ячеек, скопированных в "
                                                "Gridora. Таблицу из другой программы вставляет "
                                                "«Вставить как таблицу» (Ctrl+Shift+V)."));
        return;
    }
    // A cancelled dialog leaves the sheet untouched; an accepted one passes its options to the
    // paste that does not ask.
    SelectivePasteDialog dialog(sheet->parent_window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    paste(sheet, dialog.options());
}

bool SelectivePaste::paste(SheetWidget *sheet, const Options &options)
{
    if (!sheet || !sheet->workbook())
        return false;
    const int row = sheet->currentRow();
    const int col = sheet->currentColumn();
    if (row < 0 || col < 0)
        return false;
    // The block's text and its origin are both read from this one mime object, so they describe
    // the same copy.
    const QMimeData *mime = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!mime)
        return false;
    // Example: with the current row three rows short of the limit, room_rows is 3 and keep_rows is
    // 4, so a copied block of 10 rows is read as 4 rows and then refused by the height check.
    const int room_rows = XlsxLimits::max_rows - row;
    const int room_columns = XlsxLimits::max_columns - col;
    // A block read with one row and column past the room left is known not to fit, however
    // much more it holds; turned, its rows are the room's columns.
    const int keep_rows = (options.transpose ? room_columns : room_rows) + 1;
    const int keep_columns = (options.transpose ? room_rows : room_columns) + 1;
    std::optional<CellBlock> copied
        = ClipboardCodec::read_block(mime->text(), keep_rows, keep_columns);
    if (!copied)
        return false;
    // Rows of the block may differ in length, so the longest row sets the width: rows holding 2, 5
    // and 3 records give a width of 5.
    int copied_width = 0;
    for (const CellRecordRow &records : qAsConst(*copied))
        copied_width = std::max(copied_width, int(records.size()));
    // Transposing swaps the sides: 3 copied rows of width 5 land as 5 rows of 3 columns.
    const int height = options.transpose ? copied_width : int(copied->size());
    const int width = options.transpose ? int(copied->size()) : copied_width;
    SheetLayout::Range target;
    target.top = row;
    target.left = col;
    // An empty block still gives a one-cell target, so the merge check gets a real range.
    target.bottom = row + std::max(height, 1) - 1;
    target.right = col + std::max(width, 1) - 1;
    // The check runs before the sheet grows or any cell changes, so a refusal leaves the sheet as
    // it was.
    if (MergedRanges::cuts(sheet->layout.merges, target)) {
        QMessageBox::warning(sheet->parent_window, QStringLiteral("Внимание"),
                             QStringLiteral("Нельзя вставить данные: область вставки "
                                            "захватывает только часть объединённых ячеек."));
        return false;
    }
    // The sheet grows before the command reads the cells it covers, so that undo empties the
    // new cells too.
    if (height > room_rows || width > room_columns
        || !sheet->ensure_size(row + height, col + width)) {
        QMessageBox::warning(sheet->parent_window, QStringLiteral("Внимание"),
                             QStringLiteral("Данные не помещаются на лист."));
        return false;
    }
    // In the turned block, copied cell (i, j) goes to (j, i); records missing from short rows stay
    // empty, and an empty record leaves its target cell alone.
    CellBlock placed = *copied;
    if (options.transpose) {
        placed = CellBlock(height, CellRecordRow(width));
        for (int i = 0; i < copied->size(); ++i) {
            const CellRecordRow &records = (*copied)[i];
            for (int j = 0; j < records.size(); ++j)
                placed[j][i] = records[j];
        }
    }
    // The records are built after the sheet has grown, so records() can read the current record of
    // every target cell.
    auto *command = new PasteCommand(sheet, row, col,
                                     records(sheet, row, col, placed, origin(mime), options));
    command->setText(QStringLiteral("Специальная вставка"));
    // Pushing onto the undo stack runs the command, which writes the cells.
    sheet->workbook()->undo_stack->push(command);
    return true;
}

CellBlock SelectivePaste::records(const SheetWidget *sheet,
                                  int row,
                                  int col,
                                  const CellBlock &copied,
                                  const std::optional<std::pair<int, int>> &origin,
                                  const Options &options)
{
    // Each output row is as long as its source row; a record left unset tells the paste command to
    // keep that cell.
    CellBlock block;
    block.reserve(copied.size());
    for (int i = 0; i < copied.size(); ++i) {
        const CellRecordRow &sources = copied[i];
        CellRecordRow out(sources.size());
        for (int j = 0; j < sources.size(); ++j) {
            const std::optional<CellRecord> &source = sources[j];
            const int to_row = row + i;
            const int to_col = col + j;
            // Missing copied records and cells past the sheet's edge stay unset.
            if (!source || to_row >= sheet->rowCount() || to_col >= sheet->columnCount())
                continue;
            if (options.skip_empty && source->text.isEmpty() && source->formula.isEmpty())
                continue;
            // With Formulas, a copied cell without a formula stays unset, so its target keeps both
            // content and styles.
            if (options.what == What::Formulas && source->formula.isEmpty())
                continue;
            QString formula = source->formula;
            if (!formula.isEmpty() && origin) {
                // Where the copied cell stood: the block is already turned here.
                const int from_row = origin->first + (options.transpose ? j : i);
                const int from_col = origin->second + (options.transpose ? i : j);
                // Without a transpose, references shift by the step between the cells: copied at
                // (10, 2) and landing at (0, 0), they move by -10 rows and -2 columns. If the
                // rewriter returns nothing, the formula stays as copied.
                const std::optional<QString> moved
                    = options.transpose
                          ? ReferenceRewriter::transpose_relative(formula, from_row, from_col,
                                                                  to_row, to_col)
                          : ReferenceRewriter::move_relative(formula, to_row - from_row,
                                                             to_col - from_col);
                if (moved)
                    formula = *moved;
            }
            // The target's present record supplies the styles that Values, Formulas and
            // WithoutFormats keep, and the content that Formats keeps.
            const CellRecord old = read_cell_record(sheet, to_row, to_col);
            CellRecord record;
            switch (options.what) {
            case What::All:
                record = *source;
                record.formula = formula;
                break;
            // Only the shown text is taken and the formula stays empty, so the cell holds the
            // computed value.
            case What::Values:
                record.text = source->text;
                record.styles = old.styles;
                break;
            case What::Formulas:
            case What::WithoutFormats:
                record.text = source->text;
                record.formula = formula;
                record.styles = old.styles;
                break;
            // Formats starts from the target's own record and replaces only its styles.
            case What::Formats:
                record = old;
                record.styles = source->styles;
                break;
            }
            out[j] = std::move(record);
        }
        block.append(std::move(out));
    }
    return block;
}
