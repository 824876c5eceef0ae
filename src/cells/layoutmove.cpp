/*
 * Moves the parts of a sheet layout that stand on rows or columns after a RowChange. moved_span
 * shifts or shrinks a first-to-last span, and moved_cell moves one index or drops it. follow_rows
 * and follow_columns apply them to notes, links, validations and the autofilter, then to row
 * records, or to merges and column-width runs. keep and restore copy the same fields through one
 * template, so undo restores exactly what a change can alter.
 */
#include "cells/layoutmove.h"

#include "cells/celladdress.h"
#include "cells/sheetlimits.h"

#include <QStringList>

#include <algorithm>

namespace {
// The first and last of a span of rows (columns) after the change, or nothing when all of it went.
// What an insertion pushes past the grid's end (`limit` rows or columns) is gone.
std::optional<std::pair<int, int>>
moved_span(int first, int last, const RowChange &change, int limit)
{
    // Insertion example: a span of 3..5 with 2 inserted at position 4 keeps first at 3 and moves
    // last to 7, so the span grows.
    if (change.is_insertion()) {
        if (first >= change.position)
            first += change.count;
        if (last >= change.position)
            last += change.count;
        // If the first index is pushed past the grid, the whole span is gone. Otherwise only its
        // tail is cut at limit - 1.
        if (first >= limit)
            return std::nullopt;
        return std::make_pair(first, std::min(last, limit - 1));
    }
    const auto &deleted = change.deleted;
    // The bound searches need `deleted` sorted in ascending order. Example: with deleted {2, 4, 9}
    // and span 3..6, removed_before is 1 and removed_through is 2, so size is 3 and the result is
    // 2..4.
    const int removed_before
        = int(std::lower_bound(deleted.begin(), deleted.end(), first) - deleted.begin());
    const int removed_through
        = int(std::upper_bound(deleted.begin(), deleted.end(), last) - deleted.begin());
    const int size = last - first + 1 - (removed_through - removed_before);
    if (size <= 0)
        return std::nullopt;
    return std::make_pair(first - removed_before, first - removed_before + size - 1);
}

// A cell that moves with its row (column): its new place, or nothing when it was deleted.
std::optional<int> moved_cell(int index, const RowChange &change, int limit)
{
    // A deleted index disappears. On an insertion only an index pushed to the limit or past it
    // disappears.
    if (!change.is_insertion() && change.is_deleted(index))
        return std::nullopt;
    const int moved = change.moved(index);
    if (moved >= limit)
        return std::nullopt;
    return moved;
}

int limit_of(bool rows)
{
    return rows ? SheetLimits::max_rows : SheetLimits::max_columns;
}

template <typename Marked>
void move_marked(QVector<Marked> &marked, const RowChange &change, int Marked::*index, int limit)
{
    QVector<Marked> kept;
    kept.reserve(marked.size());
    // Each mark is a copy whose index field, the row or column chosen through the member pointer,
    // is rewritten. Survivors keep their order.
    for (Marked mark : marked) {
        const auto place = moved_cell(mark.*index, change, limit);
        if (!place)
            continue;
        mark.*index = *place;
        kept.append(mark);
    }
    marked = kept;
}

std::optional<SheetLayout::Range> parse_range(const QString &text)
{
    // "A1:B3" gives two ends. A single "D5" gives one part, used as both ends. More than one ":"
    // is unreadable.
    const QStringList ends = text.split(QLatin1Char(':'));
    if (ends.size() > 2)
        return std::nullopt;
    const auto first = CellAddress::parse(ends.first());
    const auto last = CellAddress::parse(ends.last());
    if (!first || !last)
        return std::nullopt;
    SheetLayout::Range range;
    // The corners are put in order, so "B3:A1" gives left 0, right 1, top 0 and bottom 2.
    range.left = std::min(first->first, last->first);
    range.right = std::max(first->first, last->first);
    range.top = std::min(first->second, last->second);
    range.bottom = std::max(first->second, last->second);
    return range;
}

void move_ranges(QVector<SheetLayout::Range> &ranges, const RowChange &change, bool rows)
{
    QVector<SheetLayout::Range> kept;
    kept.reserve(ranges.size());
    for (const SheetLayout::Range &range : ranges) {
        if (const auto moved = LayoutMove::moved(range, change, rows))
            kept.append(*moved);
    }
    ranges = kept;
}

void move_validations(SheetLayout &layout, const RowChange &change, bool rows)
{
    QVector<SheetLayout::Validation> kept;
    kept.reserve(layout.validations.size());
    for (SheetLayout::Validation validation : layout.validations) {
        // A validation is dropped once none of its ranges is left.
        validation.ranges = LayoutMove::moved_ranges(validation.ranges, change, rows);
        if (!validation.ranges.isEmpty())
            kept.append(validation);
    }
    layout.validations = kept;
}

void move_autofilter(SheetLayout &layout, const RowChange &change, bool rows)
{
    if (!layout.has_autofilter)
        return;
    const auto moved = LayoutMove::moved(layout.autofilter, change, rows);
    // The filter is switched off when all its rows or columns are deleted.
    layout.has_autofilter = bool(moved);
    if (moved)
        layout.autofilter = *moved;
}

// What stands on cells follows rows and columns alike.
void move_cell_parts(SheetLayout &layout, const RowChange &change, bool rows)
{
    const int limit = limit_of(rows);
    move_marked(layout.notes, change, rows ? &SheetLayout::Note::row : &SheetLayout::Note::col,
                limit);
    move_marked(layout.links, change, rows ? &SheetLayout::Link::row : &SheetLayout::Link::col,
                limit);
    move_validations(layout, change, rows);
    move_autofilter(layout, change, rows);
}

// The parts of a layout that a change of rows or columns may alter, from a layout to what is
// kept of it or back; one list, so that keeping and restoring cannot part ways.
template <typename To, typename From> void copy_moving_parts(To &to, const From &from)
{
    // Keep and restore share this single list, so a field added here is both saved and put back.
    to.notes = from.notes;
    to.links = from.links;
    to.validations = from.validations;
    to.rows = from.rows;
    to.columns = from.columns;
    to.merges = from.merges;
    to.has_autofilter = from.has_autofilter;
    to.autofilter = from.autofilter;
}
} // namespace

