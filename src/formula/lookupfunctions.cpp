/*
 * Implements the lookup and reference functions and their entry table. VLOOKUP, HLOOKUP, MATCH,
 * XMATCH, XLOOKUP and LOOKUP each view a table as a Line, one column or row of a reference or
 * array whose cells are read on demand. They search it with `exact_position`, `sorted_position` or
 * `x_position`, and the position found then picks a cell from another line or a result range.
 * Exact searches over references longer than eight cells use the run's LookupCache when the source
 * provides one. INDEX, OFFSET, INDIRECT and XLOOKUP can return references rather than values.
 */
#include "formula/lookupfunctions.h"

#include "cells/sheetlimits.h"
#include "formula/cellsource.h"
#include "formula/criteria.h"
#include "formula/formulaevaluator.h"
#include "formula/formulaparser.h"
#include "formula/lookupcache.h"

#include <algorithm>
#include <cmath>

namespace {

using Error = FormulaValue::Error;
using Entry = FunctionEntry;
constexpr int many = FunctionCall::many;

FormulaValue error(Error code)
{
    return FormulaValue::error(code);
}

FormulaValue number(double value)
{
    return FunctionCall::number(value);
}

// The values of a one-dimensional line of a lookup: a column or a row of a reference or array.
struct Line
{
    const FormulaValue *holder;
    CellSource *source;
    bool by_column;
    // The column (when `by_column`) or row within the holder that the line runs along, counted
    // from the holder's first column or row.
    int fixed;
    // How many cells are searched. The line starts at the holder's first row or column.
    int length;

