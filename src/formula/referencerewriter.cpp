/*
 * Rewrites a formula's cell references when rows or columns of a sheet are inserted or deleted,
 * when the formula is moved by an offset, and when it is moved with rows and columns swapped. Each
 * entry point parses the text after the first "=" into a tree, then walks its reference nodes,
 * computes new bounds on a copy of each reference and splices the reprinted reference into a copy
 * of the formula text. A reference that falls off the sheet becomes "#REF!", keeping any sheet
 * prefix that was written. Text between references, and any reference whose bounds did not change,
 * is copied exactly as written. A text with no "=" or one that does not parse gives no result.
 */
#include "formula/referencerewriter.h"

#include "cells/rowchange.h"
#include "cells/sheetlimits.h"
#include "formula/formulaparser.h"
#include "formula/formulatree.h"

#include <algorithm>
#include <utility>

namespace {

// Moves the span of rows (or columns) from `first` to `last`, written in either order, along
// with the change; false when nothing of it is left or the whole of it would be pushed past the
// last row or column a sheet has. A range pushed partly past the end keeps what stays inside.
bool move_span(int &first, int &last, const RowChange &change, int limit)
{
    // A span written bottom to top, such as rows 5 to 2, is worked on as low 2 and high 5 and is
    // written back in its first direction at the end.
    const bool upwards = first > last;
    int low = upwards ? last : first;
    int high = upwards ? first : last;
    // Both ends move, then the span is clipped to the sheet. Say the limit is 100 and moved maps
    // 90 to 95 and 98 to 103: high is clipped to 99. Had low become 100, the whole span would be
    // past the end and gone.
    if (change.is_insertion()) {
        low = change.moved(low);
        high = change.moved(high);
        if (low >= limit)
            return false;
        high = std::min(high, limit - 1);
    } else {
        // Each step passes a deleted row, so this costs no more than the deletion's size.
        while (low <= high && change.is_deleted(low))
            ++low;
        // Only deleted rows at the two ends are trimmed; deleted rows inside the span just shrink
        // it through moved. For example, with rows 3 and 4 deleted, span 3..7 starts from 5 before
        // mapping.
        while (high >= low && change.is_deleted(high))
            --high;
        // Every row of the span was deleted.
        if (low > high)
            return false;
        low = change.moved(low);
        high = change.moved(high);
    }
    first = upwards ? high : low;
    last = upwards ? low : high;
    return true;
}

} // namespace

// Uses the same rewriting as columns, told to move top and bottom.
std::optional<QString> ReferenceRewriter::shift_rows(QStringView formula,
                                                     QStringView own_sheet,
                                                     QStringView sheet,
                                                     const RowChange &change,
                                                     const QStringList &sheet_order)
{
    return _shift(formula, own_sheet, sheet, change, true, sheet_order);
}

// A positive count is an insertion of that many columns at `at`, and a negative one deletes
// columns `at` to `at - count - 1`. For example, at 2 and count -3 delete columns 2, 3 and 4. The
// empty sheet order means a reference spanning sheets never matches and is left as written.
std::optional<QString> ReferenceRewriter::shift_columns(
    QStringView formula, QStringView own_sheet, QStringView sheet, int at, int count)
{
    RowChange change = RowChange::insertion(at, std::max(count, 0));
    if (count < 0) {
        QVector<int> deleted;
        for (int col = at; col < at - count; ++col)
            deleted.append(col);
        change = RowChange::deletion(deleted);
    }
    return _shift(formula, own_sheet, sheet, change, false, {});
}

std::optional<QString> ReferenceRewriter::shift_columns(QStringView formula,
                                                        QStringView own_sheet,
                                                        QStringView sheet,
                                                        const RowChange &change,
                                                        const QStringList &sheet_order)
{
    return _shift(formula, own_sheet, sheet, change, false, sheet_order);
}