LayoutMove::Kept LayoutMove::keep(const SheetLayout &layout)
{
    Kept kept;
    copy_moving_parts(kept, layout);
    return kept;
}

void LayoutMove::restore(SheetLayout &layout, const Kept &kept)
{
    copy_moving_parts(layout, kept);
}

std::optional<SheetLayout::Range>
LayoutMove::moved(const SheetLayout::Range &range, const RowChange &change, bool rows)
{
    SheetLayout::Range result = range;
    // References into the copy let one code path serve rows (top and bottom) and columns (left and
    // right).
    int &first = rows ? result.top : result.left;
    int &last = rows ? result.bottom : result.right;
    const auto span = moved_span(first, last, change, limit_of(rows));
    if (!span)
        return std::nullopt;
    first = span->first;
    last = span->second;
    return result;
}

QString LayoutMove::moved_ranges(const QString &ranges, const RowChange &change, bool rows)
{
    QStringList kept;
    // Parts are separated by spaces. A part that names no cells is kept as written, a fully
    // deleted range is dropped, and a single cell is written without ":".
    for (const QString &part : ranges.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const auto range = parse_range(part);
        if (!range) {
            kept.append(part);
            continue;
        }
        const auto moved = LayoutMove::moved(*range, change, rows);
        if (!moved)
            continue;
        const QString first = CellAddress::name(moved->top, moved->left);
        kept.append(moved->top == moved->bottom && moved->left == moved->right
                        ? first
                        : first + QLatin1Char(':')
                              + CellAddress::name(moved->bottom, moved->right));
    }
    return kept.join(QLatin1Char(' '));
}

void LayoutMove::follow_rows(SheetLayout &layout, const RowChange &change)
{
    move_cell_parts(layout, change, true);
    // Row records carry an index each and are dropped when their row is deleted or pushed off the
    // grid.
    move_marked(layout.rows, change, &SheetLayout::Row::row, limit_of(true));
}

void LayoutMove::follow_columns(SheetLayout &layout, const RowChange &change)
{
    move_cell_parts(layout, change, false);
    // Merged ranges lose their deleted columns; one left a single cell is no longer merged.
    move_ranges(layout.merges, change, false);
    // A merge of one cell merges nothing, so it is removed.
    layout.merges.erase(std::remove_if(layout.merges.begin(), layout.merges.end(),
                                       [](const SheetLayout::Range &range) {
                                           return range.top == range.bottom
                                                  && range.left == range.right;
                                       }),
                        layout.merges.end());
    // A file's run of columns of one width shrinks and grows as a range does.
    QVector<SheetLayout::Columns> spans;
    for (SheetLayout::Columns span : qAsConst(layout.columns)) {
        // A run of equal-width columns is moved like a span: it is cut by deletions, stretched by
        // insertions inside it, and dropped when it is gone entirely.
        const auto moved = moved_span(span.first, span.last, change, limit_of(false));
        if (!moved)
            continue;
        span.first = moved->first;
        span.last = moved->second;
        spans.append(span);
    }
    layout.columns = spans;
}
