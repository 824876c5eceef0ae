/*
 * Sets row heights for cells whose text wraps or is turned. fit_changed picks, from a changed
 * range, the rows holding at least one such cell and passes them to fit. fit measures each such
 * cell's shown text in its resolved font and gives the row the largest height any of them needs,
 * never less than the header's default size. Rows out of range, rows the sheet reports as fixed,
 * and hidden rows keep their height.
 */
#include "app/wrappedrows.h"

#include "app/celldelegate.h"
#include "app/sheetwidget.h"
#include "app/showntext.h"
#include "cells/styledformulawidgetitem.h"

#include <QHeaderView>
#include <QTableWidget>

#include <QFontMetrics>
#include <QtMath>

#include <algorithm>
#include <cmath>

bool WrappedRows::grows(const CellStyles &styles)
{
    // Only styles with layout set count; within those, either wrapping or a nonzero rotation makes
    // the row a candidate.
    return styles.has_layout()
           && (styles.flag(CellStyles::wrap_key)
               || styles.int_value(CellStyles::rotation_key) != 0);
}

void WrappedRows::fit(QTableWidget *sheet, const QVector<int> &rows)
{
    // Only a SheetWidget knows fixed row heights; on a plain QTableWidget every listed row is
    // fitted.
    const auto *own = qobject_cast<const SheetWidget *>(sheet);
    const int standard = sheet->verticalHeader()->defaultSectionSize();
    const int columns = sheet->columnCount();
    for (const int row : rows) {
        if (row < 0 || row >= sheet->rowCount())
            continue;
        if (own && own->row_height_fixed(row))
            continue;
        // Starting from the default size lets a row shrink back once no cell in it needs more.
        int needed = standard;
        for (int col = 0; col < columns; ++col) {
            const auto *item = dynamic_cast<const StyledFormulaWidgetItem *>(sheet->item(row, col));
            if (!item || item->shown_text().isEmpty() || !grows(item->styles))
                continue;
            // The item's own font, filled out from the sheet's font, or else the sheet's font
            // alone, adjusted by the cell styles.
            const QFont font = CellDelegate::cell_font(
                item->data(Qt::FontRole).isValid()
                    ? qvariant_cast<QFont>(item->data(Qt::FontRole)).resolve(sheet->font())
                    : sheet->font(),
                item->styles);
            const QString text = ShownText::shown(item->shown_text(), item->styles);
            const int rotation = item->styles.int_value(CellStyles::rotation_key);
            if (rotation != 0) {
                // Turned text needs the height of its run along the turn.
                const QFontMetrics metrics(font);
                const double angle = qDegreesToRadians(double(rotation));
                // At 90 degrees, with a text advance of 100 and a line height of 16, this is 1×100
                // + 0×16 = 100, plus 6 gives 106.
                needed = std::max(
                    needed,
                    int(std::ceil(std::abs(std::sin(angle)) * metrics.horizontalAdvance(text)
                                  + std::abs(std::cos(angle)) * metrics.height()))
                        + 6);
            } else {
                needed = std::max(
                    needed, CellDelegate::wrapped_height(text, font, sheet->columnWidth(col)));
            }
        }
        // A hidden row is left alone, and a height that already matches is not set again.
        if (sheet->rowHeight(row) != needed && !sheet->isRowHidden(row))
            sheet->setRowHeight(row, needed);
    }
}

void WrappedRows::fit_changed(QTableWidget *sheet,
                              const QModelIndex &top_left,
                              const QModelIndex &bottom_right)
{
    if (!top_left.isValid() || !bottom_right.isValid())
        return;
    QVector<int> rows;
    for (int row = top_left.row(); row <= bottom_right.row(); ++row) {
        for (int col = top_left.column(); col <= bottom_right.column(); ++col) {
            const auto *item = dynamic_cast<const StyledFormulaWidgetItem *>(sheet->item(row, col));
            // A row is listed once, at its first growing cell; fit then measures every cell of
            // that row, not just the changed ones.
            if (item && grows(item->styles)) {
                rows.append(row);
                break;
            }
        }
    }
    if (!rows.isEmpty())
        fit(sheet, rows);
}
