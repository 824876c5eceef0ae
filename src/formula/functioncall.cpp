/*
 * Gives library functions their arguments in the forms they need. The four single-value readers
 * pass one argument and the cell source to FormulaEvaluator's conversions; the *_at helpers build
 * on them, returning false with `failure` set to the error met so a function can return it at
 * once. collect_numbers and table read references cell by cell after FormulaEvaluator::clip trims
 * them to the sheet, and number and text turn results no cell can hold into errors.
 */
#include "formula/functioncall.h"

#include "cells/sheetlimits.h"
#include "formula/cellsource.h"
#include "formula/formulaevaluator.h"

#include <algorithm>
#include <cmath>

FormulaValue FunctionCall::scalar(size_t i) const
{
    return FormulaEvaluator::scalar(args[i], source);
}

FormulaValue FunctionCall::numeric(size_t i) const
{
    return FormulaEvaluator::numeric(args[i], source);
}

FormulaValue FunctionCall::textual(size_t i) const
{
    return FormulaEvaluator::textual(args[i], source);
}

FormulaValue FunctionCall::logical(size_t i) const
{
    return FormulaEvaluator::logical(args[i], source);
}

bool FunctionCall::number_at(size_t i, double *out, FormulaValue *failure, double fallback) const
{
    // An argument past the end, or one that is empty, takes the fallback rather than being
    // converted.
    if (!has(i)) {
        *out = fallback;
        return true;
    }
    const FormulaValue value = numeric(i);
    if (value.is_error()) {
        *failure = value;
        return false;
    }
    *out = value.as_number();
    return true;
}

bool FunctionCall::numbers_at(size_t from, size_t to, double *out, FormulaValue *failure) const
{
    for (size_t i = from; i < to; ++i) {
        // Fills out[0] to out[to - from - 1], so the caller's buffer needs that many slots;
        // missing arguments become 0, and on failure the entries before it are already written.
        if (!number_at(i, out + (i - from), failure))
            return false;
    }
    return true;
}

bool FunctionCall::text_at(size_t i, QString *out, FormulaValue *failure) const
{
    // Only an argument past the end gives an empty text; one given but empty still goes through
    // textual conversion, unlike in number_at and boolean_at.
    if (i >= args.size()) {
        out->clear();
        return true;
    }
    const FormulaValue value = textual(i);
    if (value.is_error()) {
        *failure = value;
        return false;
    }
    *out = value.as_text();
    return true;
}

bool FunctionCall::boolean_at(size_t i, bool *out, FormulaValue *failure, bool fallback) const
{
    if (!has(i)) {
        *out = fallback;
        return true;
    }
    const FormulaValue value = logical(i);
    if (value.is_error()) {
        *failure = value;
        return false;
    }
    *out = value.as_boolean();
    return true;
}

bool FunctionCall::collect_numbers(size_t from,
                                   std::vector<double> &out,
                                   FormulaValue *failure,
                                   bool skip_subtotals) const
{
    for (size_t i = from; i < args.size(); ++i) {
        const FormulaValue &arg = args[i];
        if (arg.is_reference()) {
            FormulaValue::Area area;
            // A reference that clip rejects adds nothing and is no failure.
            if (!FormulaEvaluator::clip(arg.area(), source, &area))
                continue;
            for (int row = area.top; row <= area.bottom; ++row) {
                for (int col = area.left; col <= area.right; ++col) {
                    const FormulaValue cell = source.cell(area.sheet, row, col);
                    // Texts, booleans and empty cells in a reference are passed over; only numbers
                    // and errors go on.
                    if (!cell.is_number() && !cell.is_error())
                        continue;
                    // The subtotal test comes before the error test, so an error inside a subtotal
                    // cell is passed over too.
                    if (skip_subtotals && source.holds_subtotal(area.sheet, row, col))
                        continue;
                    if (cell.is_error()) {
                        *failure = cell;
                        return false;
                    }
                    out.push_back(cell.as_number());
                }
            }
        } else if (arg.is_array()) {
            // An error anywhere in the array stops the whole, while its texts and booleans are
            // passed over.
            for (const FormulaValue &item : arg.items().items) {
                if (item.is_error()) {
                    *failure = item;
                    return false;
                }
                if (item.is_number())
                    out.push_back(item.as_number());
            }
        } else if (arg.is_text()) {
            // A text given directly is no number here, even one that reads as a number.
            *failure = error(Error::Value);
            return false;
        } else if (!arg.is_empty()) {
            // A number or boolean given directly goes through FormulaEvaluator::numeric; an error
            // from that stops the whole.
            const FormulaValue value = FormulaEvaluator::numeric(arg, source);
            if (value.is_error()) {
                *failure = value;
                return false;
            }
            out.push_back(value.as_number());
        }
    }
    // `out` is appended to and never cleared: values follow argument order, and row order within
    // each reference.
    return true;
}

FormulaValue::Array FunctionCall::table(size_t i) const
{
    FormulaValue::Array out;
    const FormulaValue &arg = args[i];
    if (arg.is_array())
        return arg.items();
    if (!arg.is_reference()) {
        out.rows = out.columns = 1;
        out.items.push_back(arg);
        return out;
    }
    const FormulaValue::Area &area = arg.area();
    FormulaValue::Area clipped;
    out.rows = area.rows();
    out.columns = area.columns();
    const bool inside = FormulaEvaluator::clip(area, source, &clipped);
    // A whole column holds a million rows: the part past the sheet's end stays out.
    if (!inside) {
        // When clip fails, only the area's first cell is read, which may lie beyond the sheet and
        // read empty.
        out.rows = std::min(out.rows, 1);
        out.columns = std::min(out.columns, 1);
    } else {
        // Counted from the area's own top and left, so a reference starting at row 0 whose clipped
        // bottom is row 9 gives 10 rows.
        out.rows = clipped.bottom - area.top + 1;
        out.columns = clipped.right - area.left + 1;
    }
    out.items.reserve(static_cast<size_t>(out.rows) * static_cast<size_t>(out.columns));
    for (int r = 0; r < out.rows; ++r) {
        for (int c = 0; c < out.columns; ++c)
            out.items.push_back(source.cell(area.sheet, area.top + r, area.left + c));
    }
    return out;
}

FormulaValue FunctionCall::number(double value)
{
    // Infinity and NaN become #NUM! instead of reaching a cell.
    if (!std::isfinite(value))
        return error(Error::Num);
    return FormulaValue::number(value);
}

FormulaValue FunctionCall::text(QString value)
{
    if (value.size() > SheetLimits::max_cell_text)
        return error(Error::Value);
    return FormulaValue::text(std::move(value));
}

int FunctionCall::whole(double value)
{
    if (std::isnan(value))
        return 0;
    // Clamped before truncating so the cast cannot overflow: 3.9 gives 3, -2.5 gives -2 and 1e12
    // gives 1000000000.
    return static_cast<int>(std::trunc(std::clamp(value, -1e9, 1e9)));
}

void FunctionCall::shape(const FormulaValue &value, int *rows, int *columns)
{
    if (value.is_reference()) {
        *rows = value.area().rows();
        *columns = value.area().columns();
    } else if (value.is_array()) {
        *rows = value.items().rows;
        *columns = value.items().columns;
    } else {
        *rows = *columns = 1;
    }
}