std::optional<QString> ReferenceRewriter::_shift(QStringView formula,
                                                 QStringView own_sheet,
                                                 QStringView sheet,
                                                 const RowChange &change,
                                                 bool rows,
                                                 const QStringList &sheet_order)
{
    // The tree's positions count from the first character after "=".
    qsizetype body = formula.indexOf(QLatin1Char('='));
    if (body < 0)
        return std::nullopt;
    // body now indexes the first character after "=". Everything before it is copied through by
    // the first splice, because last starts at 0.
    ++body;
    const auto tree = FormulaParser::parse(formula.mid(body));
    if (!tree)
        return std::nullopt;
    QString out;
    qsizetype last = 0;
    // This check comes after parsing, so an unparsable formula gives no result even when nothing
    // changes.
    if (change.count == 0)
        return formula.toString();
    for (const FormulaTree::Node &node : tree->nodes) {
        if (node.op != FormulaTree::Op::Reference)
            continue;
        // A copy, so its new bounds can be compared with the parsed ones below.
        FormulaTree::Reference ref = tree->references[static_cast<size_t>(node.index)];
        // For example, with tabs Jan, Feb and Mar, a reference to Jan:Mar moves with a change on
        // Feb. It is left alone when either end or the changed sheet is not in the order, or when
        // the changed sheet lies outside the span. The span may be written in either tab order.
        if (!ref.last_sheet.isEmpty()) {
            // A span of sheets moves with a change on any sheet inside it, in tab order.
            const auto place = [&](QStringView name) {
                for (int i = 0; i < sheet_order.size(); ++i) {
                    if (QStringView(sheet_order.at(i)).compare(name, Qt::CaseInsensitive) == 0)
                        return i;
                }
                return -1;
            };
            const int first = place(ref.sheet);
            const int last = place(ref.last_sheet);
            const int changed = place(sheet);
            if (first < 0 || last < 0 || changed < std::min(first, last)
                || changed > std::max(first, last))
                continue;
        } else {
            // A reference without a sheet names the formula's own sheet; names compare without
            // case.
            const QStringView named = ref.has_sheet ? QStringView(ref.sheet) : own_sheet;
            if (named.compare(sheet, Qt::CaseInsensitive) != 0)
                continue;
        }
        using Shape = FormulaTree::Reference::Shape;
        bool kept = true;
        // Whole-column references ignore row changes, and whole-row references ignore column
        // changes.
        if (rows && ref.shape != Shape::Columns)
            kept = move_span(ref.top, ref.bottom, change, SheetLimits::max_rows);
        else if (!rows && ref.shape != Shape::Rows)
            kept = move_span(ref.left, ref.right, change, SheetLimits::max_columns);
        const FormulaTree::Reference &before = tree->references[static_cast<size_t>(node.index)];
        // A reference whose bounds did not change keeps its original text.
        if (kept && ref.top == before.top && ref.bottom == before.bottom && ref.left == before.left
            && ref.right == before.right)
            continue;
        // A sheet the reference takes from the range it continues was not written: it stays so.
        const bool prefixed = ref.has_sheet && !ref.sheet_implied;
        // The prefix is only used when the reference is lost and becomes "#REF!".
        QString prefix
            = prefixed ? FormulaTree::quote_sheet(ref.sheet) + QLatin1Char('!') : QString();
        if (!ref.last_sheet.isEmpty()) {
            const QString span = ref.sheet + QLatin1Char(':') + ref.last_sheet;
            // A sheet span is quoted as one name unless both of its names are plain.
            prefix = (FormulaParser::is_plain_sheet_name(ref.sheet)
                              && FormulaParser::is_plain_sheet_name(ref.last_sheet)
                          ? span
                          : FormulaTree::quote_sheet(span))
                     + QLatin1Char('!');
        }
        const QString text
            = kept ? FormulaTree::print_reference(ref) : prefix + QStringLiteral("#REF!");
        // Splices in the new text: first the text since the previous reference, then the new
        // reference, then skip the old reference's characters. This relies on the tree's nodes
        // coming in order of their start.
        const qsizetype start = body + node.start;
        out.append(formula.mid(last, start - last));
        out.append(text);
        last = start + node.length;
    }
    // The text after the last rewritten reference.
    out.append(formula.mid(last));
    return out;
}

std::optional<QString> ReferenceRewriter::move_relative(QStringView formula, int rows, int columns)
{
    std::vector<std::optional<QString>> moved = move_relative_steps(formula, {{rows, columns}});
    // A single step always gives exactly one entry.
    return std::move(moved.front());
}

std::vector<std::optional<QString>>
ReferenceRewriter::move_relative_steps(QStringView formula,
                                       const std::vector<std::pair<int, int>> &steps)
{
    // The formula is parsed once for all steps. When it has no "=" or does not parse, every entry
    // is empty.
    std::vector<std::optional<QString>> results(steps.size());
    qsizetype body = formula.indexOf(QLatin1Char('='));
    if (body < 0)
        return results;
    ++body;
    const auto tree = FormulaParser::parse(formula.mid(body));
    if (!tree)
        return results;
    // One end of a reference moved; false when it leaves the sheet.
    auto move = [](int &value, bool absolute, int by, int limit) {
        if (absolute)
            return true;
        const qint64 moved = qint64(value) + by;
        if (moved < 0 || moved >= limit)
            return false;
        value = int(moved);
        return true;
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const auto [rows, columns] = steps[i];
        // A zero step returns the text unchanged without splicing.
        if (rows == 0 && columns == 0) {
            results[i] = formula.toString();
            continue;
        }
        QString out;
        out.reserve(formula.size() + 8);
        qsizetype last = 0;
        for (const FormulaTree::Node &node : tree->nodes) {
            if (node.op != FormulaTree::Op::Reference)
                continue;
            FormulaTree::Reference ref = tree->references[static_cast<size_t>(node.index)];
            using Shape = FormulaTree::Reference::Shape;
            bool kept = true;
            // If any moved end leaves the sheet, the whole reference becomes "#REF!".
            if (ref.shape != Shape::Columns) {
                kept = move(ref.top, ref.top_absolute, rows, SheetLimits::max_rows)
                       && move(ref.bottom, ref.bottom_absolute, rows, SheetLimits::max_rows);
            }
            if (kept && ref.shape != Shape::Rows) {
                kept = move(ref.left, ref.left_absolute, columns, SheetLimits::max_columns)
                       && move(ref.right, ref.right_absolute, columns, SheetLimits::max_columns);
            }
            const FormulaTree::Reference &before
                = tree->references[static_cast<size_t>(node.index)];
            if (kept && ref.top == before.top && ref.bottom == before.bottom
                && ref.left == before.left && ref.right == before.right)
                continue;
            const bool prefixed = ref.has_sheet && !ref.sheet_implied;
            const QString text
                = kept ? FormulaTree::print_reference(ref)
                       : (prefixed ? FormulaTree::quote_sheet(ref.sheet) + QLatin1Char('!')
                                   : QString())
                             + QStringLiteral("#REF!");
            const qsizetype start = body + node.start;
            out.append(formula.mid(last, start - last));
            out.append(text);
            last = start + node.length;
        }
        out.append(formula.mid(last));
        results[i] = std::move(out);
    }
    return results;
}

