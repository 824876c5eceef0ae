/*
 * Converts a sheet's layout between the file's units and the headers' pixel sizes, in both
 * directions. apply stores the layout on the sheet, refreshes conditional looks, sets default and
 * per-section sizes and hidden flags, then shows merges and freezes panes. collect starts from
 * that stored layout and reads the headers back into it, keeping the file's own number wherever
 * the pixels still match what apply made of it. Both sides derive defaults through the same
 * helpers, so a change to one conversion must be made to both.
 */
#include "app/sheetlayoutview.h"

#include "app/conditionallook.h"
#include "app/frozenpanes.h"
#include "app/sheetwidget.h"
#include "editing/mergedranges.h"
#include "editing/sectionlook.h"

#include <QHash>
#include <QHeaderView>

#include <algorithm>

namespace {
// Takes the file's default width first, else a width derived from its base width, else the
// standard eight digits; a value of zero or below counts as none.
int default_column_pixels(const SheetLayout &layout)
{
    if (layout.default_column_width > 0)
        return SheetLayout::width_pixels(layout.default_column_width);
    if (layout.base_column_width > 0)
        return SheetLayout::default_width_pixels(layout.base_column_width);
    return SheetLayoutView::standard_column_pixels();
}

// A default row height of zero or below falls back to the standard row height.
int default_row_pixels(const SheetLayout &layout)
{
    return SheetLayout::height_pixels(layout.default_row_height > 0
                                          ? layout.default_row_height
                                          : SheetLayout::standard_row_height);
}
} // namespace

int SheetLayoutView::standard_column_pixels()
{
    // The format's default of eight digits.
    return SheetLayout::default_width_pixels(8);
}

int SheetLayoutView::standard_row_pixels()
{
    return SheetLayout::height_pixels(SheetLayout::standard_row_height);
}

void SheetLayoutView::apply(SheetWidget *sheet, const SheetLayout &layout)
{
    sheet->layout = layout;
    // A look object is created only when the layout has rules; without rules an existing one is
    // still invalidated so old rules stop showing, and none is made.
    if (!layout.conditional_rules.isEmpty())
        ConditionalLook::of(sheet)->invalidate();
    else if (ConditionalLook *looks = ConditionalLook::find(sheet))
        looks->invalidate();
    QHeaderView *columns = sheet->horizontalHeader();
    QHeaderView *rows = sheet->verticalHeader();
    // Narrow columns and low rows of a file are shown as narrow and low as they are.
    columns->setMinimumSectionSize(2);
    rows->setMinimumSectionSize(2);
    // Defaults go in before the per-section sizes, so the sizes set below override them.
    columns->setDefaultSectionSize(default_column_pixels(layout));
    rows->setDefaultSectionSize(default_row_pixels(layout));
    for (const SheetLayout::Columns &span : layout.columns) {
        // A file's span may run past the grid and is clipped to the existing columns; a negative
        // width sets no size and leaves only the hidden flag.
        const int last = std::min(span.last, sheet->columnCount() - 1);
        const int pixels = span.width >= 0 ? SheetLayout::width_pixels(span.width) : -1;
        for (int col = span.first; col <= last; ++col) {
            // Sizes are floored at the 2-pixel minimum; a width that converts to 0 pixels hides
            // the column instead of showing it at 2.
            if (pixels >= 0)
                columns->resizeSection(col, std::max(pixels, 2));
            if (span.hidden || pixels == 0)
                columns->setSectionHidden(col, true);
        }
    }
    for (const SheetLayout::Row &row : layout.rows) {
        // Rows past the grid's end are skipped.
        if (row.row >= sheet->rowCount())
            continue;
        const int pixels = row.height >= 0 ? SheetLayout::height_pixels(row.height) : -1;
        if (pixels >= 0)
            rows->resizeSection(row.row, std::max(pixels, 2));
        if (row.hidden || pixels == 0)
            rows->setSectionHidden(row.row, true);
    }
    MergedRanges::show(sheet);
    if (layout.frozen_rows > 0 || layout.frozen_columns > 0)
        FrozenPanes::of(sheet)->freeze(layout.frozen_rows, layout.frozen_columns);
}

