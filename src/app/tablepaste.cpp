/*
 * Pastes a table copied from another program as one undoable command. paste() takes the
 * clipboard's HTML first, then its tab-separated data, then its plain text, checks that the block
 * fits the sheet and grows the sheet. records() then turns each text into a cell record and keeps
 * the target cell's styles. Numbers written with a decimal comma and grouped digits are rewritten
 * before being read as typed input.
 */
#include "app/tablepaste.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/foreigntable.h"
#include "editing/pastecommand.h"
#include "files/xlsxlimits.h"
#include "formula/numbertext.h"
#include "formula/typedvalue.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QUndoStack>

#include <algorithm>

namespace {

// Programs that write numbers the Russian way give a decimal comma and spaces between groups of
// digits (1 234,5): the number they mean, in the form cells hold.
QString plain_number(const QString &text)
{
    // "1 234,5" matches through the three-digit groups and "12,5" through plain digits; "1234 5"
    // does not, so a wrongly grouped number stays text.
    static const QRegularExpression russian(
        QStringLiteral("^-?(\\d{1,3}([ \\x{00A0}\\x{202F}]\\d{3})+|\\d+)(,\\d+)?$"));
    const QString trimmed = text.trimmed();
    // Text with no comma and no kind of space cannot be a number of this form, so it goes back
    // unchanged without running the pattern.
    if (!trimmed.contains(QLatin1Char(',')) && !trimmed.contains(QLatin1Char(' '))
        && !trimmed.contains(QChar(0x00A0)) && !trimmed.contains(QChar(0x202F)))
        return text;
    if (!russian.match(trimmed).hasMatch())
        return text;
    QString number = trimmed;
    // "1 234,5" becomes "1234.5" here, which NumberText::read can take.
    number.remove(QLatin1Char(' ')).remove(QChar(0x00A0)).remove(QChar(0x202F));
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    const std::optional<double> value = NumberText::read(number);
    // A text the reader rejects is returned as it came, not emptied.
    return value ? NumberText::display(*value) : text;
}

} // namespace

CellBlock
TablePaste::records(const SheetWidget *sheet, int row, int col, const QVector<QStringList> &rows)
{
    CellBlock block;
    block.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        CellRecordRow records;
        records.reserve(rows[i].size());
        for (int j = 0; j < rows[i].size(); ++j) {
            const int r = row + i;
            const int c = col + j;
            CellRecord record;
            // Cells past the sheet's current size have no item yet and take the default styles.
            const bool inside = r < sheet->rowCount() && c < sheet->columnCount();
            const auto *styled
                = inside ? dynamic_cast<const StyledFormulaWidgetItem *>(sheet->item(r, c))
                         : nullptr;
            record.styles = styled ? styled->styles : CellStyles::defaults();
            const QString typed = plain_number(rows[i][j]);
            record.formula = StyledFormulaWidgetItem::derive_formula(typed);
            record.text = record.formula.isEmpty() ? typed : record.formula;
            // Typed reading applies only to non-formulas in cells not formatted as text. The
            // number format is replaced only when the reading's kind differs from the cell's, so a
            // cell already formatted as a date keeps its own date format.
            if (record.formula.isEmpty()
                && TypedValue::kind(record.styles.number_format()) != TypedValue::Kind::text) {
                if (const std::optional<TypedValue::Reading> reading = TypedValue::read(typed)) {
                    record.text = reading->text;
                    if (TypedValue::kind(record.styles.number_format()) != reading->kind)
                        record.styles.set(CellStyles::number_format_key, reading->format);
                }
            }
            records.append(std::move(record));
        }
        block.append(std::move(records));
    }
    return block;
}

void TablePaste::paste(SheetWidget *sheet)
{
    if (!sheet || !sheet->workbook())
        return;
    sheet->finish_editing();
    const int row = sheet->currentRow();
    const int col = sheet->currentColumn();
    // With no current cell there is no anchor to paste at.
    if (row < 0 || col < 0)
        return;
    const QMimeData *mime = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!mime)
        return;
    std::optional<QVector<QStringList>> rows;
    // If the HTML holds no table, the later sources are tried in turn.
    if (mime->hasHtml())
        rows = ForeignTable::from_html(mime->html());
    if (!rows && mime->hasFormat(QStringLiteral("text/tab-separated-values")))
        rows = ForeignTable::from_tsv(
            QString::fromUtf8(mime->data(QStringLiteral("text/tab-separated-values"))));
    if (!rows && mime->hasText())
        rows = ForeignTable::from_tsv(mime->text());
    if (!rows || rows->isEmpty())
        return;
    // Rows may differ in length, so the widest row sets the block's width.
    int width = 0;
    for (const QStringList &cells : qAsConst(*rows))
        width = std::max(width, int(cells.size()));
    const int height = rows->size();
    // Subtracting from the limit avoids overflowing row + height. Pasting 5 rows at row 10 fits
    // only if 5 <= max_rows - 10.
    if (height > XlsxLimits::max_rows - row || width > XlsxLimits::max_columns - col
        || !sheet->ensure_size(row + height, col + width)) {
        QMessageBox::warning(sheet->parent_window, QStringLiteral("Внимание"),
                             QStringLiteral("Таблица не помещается на лист."));
        return;
    }
    // The records are built after ensure_size, so every target cell is inside the sheet and keeps
    // its styles.
    auto *command = new PasteCommand(sheet, row, col, records(sheet, row, col, *rows));
    command->setText(QStringLiteral("Вставить как таблицу"));
    // Pushing the command onto the QUndoStack runs its redo, which performs the paste.
    sheet->workbook()->undo_stack->push(command);
}