// The formula moves from (from_row, from_col) to (to_row, to_col) with rows and columns swapped.
// Unlike the other entry points, it returns a result when nothing moves, as long as the formula
// parses.
std::optional<QString> ReferenceRewriter::transpose_relative(
    QStringView formula, int from_row, int from_col, int to_row, int to_col)
{
    qsizetype body = formula.indexOf(QLatin1Char('='));
    if (body < 0)
        return std::nullopt;
    ++body;
    const auto tree = FormulaParser::parse(formula.mid(body));
    if (!tree)
        return std::nullopt;
    // A bound is inside when 0 <= value < limit.
    auto inside = [](qint64 value, int limit) { return value >= 0 && value < limit; };
    auto move = [&inside](int &value, bool absolute, qint64 by, int limit) {
        if (absolute)
            return true;
        const qint64 moved = value + by;
        if (!inside(moved, limit))
            return false;
        value = int(moved);
        return true;
    };
    QString out;
    qsizetype last = 0;
    for (const FormulaTree::Node &node : tree->nodes) {
        if (node.op != FormulaTree::Op::Reference)
            continue;
        const FormulaTree::Reference &before = tree->references[static_cast<size_t>(node.index)];
        FormulaTree::Reference ref = before;
        using Shape = FormulaTree::Reference::Shape;
        bool kept = true;
        // Only a cell or area with all four ends relative has its offsets swapped. Any other
        // reference shifts each relative end by the plain offset, and its absolute ends stay.
        const bool turns = (ref.shape == Shape::Cell || ref.shape == Shape::Area)
                           && !ref.top_absolute && !ref.bottom_absolute && !ref.left_absolute
                           && !ref.right_absolute;
        if (turns) {
            // The column offset becomes the row offset, and the reverse. For example, a formula at
            // (1,1) that reads (2,3), moved to (5,5), gets top = 5 + 3 - 1 = 7 and left = 5 + 2 -
            // 1 = 6.
            const qint64 top = qint64(to_row) + before.left - from_col;
            const qint64 bottom = qint64(to_row) + before.right - from_col;
            const qint64 left = qint64(to_col) + before.top - from_row;
            const qint64 right = qint64(to_col) + before.bottom - from_row;
            // The bounds are written back only when all four fall on the sheet; otherwise the
            // reference becomes "#REF!".
            kept = inside(top, SheetLimits::max_rows) && inside(bottom, SheetLimits::max_rows)
                   && inside(left, SheetLimits::max_columns)
                   && inside(right, SheetLimits::max_columns);
            if (kept) {
                ref.top = int(top);
                ref.bottom = int(bottom);
                ref.left = int(left);
                ref.right = int(right);
            }
        } else {
            if (ref.shape != Shape::Columns) {
                kept = move(ref.top, ref.top_absolute, qint64(to_row) - from_row,
                            SheetLimits::max_rows)
                       && move(ref.bottom, ref.bottom_absolute, qint64(to_row) - from_row,
                               SheetLimits::max_rows);
            }
            if (kept && ref.shape != Shape::Rows) {
                kept = move(ref.left, ref.left_absolute, qint64(to_col) - from_col,
                            SheetLimits::max_columns)
                       && move(ref.right, ref.right_absolute, qint64(to_col) - from_col,
                               SheetLimits::max_columns);
            }
        }
        if (kept && ref.top == before.top && ref.bottom == before.bottom && ref.left == before.left
            && ref.right == before.right)
            continue;
        // A sheet prefix taken from the range the reference continues was never written, so it is
        // not added here.
        const bool prefixed = ref.has_sheet && !ref.sheet_implied;
        const QString text
            = kept ? FormulaTree::print_reference(ref)
                   : (prefixed ? FormulaTree::quote_sheet(ref.sheet) + QLatin1Char('!') : QString())
                         + QStringLiteral("#REF!");
        const qsizetype start = body + node.start;
        out.append(formula.mid(last, start - last));
        out.append(text);
        last = start + node.length;
    }
    out.append(formula.mid(last));
    return out;
}
