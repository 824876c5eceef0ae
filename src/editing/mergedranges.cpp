/*
 * Keeps merged ranges in step with row changes and shows them on the grid. after_insertion and
 * after_deletion return new lists built from the old one. cuts tells whether any merge overlaps
 * the range without lying wholly inside it. show replaces the sheet's spans with those of its
 * layout merges.
 */
#include "editing/mergedranges.h"

#include "editing/workbooksheet.h"

#include <algorithm>

QVector<SheetLayout::Range>
MergedRanges::after_insertion(const QVector<SheetLayout::Range> &merges, int position, int count)
{
    QVector<SheetLayout::Range> moved = merges;
    for (SheetLayout::Range &range : moved) {
        // A range at or below the insertion point moves down, and one that starts above it and
        // reaches it grows; e.g. rows 2 to 4 with 3 rows inserted at 3 become rows 2 to 7.
        if (range.top >= position) {
            range.top += count;
            range.bottom += count;
        } else if (range.bottom >= position) {
            range.bottom += count;
        }
    }
    return moved;
}

QVector<SheetLayout::Range> MergedRanges::after_deletion(const QVector<SheetLayout::Range> &merges,
                                                         const QVector<int> &rows)
{
    QVector<SheetLayout::Range> kept;
    for (SheetLayout::Range range : merges) {
        // rows is ascending, so binary search counts the deleted rows: lower_bound counts those
        // above top and upper_bound those up to bottom. E.g. range 2 to 6 with rows 1, 3, 4
        // deleted: 1 above, 3 through, height 5-2=3, new range 1 to 3.
        const auto above = [&rows](int row) {
            return int(std::lower_bound(rows.begin(), rows.end(), row) - rows.begin());
        };
        const int removed_above = above(range.top);
        const int removed_through
            = int(std::upper_bound(rows.begin(), rows.end(), range.bottom) - rows.begin());
        const int height = range.bottom - range.top + 1 - (removed_through - removed_above);
        if (height <= 0)
            continue;
        range.top -= removed_above;
        range.bottom = range.top + height - 1;
        // A range left as a single cell is no longer a merge, so it is dropped.
        if (range.top == range.bottom && range.left == range.right)
            continue;
        kept.append(range);
    }
    return kept;
}

bool MergedRanges::cuts(const QVector<SheetLayout::Range> &merges, const SheetLayout::Range &range)
{
    for (const SheetLayout::Range &merged : merges) {
        if (!merged.overlaps(range))
            continue;
        const bool inside = merged.top >= range.top && merged.bottom <= range.bottom
                            && merged.left >= range.left && merged.right <= range.right;
        if (!inside)
            return true;
    }
    return false;
}

void MergedRanges::show(WorkbookSheet *sheet)
{
    sheet->clearSpans();
    for (const SheetLayout::Range &range : sheet->layout.merges) {
        // Ranges that reach past the sheet get no span.
        if (range.bottom >= sheet->rowCount() || range.right >= sheet->columnCount())
            continue;
        sheet->setSpan(range.top, range.left, range.bottom - range.top + 1,
                       range.right - range.left + 1);
    }
}