SheetLayout SheetLayoutView::collect(const SheetWidget *sheet)
{
    // Fields the headers do not show, such as merges and rules, pass through from the stored
    // layout unchanged.
    SheetLayout layout = sheet->layout;
    QHeaderView *columns = sheet->horizontalHeader();
    QHeaderView *rows = sheet->verticalHeader();

    const int column_default = columns->defaultSectionSize();
    // The default is rewritten only when it differs from what apply set; the base width is then
    // dropped, and the standard size is stored as -1 (none).
    if (column_default != default_column_pixels(sheet->layout)) {
        layout.base_column_width = -1;
        layout.default_column_width = column_default == standard_column_pixels()
                                          ? -1
                                          : SheetLayout::file_width(column_default);
    }
    // Maps each grid column to the width the file gave it; kept_last is the furthest column any
    // file span reached, even past the grid.
    QHash<int, double> file_widths;
    int kept_last = -1;
    for (const SheetLayout::Columns &span : sheet->layout.columns) {
        for (int col = span.first; col <= std::min(span.last, sheet->columnCount() - 1); ++col)
            if (span.width >= 0)
                file_widths.insert(col, span.width);
        kept_last = std::max(kept_last, span.last);
    }
    layout.columns.clear();
    for (int col = 0; col < sheet->columnCount(); ++col) {
        const bool hidden = columns->isSectionHidden(col);
        const int pixels = SectionLook::of(columns, col).size;
        const auto file = file_widths.constFind(col);
        double width = -1;
        // Compared with the floored value apply set: a file width shown as 2 pixels and still 2
        // pixels wide keeps the file's number.
        if (file != file_widths.constEnd()
            && std::max(SheetLayout::width_pixels(*file), 2) == pixels)
            width = *file;
        else if (pixels != column_default)
            width = SheetLayout::file_width(pixels);
        // A visible column at the default size writes nothing.
        if (width < 0 && !hidden)
            continue;
        // Neighbours with equal width and hidden flag join one span: columns 3, 4 and 5 hidden at
        // the same width become one span 3–5.
        if (!layout.columns.isEmpty() && layout.columns.last().last == col - 1
            && layout.columns.last().width == width && layout.columns.last().hidden == hidden) {
            layout.columns.last().last = col;
        } else {
            SheetLayout::Columns span;
            span.first = col;
            span.last = col;
            span.width = width;
            span.hidden = hidden;
            layout.columns.append(span);
        }
    }
    // A file's run of columns to the grid's end stays one run, past the columns the sheet has.
    if (!layout.columns.isEmpty() && layout.columns.last().last == sheet->columnCount() - 1
        && kept_last > layout.columns.last().last)
        layout.columns.last().last = kept_last;

    // Rows follow the columns' rules, without a base height.
    const int row_default = rows->defaultSectionSize();
    if (row_default != default_row_pixels(sheet->layout))
        layout.default_row_height
            = row_default == standard_row_pixels() ? -1 : SheetLayout::file_height(row_default);
    QHash<int, double> file_heights;
    for (const SheetLayout::Row &row : sheet->layout.rows)
        if (row.height >= 0)
            file_heights.insert(row.row, row.height);
    layout.rows.clear();
    for (int row = 0; row < sheet->rowCount(); ++row) {
        const bool hidden = rows->isSectionHidden(row);
        const auto file = file_heights.constFind(row);
        // Visible rows at the default size with no height from the file are skipped before their
        // size is looked up.
        if (!hidden && file == file_heights.constEnd() && rows->sectionSize(row) == row_default)
            continue;
        const int pixels = SectionLook::of(rows, row).size;
        double height = -1;
        // Same floor check as for columns, so an unchanged file height round-trips exactly.
        if (file != file_heights.constEnd()
            && std::max(SheetLayout::height_pixels(*file), 2) == pixels)
            height = *file;
        else if (pixels != row_default)
            height = SheetLayout::file_height(pixels);
        if (height < 0 && !hidden)
            continue;
        SheetLayout::Row format;
        format.row = row;
        format.height = height;
        format.hidden = hidden;
        layout.rows.append(format);
    }
    return layout;
}
