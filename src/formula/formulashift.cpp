/*
 * Makes every cell formula on every sheet, and optionally every defined name, follow a change of
 * rows or columns on one sheet, so that their references keep pointing at the same cells. follow()
 * visits every cell of every table and hands each formula to ReferenceRewriter, together with the
 * sheet the formula sits on and the changed sheet. It writes back only texts that come back
 * different. The array-part and kept-value data of a cell receive the old and new text before the
 * cell itself changes.
 */
#include "formula/formulashift.h"

#include "cells/arraypart.h"
#include "cells/keptvalue.h"
#include "cells/rowchange.h"
#include "cells/styledformulawidgetitem.h"
#include "formula/referencerewriter.h"
#include "formula/sheetdirectory.h"

#include <QSignalBlocker>
#include <QTableWidget>

#include <optional>
#include <utility>

namespace {
// Chooses the row rewrite or the column rewrite; both take the formula, its own sheet, the changed
// sheet and the sheet names in tab order.
std::optional<QString> shifted(FormulaShift::Axis axis,
                               QStringView formula,
                               QStringView own,
                               QStringView changed,
                               const RowChange &change,
                               const QStringList &order)
{
    return axis == FormulaShift::Axis::rows
               ? ReferenceRewriter::shift_rows(formula, own, changed, change, order)
               : ReferenceRewriter::shift_columns(formula, own, changed, change, order);
}
} // namespace

QVector<FormulaRewrite> FormulaShift::follow(const SheetDirectory &sheets,
                                             const QTableWidget *changed_sheet,
                                             Axis axis,
                                             const RowChange &change,
                                             QVector<DefinedName> *names,
                                             bool *names_moved)
{
    QVector<FormulaRewrite> rewrites;
    // The flag is cleared first, so the caller sees false when no name moves or the changed sheet
    // is unknown.
    if (names_moved)
        *names_moved = false;
    const int changed = sheets.index_of(changed_sheet);
    if (changed < 0)
        return rewrites;
    // Spans of sheets (Лист1:Лист3!A1) reach the sheets between their ends in tab order.
    QStringList order;
    for (int index = 0; index < sheets.size(); ++index)
        order.append(sheets.name(index));
    for (int index = 0; index < sheets.size(); ++index) {
        QTableWidget *table = sheets.sheet(index);
        // Our own writes are no user edits: the edit handler must not take them for one.
        const QSignalBlocker blocker(table);
        // Every cell of every sheet is visited, so the cost grows with the sheets' sizes rather
        // than with their number of formulas.
        const int rows = table->rowCount();
        const int columns = table->columnCount();
        for (int row = 0; row < rows; ++row) {
            for (int col = 0; col < columns; ++col) {
                auto *item = dynamic_cast<StyledFormulaWidgetItem *>(table->item(row, col));
                if (!item || item->formula.isEmpty())
                    continue;
                // A text the language does not read names no cells: it stays as typed.
                auto after = shifted(axis, item->formula, sheets.name(index), sheets.name(changed),
                                     change, order);
                // A formula the rewriter cannot read comes back empty and an unaffected one comes
                // back equal; neither is rewritten or recorded.
                if (!after || *after == item->formula)
                    continue;
                // The old text is recorded before anything changes. ArrayPart and KeptValue get
                // the old and new text while the item still holds the old one, and `after` is
                // moved from only at the end, after its last use.
                rewrites.append({table, row, col, item->formula, *after});
                ArrayPart::carry(item, item->formula, *after);
                KeptValue::carry(item, item->formula, *after);
                item->setText(*after);
                item->formula = std::move(*after);
            }
        }
    }
    if (!names)
        return rewrites;
    for (DefinedName &name : *names) {
        // A name's formula is stored without "=", so one is added for the rewrite and dropped from
        // its result; the name's scope is passed as its own sheet.
        const auto after = shifted(axis, QLatin1Char('=') + name.formula, name.scope,
                                   sheets.name(changed), change, order);
        if (!after || after->mid(1) == name.formula)
            continue;
        name.formula = after->mid(1);
        if (names_moved)
            *names_moved = true;
    }
    return rewrites;
}
