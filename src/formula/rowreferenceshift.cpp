/*
 * Rewrites a formula's text so that its row references follow rows inserted into or deleted from
 * one sheet. FormulaScanner finds the references using the sheet directory, and each one that
 * resolves to the changed sheet gets new row numbers through RowChange. The text between
 * references is copied unchanged behind a running cursor. Two references joined by a colon are
 * shifted together as a range. A reference or range that is left with no rows becomes #REF!.
 */
#include "formula/rowreferenceshift.h"

#include "cells/celladdress.h"
#include "cells/rowchange.h"
#include "formula/formulascanner.h"
#include "formula/sheetdirectory.h"

#include <algorithm>
#include <vector>

namespace {

const QString broken = QStringLiteral("#REF!");

// The row a reference names, or -1 when its cell part names no cell.
int row_of(QStringView text, const FormulaScanner::Reference &reference)
{
    // Rows here count from 0: a negative result tells the caller to leave the reference alone,
    // because its cell part parsed to no address.
    const auto position = CellAddress::parse(
        text.mid(reference.cell_start, reference.end - reference.cell_start).toString());
    return position ? position->second : -1;
}

// The reference with its row replaced: the sheet prefix and column letters as written.
QString with_row(QStringView text, const FormulaScanner::Reference &reference, int row)
{
    // Keeps everything from the start of the reference through the column letters and prints the
    // new row counting from 1. For example, Sheet2!B7 given row 9 becomes Sheet2!B10.
    int letters_end = reference.cell_start;
    while (letters_end < reference.end
           && FormulaScanner::is_ascii_letter(text[letters_end].unicode()))
        ++letters_end;
    return text.mid(reference.start, letters_end - reference.start).toString()
           + QString::number(qint64(row) + 1);
}

} // namespace

QString RowReferenceShift::apply(const QString &formula,
                                 const QTableWidget *own,
                                 const QTableWidget *changed,
                                 const SheetDirectory &sheets,
                                 const RowChange &change)
{
    const QStringView text(formula);
    const std::vector<FormulaScanner::Reference> references
        = FormulaScanner::find_references(text, sheets);
    // A reference with no sheet (index below 0) is read on the formula's own sheet. So an
    // unqualified B3 moves only when the formula's own sheet is the changed one.
    const auto points_into_changed = [&](const FormulaScanner::Reference &reference) {
        return (reference.sheet < 0 ? own : sheets.sheet(reference.sheet)) == changed;
    };

    QString result;
    int copied = 0;
    bool any = false;
    // Appends the untouched text between the cursor and `start`, then the replacement, and moves
    // the cursor past `end`. Calls must therefore come in increasing `start` order, which the scan
    // of references in text order keeps.
    const auto replace = [&](int start, int end, const QString &by) {
        result.append(text.mid(copied, start - copied));
        result.append(by);
        copied = end;
        any = true;
    };

    for (size_t i = 0; i < references.size(); ++i) {
        const FormulaScanner::Reference &first = references[i];
        if (!points_into_changed(first))
            continue;
        const int first_row = row_of(text, first);
        if (first_row < 0)
            continue;
        // A range: two references joined by a colon.
        if (i + 1 < references.size() && references[i + 1].start == first.end + 1
            && text[first.end] == QLatin1Char(':')) {
            // The second end is consumed here even when the pair is then left alone, so it is
            // never shifted a second time as a lone reference.
            const FormulaScanner::Reference &second = references[i + 1];
            const int second_row = row_of(text, second);
            ++i;
            if (second_row < 0)
                continue;
            const int top = std::min(first_row, second_row);
            const int bottom = std::max(first_row, second_row);
            int new_top = 0;
            int new_bottom = 0;
            if (change.is_insertion()) {
                new_top = change.moved(top);
                new_bottom = change.moved(bottom);
            } else {
                // On deletion, deleted rows are trimmed from both ends of the range. For example,
                // top 2 and bottom 7 with rows 2 to 4 deleted: the loop stops at 5, and the range
                // becomes moved(5) to moved(7).
                int remaining_top = top;
                while (remaining_top <= bottom && change.is_deleted(remaining_top))
                    ++remaining_top;
                int remaining_bottom = bottom;
                while (remaining_bottom >= remaining_top && change.is_deleted(remaining_bottom))
                    --remaining_bottom;
                // remaining_top ran past bottom only when every row of the range was deleted.
                if (remaining_top > bottom) {
                    replace(first.start, second.end, broken);
                    continue;
                }
                new_top = change.moved(remaining_top);
                new_bottom = change.moved(remaining_bottom);
            }
            // Leaving an unchanged range untouched keeps its original text, including any $ signs
            // and spacing.
            if (new_top == top && new_bottom == bottom)
                continue;
            // The range keeps the direction it was written in.
            const bool downwards = first_row <= second_row;
            replace(first.start, first.end,
                    with_row(text, first, downwards ? new_top : new_bottom));
            replace(second.start, second.end,
                    with_row(text, second, downwards ? new_bottom : new_top));
            continue;
        }
        // A lone reference into a deleted row has nowhere to go.
        if (!change.is_insertion() && change.is_deleted(first_row)) {
            replace(first.start, first.end, broken);
            continue;
        }
        const int moved = change.moved(first_row);
        if (moved != first_row)
            replace(first.start, first.end, with_row(text, first, moved));
    }
    // Returning the input itself tells callers that nothing pointed into the changed rows.
    if (!any)
        return formula;
    result.append(text.mid(copied));
    return result;
}