    // `i` counts along the line. Array items are addressed by row, then column; references are
    // read from the source relative to the area's top-left cell.
    FormulaValue at(int i) const
    {
        if (holder->is_array()) {
            return by_column ? holder->items().at(i, fixed) : holder->items().at(fixed, i);
        }
        const FormulaValue::Area &area = holder->area();
        return by_column ? source->cell(area.sheet, area.top + i, area.left + fixed)
                         : source->cell(area.sheet, area.top + fixed, area.left + i);
    }
};

// Arrays give their full size. References are clipped to the sheet, and an area wholly off the
// sheet gives 0. The length is measured from the area's own top or left, not the clipped one, so
// positions stay relative to the area: top 2 and clipped bottom 9 give 8 cells.
int line_length(const FormulaValue &holder, bool by_column, CellSource &source)
{
    if (holder.is_array())
        return by_column ? holder.items().rows : holder.items().columns;
    FormulaValue::Area clipped;
    if (!FormulaEvaluator::clip(holder.area(), source, &clipped))
        return 0;
    // Cells past the sheet are empty and match no lookup value.
    const FormulaValue::Area &area = holder.area();
    return by_column ? clipped.bottom - area.top + 1 : clipped.right - area.left + 1;
}

// The position of an exact match, -1 when there is none. Tables that are references are looked
// up through the run's index; a text with wildcards is matched cell by cell.
int exact_position(const Line &line, const FormulaValue &value, CellSource &source)
{
    // A text lookup value with wildcards is matched against case-folded texts. Non-text cells
    // never match a pattern, and the first match wins.
    const bool pattern = value.is_text() && Criteria::has_wildcards(value.as_text());
    if (pattern) {
        const QString folded = value.as_text().toCaseFolded();
        for (int i = 0; i < line.length; ++i) {
            const FormulaValue cell = line.at(i);
            if (cell.is_text() && Criteria::wildcard_match(folded, cell.as_text().toCaseFolded()))
                return i;
        }
        return -1;
    }
    LookupCache *cache = source.lookups();
    // Only references longer than 8 cells use the cache; arrays and short lines are scanned
    // directly. The index needs a real sheet number, so a sheet below 0 is replaced by the
    // formula's own sheet.
    if (cache && line.holder->is_reference() && line.length > 8) {
        const FormulaValue::Area &area = line.holder->area();
        const int sheet = area.sheet < 0 ? source.own_sheet() : area.sheet;
        // The rectangle passed spans just the searched line: one column from `top` to `top +
        // length - 1`, or one row across.
        const LookupCache::Index &index
            = line.by_column
                  ? cache->index(source, sheet, area.top, area.left + line.fixed,
                                 area.top + line.length - 1, area.left + line.fixed, true)
                  : cache->index(source, sheet, area.top + line.fixed, area.left,
                                 area.top + line.fixed, area.left + line.length - 1, false);
        return index.find(value);
    }
    // The scan requires the same kind, so the number 1 does not match the text "1". The first
    // match wins, as in the index.
    for (int i = 0; i < line.length; ++i) {
        const FormulaValue cell = line.at(i);
        if (cell.kind() == value.kind() && FormulaEvaluator::compare(cell, value) == 0)
            return i;
    }
    return -1;
}

// In a line sorted ascending (descending for `descending`), the last position whose value is
// not past the lookup value, by halving; -1 when the first one already is. Values of another
// kind than the lookup value count as past it.
int sorted_position(const Line &line, const FormulaValue &value, bool descending)
{
    // Binary search over the line. A cell of another kind sends the search left, as if it were
    // past the value.
    int low = 0;
    int high = line.length - 1;
    int found = -1;
    const bool text = value.is_text();
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const FormulaValue cell = line.at(middle);
        // A text value compares only with texts. Any other value compares with numbers and
        // booleans, and then booleans only with booleans.
        bool comparable = text ? cell.is_text() : (cell.is_number() || cell.is_boolean());
        if (comparable && (cell.is_boolean() != value.is_boolean()))
            comparable = false;
        if (!comparable) {
            high = middle - 1;
            continue;
        }
        const int order = FormulaEvaluator::compare(cell, value);
        // Every cell not past the value moves `found` right, so among equal values the last one is
        // returned. Searching 1,2,2,3 for 2 visits positions 1, 2 and 3 and returns 2. For
        // 10,20,30 and 25 it returns 1. For the descending 30,20,10 and 25, the test becomes "not
        // smaller", so it returns 0.
        if (descending ? order >= 0 : order <= 0) {
            found = middle;
            if (order == 0 && !descending) {
                low = middle + 1;
                continue;
            }
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return found;
}

template <bool by_column> FormulaValue lookup(FunctionCall &call)
{
    const FormulaValue value = call.scalar(0);
    if (value.is_error())
        return value;
    const FormulaValue &table = call.args[1];
    if (!table.is_reference() && !table.is_array())
        return error(Error::Value);
    const FormulaValue index_value = call.numeric(2);
    if (index_value.is_error())
        return index_value;
    // The 1-based column (or row) number becomes an offset: 3 in VLOOKUP(x,A1:C9,3) gives offset
    // 2, column C.
    const int offset = FunctionCall::whole(index_value.as_number()) - 1;
    bool sorted = true;
    // A given fourth argument decides the search. One that is present but empty, as in
    // VLOOKUP(x,t,2,), means an exact search.
    if (call.has(3)) {
        const FormulaValue flag = call.logical(3);
        if (flag.is_error())
            return flag;
        sorted = flag.as_boolean();
    } else if (call.args.size() > 3) {
        sorted = false;
    }

    // Width across the search direction: columns for VLOOKUP, rows for HLOOKUP. An offset below 0
    // gives #VALUE!, and one past the width gives #REF!.
    const int width = table.is_array() ? (by_column ? table.items().columns : table.items().rows)
                                       : (by_column ? table.area().columns() : table.area().rows());
    if (offset < 0)
        return error(Error::Value);
    if (offset >= width)
        return error(Error::Ref);
    // The search runs down the first column (or along the first row). The result line has the same
    // length and is fixed at `offset`.
    const Line line{&table, &call.source, by_column, 0, line_length(table, by_column, call.source)};
    const int position
        = sorted ? sorted_position(line, value, false) : exact_position(line, value, call.source);
    if (position < 0)
        return error(Error::NA);
    const Line result{&table, &call.source, by_column, offset, line.length};
    const FormulaValue found = result.at(position);
    // An empty result cell gives 0.
    return found.is_empty() ? FormulaValue::number(0) : found;
}
FormulaValue match(FunctionCall &call)
{
    const FormulaValue value = call.scalar(0);
    if (value.is_error())
        return value;
    const FormulaValue &table = call.args[1];
    if (!table.is_reference() && !table.is_array())
        return error(Error::NA);
    // Type 1 finds the last value not above the lookup value in an ascending line. Type 0 finds an
    // exact match, and -1 finds the last value not below it in a descending line. Only the sign of
    // a given number counts, and an empty third argument means 0.
    int type = 1;
    if (call.has(2)) {
        const FormulaValue given = call.numeric(2);
        if (given.is_error())
            return given;
        type = given.as_number() > 0 ? 1 : (given.as_number() < 0 ? -1 : 0);
    } else if (call.args.size() > 2) {
        type = 0;
    }
    const int rows = table.is_array() ? table.items().rows : table.area().rows();
    const int columns = table.is_array() ? table.items().columns : table.area().columns();
    // The table must be one row or one column; a single cell is searched as a column. The position
    // returned is 1-based.
    if (rows != 1 && columns != 1)
        return error(Error::NA);
    const bool by_column = columns == 1;
    const Line line{&table, &call.source, by_column, 0, line_length(table, by_column, call.source)};
    int position;
    if (type == 0)
        position = exact_position(line, value, call.source);
    else
        position = sorted_position(line, value, type < 0);
    if (position < 0)
        return error(Error::NA);
    return number(position + 1);
}
FormulaValue index(FunctionCall &call)
{
    const FormulaValue &table = call.args[0];
    if (!table.is_reference() && !table.is_array())
        return error(Error::Value);
    const FormulaValue row_value = call.numeric(1);
    if (row_value.is_error())
        return row_value;
    // An index no table reaches is no reference, and no int can hold every double.
    const auto in_reach = [](double value) { return std::abs(value) < 1e9; };
    if (!in_reach(row_value.as_number()))
        return error(Error::Ref);
    // Truncation is toward zero: 2.9 gives 2, and -0.5 gives 0.
    int row = static_cast<int>(std::trunc(row_value.as_number()));
    int col = 0;
    if (call.has(2)) {
        const FormulaValue col_value = call.numeric(2);
        if (col_value.is_error())
            return col_value;
        if (!in_reach(col_value.as_number()))
            return error(Error::Ref);
        col = static_cast<int>(std::trunc(col_value.as_number()));
    }
    const int rows = table.is_array() ? table.items().rows : table.area().rows();
    const int columns = table.is_array() ? table.items().columns : table.area().columns();
    // One index into a single row picks a column.
    if (!call.has(2) && rows == 1 && columns > 1) {
        col = row;
        row = 1;
    } else if (!call.has(2) && columns == 1) {
        col = 1;
    }
    // For a reference, 0 keeps the whole height or width: INDEX(A1:C3,0,2) gives B1:B3, and
    // INDEX(A1:C3,2) gives A2:C2. For an array, 0 gives #VALUE!.
    if (row < 0 || col < 0 || row > rows || col > columns)
        return error(Error::Ref);
    if (table.is_array()) {
        if (row == 0 || col == 0)
            return error(Error::Value);
        return table.items().at(row - 1, col - 1);
    }
    const FormulaValue::Area &area = table.area();
    FormulaValue::Area picked = area;
    if (row > 0)
        picked.top = picked.bottom = area.top + row - 1;
    if (col > 0)
        picked.left = picked.right = area.left + col - 1;
    return FormulaValue::reference(picked);
}

FormulaValue choose(FunctionCall &call)
{
    double which;
    FormulaValue failure;
    // args[0] is the index and the choices start at args[1]. CHOOSE(2,"a","b") has a count of 3
    // and returns "b", while CHOOSE(3,"a","b") gives #VALUE!. The choice is returned as it stands,
    // so it may be a reference.
    if (!call.number_at(0, &which, &failure))
        return failure;
    const double n = std::trunc(which);
    if (n < 1 || n >= static_cast<double>(call.count()))
        return error(Error::Value);
    const FormulaValue &chosen = call.args[static_cast<size_t>(n)];
    return chosen.is_empty() ? number(0) : chosen;
}

FormulaValue array_value(FormulaValue::Array array)
{
    return FormulaValue::array(std::make_shared<FormulaValue::Array>(std::move(array)));
}

// ROW and COLUMN: of the formula's own cell, or of each row or column of a reference.
template <bool rows> FormulaValue row_or_column(FunctionCall &call)
{
    // Without an argument, the result is the formula's own row or column, 1-based. A source with
    // no own cell reports below 0, which gives #VALUE!.
    if (!call.has(0)) {
        const int own = rows ? call.source.own_row() : call.source.own_column();
        if (own < 0)
            return error(Error::Value);
        return number(own + 1);
    }
    const FormulaValue &arg = call.args[0];
    if (!arg.is_reference())
        return error(Error::Value);
    const FormulaValue::Area &area = arg.area();
    const int first = rows ? area.top : area.left;
    const int count = rows ? area.rows() : area.columns();
    // A whole column's million rows give its first row rather than an array that large.
    if (count == 1 || count > 100000)
        return number(first + 1);
    // Three rows starting at zero-based row 4 give the column array {5;6;7}. COLUMN builds a
    // single row instead.
    FormulaValue::Array out;
    out.rows = rows ? count : 1;
    out.columns = rows ? 1 : count;
    for (int i = 0; i < count; ++i)
        out.items.push_back(number(first + i + 1));
    return array_value(std::move(out));
}

template <bool rows> FormulaValue rows_or_columns(FunctionCall &call)
{
    const FormulaValue &arg = call.args[0];
    if (arg.is_error())
        return arg;
    int r;
    int c;
    FunctionCall::shape(arg, &r, &c);
    return number(rows ? r : c);
}

FormulaValue transpose(FunctionCall &call)
{
    const FormulaValue::Array table = call.table(0);
    FormulaValue::Array out;
    out.rows = table.columns;
    out.columns = table.rows;
    out.items.reserve(table.items.size());
    for (int r = 0; r < out.rows; ++r) {
        for (int c = 0; c < out.columns; ++c) {
            // Output cell (r, c) takes input cell (c, r), so a 2×3 table becomes 3×2. Empty cells
            // become 0.
            const FormulaValue &item = table.at(c, r);
            out.items.push_back(item.is_empty() ? number(0) : item);
        }
    }
    return array_value(std::move(out));
}

// A position in a line of a lookup by the rules of XLOOKUP and XMATCH: `mode` 0 exact, -1 exact
// or the next smaller, 1 exact or the next larger, 2 with wildcards; `backwards` from the end.
int x_position(const Line &line, const FormulaValue &value, int mode, bool backwards)
{
    // A linear scan, so modes -1 and 1 need no sorted line. Only cells of the lookup value's kind
    // are compared, and an exact match returns at once. Otherwise `best` keeps the nearest smaller
    // or larger value, and a strict comparison keeps the first of equal candidates in scan order.
    // For 10,30,20, value 25 and mode -1, the result is 2.
    int best = -1;
    // Mode 2 with a non-text value is not a pattern search, and since it is neither -1 nor 1, it
    // finds exact matches only.
    const bool pattern = mode == 2 && value.is_text();
    const QString folded = pattern ? value.as_text().toCaseFolded() : QString();
    for (int k = 0; k < line.length; ++k) {
        const int i = backwards ? line.length - 1 - k : k;
        const FormulaValue cell = line.at(i);
        if (pattern) {
            if (cell.is_text() && Criteria::wildcard_match(folded, cell.as_text().toCaseFolded()))
                return i;
            continue;
        }
        const bool comparable = (cell.is_text() && value.is_text())
                                || (cell.is_boolean() && value.is_boolean())
                                || (cell.is_number() && value.is_number());
        if (!comparable)
            continue;
        const int order = FormulaEvaluator::compare(cell, value);
        if (order == 0)
            return i;
        if (mode == -1 && order < 0
            && (best < 0 || FormulaEvaluator::compare(cell, line.at(best)) > 0))
            best = i;
        if (mode == 1 && order > 0
            && (best < 0 || FormulaEvaluator::compare(cell, line.at(best)) < 0))
            best = i;
    }
    return best;
}

bool x_modes(FunctionCall &call, size_t at, int *mode, bool *backwards, FormulaValue *failure)
{
    double given[2];
    // A missing match mode defaults to 0 and a missing search mode to 1.
    if (!call.number_at(at, &given[0], failure, 0)
        || !call.number_at(at + 1, &given[1], failure, 1))
        return false;
    *mode = FunctionCall::whole(given[0]);
    const int search = FunctionCall::whole(given[1]);
    if (*mode < -1 || *mode > 2 || (search != 1 && search != -1 && search != 2 && search != -2)) {
        *failure = error(Error::Value);
        return false;
    }
    *backwards = search == -1;
    return true;
}

FormulaValue xmatch(FunctionCall &call)
{
    const FormulaValue value = call.scalar(0);
    if (value.is_error())
        return value;
    const FormulaValue &table = call.args[1];
    int rows;
    int columns;
    FunctionCall::shape(table, &rows, &columns);
    if ((!table.is_reference() && !table.is_array()) || (rows != 1 && columns != 1))
        return error(Error::Value);
    int mode;
    bool backwards;
    FormulaValue failure;
    if (!x_modes(call, 2, &mode, &backwards, &failure))
        return failure;
    const bool by_column = columns == 1;
    const Line line{&table, &call.source, by_column, 0, line_length(table, by_column, call.source)};
    const int position = x_position(line, value, mode, backwards);
    if (position < 0)
        return error(Error::NA);
    return number(position + 1);
}

FormulaValue xlookup(FunctionCall &call)
{
    const FormulaValue value = call.scalar(0);
    if (value.is_error())
        return value;
    const FormulaValue &keys = call.args[1];
    const FormulaValue &results = call.args[2];
    int rows;
    int columns;
    int result_rows;
    int result_columns;
    FunctionCall::shape(keys, &rows, &columns);
    FunctionCall::shape(results, &result_rows, &result_columns);
    if ((!keys.is_reference() && !keys.is_array()) || (rows != 1 && columns != 1))
        return error(Error::Value);
    // Keys form a column only with more than one row, so a single cell is searched as a row. The
    // results must then match the keys' length along the search: rows for column keys, columns for
    // row keys.
    const bool by_column = columns == 1 && rows > 1;
    if (by_column ? result_rows != rows : result_columns != columns)
        return error(Error::Value);
    int mode;
    bool backwards;
    FormulaValue failure;
    if (!x_modes(call, 4, &mode, &backwards, &failure))
        return failure;
    const Line line{&keys, &call.source, by_column, 0, line_length(keys, by_column, call.source)};
    const int position = x_position(line, value, mode, backwards);
    if (position < 0) {
        // When nothing is found, a given, non-empty fourth argument is returned as it stands.
        if (call.count() > 3 && !call.args[3].is_empty())
            return call.args[3];
        return error(Error::NA);
    }
    // The row (or column) of the results at the position: a reference where they are one.
    if (results.is_reference()) {
        FormulaValue::Area area = results.area();
        // Keys A2:A10, results B2:D10 and position 3 give B5:D5.
        if (by_column)
            area.top = area.bottom = area.top + position;
        else
            area.left = area.right = area.left + position;
        return FormulaValue::reference(area);
    }
    // A result that is neither a reference nor an array is returned whole.
    if (!results.is_array())
        return results;
    const FormulaValue::Array &items = results.items();
    FormulaValue::Array out;
    out.rows = by_column ? 1 : items.rows;
    out.columns = by_column ? items.columns : 1;
    for (int r = 0; r < out.rows; ++r) {
        for (int c = 0; c < out.columns; ++c)
            out.items.push_back(by_column ? items.at(position, c) : items.at(r, position));
    }
    // A single picked item is returned itself rather than as a 1×1 array.
    return out.items.size() == 1 ? out.items.front() : array_value(std::move(out));
}

// LOOKUP in a sorted line, the value from the same place of the results or of the table's last
// row or column.
FormulaValue lookup_sorted(FunctionCall &call)
{
    const FormulaValue value = call.scalar(0);
    if (value.is_error())
        return value;
    const FormulaValue &table = call.args[1];
    if (!table.is_reference() && !table.is_array())
        return error(Error::NA);
    int rows;
    int columns;
    FunctionCall::shape(table, &rows, &columns);
    // A table wider than high is searched along its first row.
    const bool by_column = !(columns > rows);
    const Line line{&table, &call.source, by_column, 0, line_length(table, by_column, call.source)};
    const int position = sorted_position(line, value, false);
    if (position < 0)
        return error(Error::NA);
    // With two arguments, the value comes from the last column (or row) at the found position. For
    // A1:B5, which is searched down column A, that is column B.
    if (call.count() < 3) {
        const Line last{&table, &call.source, by_column, (by_column ? columns : rows) - 1,
                        line.length};
        const FormulaValue found = last.at(position);
        return found.is_empty() ? number(0) : found;
    }
    const FormulaValue &results = call.args[2];
    if (!results.is_reference() && !results.is_array())
        return error(Error::NA);
    int result_rows;
    int result_columns;
    FunctionCall::shape(results, &result_rows, &result_columns);
    // One-column results are read downward; anything else is read across from the results' first
    // row.
    const bool results_by_column = result_columns == 1;
    if (results.is_reference()) {
        const FormulaValue::Area &area = results.area();
        const FormulaValue found
            = results_by_column ? call.source.cell(area.sheet, area.top + position, area.left)
                                : call.source.cell(area.sheet, area.top, area.left + position);
        return found.is_empty() ? number(0) : found;
    }
    // Array results are indexed by flat position, which equals the position along a single row or
    // column.
    if (position >= static_cast<int>(results.items().items.size()))
        return error(Error::NA);
    return results.items().items[static_cast<size_t>(position)];
}

// A reference written as text, in the A1 form or, with `a1` false, the R1C1 form.
FormulaValue reference_from_text(const QString &text, bool a1, CellSource &source)
{
    // A leading "=" is dropped, so "=A1" works like "A1".
    QString written = text.trimmed();
    if (written.startsWith(QLatin1Char('=')))
        written = written.mid(1);
    if (!a1) {
        // R1C1: absolute R2C3, or relative to the formula's cell, R[-1]C[2]; a sheet may lead.
        QString sheet;
        // Everything up to and including the last "!" is kept as the sheet prefix and put back in
        // front of the converted A1 text.
        const int bang = written.lastIndexOf(QLatin1Char('!'));
        if (bang >= 0) {
            sheet = written.left(bang + 1);
            written = written.mid(bang + 1);
        }
        int pos = 0;
        // Reads a letter, then either a bracketed offset from the formula's own row or column, or
        // a 1-based absolute number, stored 0-based. An offset with no own cell fails. With own
        // row 4 (zero-based), "R[-1]C3" gives row 3 and column 2, which becomes "C4".
        auto part = [&](QChar letter, int own, int *out) {
            if (pos >= written.size() || written[pos].toUpper() != letter)
                return false;
            ++pos;
            if (pos < written.size() && written[pos] == QLatin1Char('[')) {
                const int close = written.indexOf(QLatin1Char(']'), pos);
                bool ok = false;
                const int offset = written.mid(pos + 1, close - pos - 1).toInt(&ok);
                if (close < 0 || !ok || own < 0)
                    return false;
                *out = own + offset;
                pos = close + 1;
                return true;
            }
            int end = pos;
            while (end < written.size() && written[end].isDigit())
                ++end;
            bool ok = false;
            const int at = written.mid(pos, end - pos).toInt(&ok);
            if (!ok || at < 1)
                return false;
            *out = at - 1;
            pos = end;
            return true;
        };
        int row;
        int col;
        // The whole text must be consumed, so only a single R1C1 cell converts; "R1C1:R2C2" gives
        // #REF!.
        if (!part(QLatin1Char('R'), source.own_row(), &row)
            || !part(QLatin1Char('C'), source.own_column(), &col) || pos != written.size()
            || row < 0 || col < 0)
            return error(Error::Ref);
        written = sheet + FormulaTree::column_letters(col) + QString::number(row + 1);
    }
    const std::optional<FormulaTree> tree = FormulaParser::parse(written);
    if (!tree || tree->nodes.empty())
        return error(Error::Ref);
    // The parsed nodes end with their operator. One reference node, or two references followed by
    // a range, is accepted; names and other formulas give #REF!.
    const FormulaTree::Node &last = tree->nodes.back();
    if (tree->nodes.size() == 1 && last.op == FormulaTree::Op::Reference)
        return FormulaEvaluator::reference(tree->references[static_cast<size_t>(last.index)],
                                           source);
    if (tree->nodes.size() == 3 && last.op == FormulaTree::Op::Range
        && tree->nodes[0].op == FormulaTree::Op::Reference
        && tree->nodes[1].op == FormulaTree::Op::Reference) {
        const FormulaValue first = FormulaEvaluator::reference(
            tree->references[static_cast<size_t>(tree->nodes[0].index)], source);
        FormulaTree::Reference second = tree->references[static_cast<size_t>(tree->nodes[1].index)];
        // The second end of Data!A1:B2 is on the first end's sheet.
        if (!second.has_sheet
            && tree->references[static_cast<size_t>(tree->nodes[0].index)].has_sheet) {
            second.has_sheet = true;
            second.sheet = tree->references[static_cast<size_t>(tree->nodes[0].index)].sheet;
        }
        const FormulaValue other = FormulaEvaluator::reference(second, source);
        // Ends on different sheets give #REF!. The rectangle is ordered whichever end comes first,
        // so "B2:A1" gives A1:B2.
        if (first.is_error() || other.is_error() || first.area().sheet != other.area().sheet)
            return error(Error::Ref);
        const FormulaValue::Area &x = first.area();
        const FormulaValue::Area &y = other.area();
        return FormulaValue::reference({x.sheet, std::min(x.top, y.top), std::min(x.left, y.left),
                                        std::max(x.bottom, y.bottom), std::max(x.right, y.right)});
    }
    return error(Error::Ref);
}

FormulaValue indirect(FunctionCall &call)
{
    QString text;
    bool a1;
    FormulaValue failure;
    // The second argument defaults to true, the A1 form.
    if (!call.text_at(0, &text, &failure) || !call.boolean_at(1, &a1, &failure, true))
        return failure;
    return reference_from_text(text, a1, call.source);
}

FormulaValue offset(FunctionCall &call)
{
    const FormulaValue &base = call.args[0];
    if (base.is_error())
        return base;
    if (!base.is_reference())
        return error(Error::Value);
    double moves[4];
    FormulaValue failure;
    const FormulaValue::Area &area = base.area();
    // Height and width default to the base's own size.
    if (!call.number_at(1, &moves[0], &failure) || !call.number_at(2, &moves[1], &failure)
        || !call.number_at(3, &moves[2], &failure, area.rows())
        || !call.number_at(4, &moves[3], &failure, area.columns()))
        return failure;
    for (double &move : moves)
        move = std::trunc(move);
    // A size of none, or one reaching up or left, is refused.
    if (moves[2] < 1 || moves[3] < 1)
        return error(Error::Value);
    // The bounds are computed as doubles, so large moves are checked against the sheet limits
    // before any conversion to int. OFFSET(B2:C3,1,-1) gives A3:B4.
    const double top = area.top + moves[0];
    const double left = area.left + moves[1];
    const double bottom = top + moves[2] - 1;
    const double right = left + moves[3] - 1;
    if (top < 0 || left < 0 || bottom >= SheetLimits::max_rows || right >= SheetLimits::max_columns)
        return error(Error::Ref);
    return FormulaValue::reference({area.sheet, static_cast<int>(top), static_cast<int>(left),
                                    static_cast<int>(bottom), static_cast<int>(right)});
}

FormulaValue address(FunctionCall &call)
{
    double values[3];
    bool a1;
    QString sheet;
    FormulaValue failure;
    // The kind defaults to 1 and the A1 form to true. A sheet is read only when the fifth argument
    // is given.
    if (!call.number_at(0, &values[0], &failure) || !call.number_at(1, &values[1], &failure)
        || !call.number_at(2, &values[2], &failure, 1) || !call.boolean_at(3, &a1, &failure, true)
        || (call.has(4) && !call.text_at(4, &sheet, &failure)))
        return failure;
    const int row = FunctionCall::whole(values[0]);
    const int col = FunctionCall::whole(values[1]);
    const int kind = FunctionCall::whole(values[2]);
    if (row < 1 || col < 1 || row > SheetLimits::max_rows || col > SheetLimits::max_columns
        || kind < 1 || kind > 4)
        return error(Error::Value);
    // Kind 1 makes both parts absolute, 2 only the row, 3 only the column, and 4 neither.
    // ADDRESS(3,2,2) gives "B$3". In R1C1 form, a relative part shows the given number in
    // brackets: kind 4 gives "R[3]C[2]".
    const bool row_absolute = kind == 1 || kind == 2;
    const bool col_absolute = kind == 1 || kind == 3;
    QString out;
    if (a1) {
        out = (col_absolute ? QStringLiteral("$") : QString())
              + FormulaTree::column_letters(col - 1)
              + (row_absolute ? QStringLiteral("$") : QString()) + QString::number(row);
    } else {
        out = QStringLiteral("R")
              + (row_absolute ? QString::number(row) : QStringLiteral("[%1]").arg(row))
              + QStringLiteral("C")
              + (col_absolute ? QString::number(col) : QStringLiteral("[%1]").arg(col));
    }
    // The sheet name goes through `FormulaTree::quote_sheet` before "!" is added.
    if (call.has(4))
        out = FormulaTree::quote_sheet(sheet) + QLatin1Char('!') + out;
    return FormulaValue::text(out);
}

} // namespace

// VLOOKUP and HLOOKUP share one template, as do ROW and COLUMN, and ROWS and COLUMNS. `N`, `V` and
// `TakesArrays` are FunctionEntry flags.
std::vector<FunctionEntry> LookupFunctions::entries()
{
    constexpr auto N = Entry::Newer;
    constexpr auto V = Entry::Volatile;
    return {
        {"VLOOKUP", 3, 4, 0, lookup<true>},
        {"HLOOKUP", 3, 4, 0, lookup<false>},
        {"LOOKUP", 2, 3, 0, lookup_sorted},
        {"INDEX", 2, 3, 0, index},
        {"MATCH", 2, 3, 0, match},
        {"XLOOKUP", 3, 6, N, xlookup},
        {"XMATCH", 2, 4, N, xmatch},
        {"CHOOSE", 2, many, 0, choose},
        {"ROW", 0, 1, 0, row_or_column<true>},
        {"COLUMN", 0, 1, 0, row_or_column<false>},
        {"ROWS", 1, 1, 0, rows_or_columns<true>},
        {"COLUMNS", 1, 1, 0, rows_or_columns<false>},
        {"TRANSPOSE", 1, 1, Entry::TakesArrays, transpose},
        {"INDIRECT", 1, 2, V, indirect},
        {"OFFSET", 3, 5, V, offset},
        {"ADDRESS", 2, 5, 0, address},
    };
}
