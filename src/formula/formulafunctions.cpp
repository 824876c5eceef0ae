#include "formula/formulafunctions.h"

#include "cells/sheetlimits.h"
#include "formula/cellsource.h"
#include "formula/criteria.h"
#include "formula/formulaevaluator.h"
#include "formula/lookupcache.h"
#include "formula/numberformat.h"
#include "formula/numbertext.h"
#include "formula/serialdate.h"

#include <QHash>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using Error = FormulaValue::Error;
using Args = std::vector<FormulaValue>;

enum Id {
    Sum,
    Average,
    Min,
    Max,
    Count,
    CountA,
    CountBlank,
    Product,
    Round,
    RoundUp,
    RoundDown,
    Int,
    Trunc,
    Abs,
    Sign,
    Mod,
    Power,
    Sqrt,
    Exp,
    Ln,
    Log,
    Log10,
    Pi,
    Sin,
    Cos,
    Tan,
    SumProduct,
    Subtotal,
    If,
    IfError,
    IfNa,
    And,
    Or,
    Not,
    Xor,
    True,
    False,
    SumIf,
    SumIfs,
    CountIf,
    CountIfs,
    AverageIf,
    AverageIfs,
    VLookup,
    HLookup,
    Index,
    Match,
    Choose,
    Len,
    Left,
    Right,
    Mid,
    Upper,
    Lower,
    Trim,
    Concatenate,
    Concat,
    Rept,
    Substitute,
    Find,
    Search,
    Value,
    Exact,
    Date,
    Year,
    Month,
    Day,
    Weekday,
    Today,
    Now,
    IsBlank,
    IsNumber,
    IsText,
    IsError,
    IsNa,
    Na,
    StDev,
    StDevP,
    Var,
    VarP,
    Text,
};

struct Entry
{
    const char *name;
    Id id;
    int min;
    int max;
};

constexpr int many = 255;

const Entry entries[] = {
    {"SUM", Sum, 1, many},
    {"AVERAGE", Average, 1, many},
    {"MIN", Min, 1, many},
    {"MAX", Max, 1, many},
    {"COUNT", Count, 1, many},
    {"COUNTA", CountA, 1, many},
    {"COUNTBLANK", CountBlank, 1, 1},
    {"PRODUCT", Product, 1, many},
    {"ROUND", Round, 2, 2},
    {"ROUNDUP", RoundUp, 2, 2},
    {"ROUNDDOWN", RoundDown, 2, 2},
    {"INT", Int, 1, 1},
    {"TRUNC", Trunc, 1, 2},
    {"ABS", Abs, 1, 1},
    {"SIGN", Sign, 1, 1},
    {"MOD", Mod, 2, 2},
    {"POWER", Power, 2, 2},
    {"SQRT", Sqrt, 1, 1},
    {"EXP", Exp, 1, 1},
    {"LN", Ln, 1, 1},
    {"LOG", Log, 1, 2},
    {"LOG10", Log10, 1, 1},
    {"PI", Pi, 0, 0},
    {"SIN", Sin, 1, 1},
    {"COS", Cos, 1, 1},
    {"TAN", Tan, 1, 1},
    {"SUMPRODUCT", SumProduct, 1, many},
    {"SUBTOTAL", Subtotal, 2, many},
    {"IF", If, 1, 3},
    {"IFERROR", IfError, 2, 2},
    {"IFNA", IfNa, 2, 2},
    {"AND", And, 1, many},
    {"OR", Or, 1, many},
    {"NOT", Not, 1, 1},
    {"XOR", Xor, 1, many},
    {"TRUE", True, 0, 0},
    {"FALSE", False, 0, 0},
    {"SUMIF", SumIf, 2, 3},
    {"SUMIFS", SumIfs, 3, many},
    {"COUNTIF", CountIf, 2, 2},
    {"COUNTIFS", CountIfs, 2, many},
    {"AVERAGEIF", AverageIf, 2, 3},
    {"AVERAGEIFS", AverageIfs, 3, many},
    {"VLOOKUP", VLookup, 3, 4},
    {"HLOOKUP", HLookup, 3, 4},
    {"INDEX", Index, 2, 3},
    {"MATCH", Match, 2, 3},
    {"CHOOSE", Choose, 2, many},
    {"LEN", Len, 1, 1},
    {"LEFT", Left, 1, 2},
    {"RIGHT", Right, 1, 2},
    {"MID", Mid, 3, 3},
    {"UPPER", Upper, 1, 1},
    {"LOWER", Lower, 1, 1},
    {"TRIM", Trim, 1, 1},
    {"CONCATENATE", Concatenate, 1, many},
    {"CONCAT", Concat, 1, many},
    {"REPT", Rept, 2, 2},
    {"SUBSTITUTE", Substitute, 3, 4},
    {"FIND", Find, 2, 3},
    {"SEARCH", Search, 2, 3},
    {"VALUE", Value, 1, 1},
    {"EXACT", Exact, 2, 2},
    {"DATE", Date, 3, 3},
    {"YEAR", Year, 1, 1},
    {"MONTH", Month, 1, 1},
    {"DAY", Day, 1, 1},
    {"WEEKDAY", Weekday, 1, 2},
    {"TODAY", Today, 0, 0},
    {"NOW", Now, 0, 0},
    {"ISBLANK", IsBlank, 1, 1},
    {"ISNUMBER", IsNumber, 1, 1},
    {"ISTEXT", IsText, 1, 1},
    {"ISERROR", IsError, 1, 1},
    {"ISNA", IsNa, 1, 1},
    {"NA", Na, 0, 0},
    {"STDEV", StDev, 1, many},
    {"STDEVP", StDevP, 1, many},
    {"VAR", Var, 1, many},
    {"VARP", VarP, 1, many},
    {"TEXT", Text, 2, 2},
};

constexpr int max_text = SheetLimits::max_cell_text;

// A whole-number argument (a column, a kind of weekday or total) as an int. Values beyond any
// such argument's range keep their side of it, so the caller refuses them as it refuses 0 or
// 12; no int holds every double, and NaN is no argument at all.
int whole_argument(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::trunc(std::clamp(value, -1e9, 1e9)));
}

FormulaValue error(Error code)
{
    return FormulaValue::error(code);
}

FormulaValue number(double value)
{
    if (!std::isfinite(value))
        return error(Error::Num);
    return FormulaValue::number(value);
}

// Arguments and their values, with the evaluator's conversions at hand.
class Call
{
public:
    Call(Args &args, CellSource &source)
        : args(args)
        , source(source)
    {}

    bool has(size_t i) const { return i < args.size() && !args[i].is_empty(); }
    FormulaValue scalar(size_t i) const { return FormulaEvaluator::scalar(args[i], source); }
    FormulaValue numeric(size_t i) const { return FormulaEvaluator::numeric(args[i], source); }
    FormulaValue textual(size_t i) const { return FormulaEvaluator::textual(args[i], source); }
    FormulaValue logical(size_t i) const { return FormulaEvaluator::logical(args[i], source); }

    Args &args;
    CellSource &source;
};

// The numbers of aggregate arguments: a number, a boolean or a number text given directly
// counts; within references and arrays only numbers do. A reference reads each cell as its kind:
// texts and booleans are passed over, and an error cell makes the whole an error.
bool collect_numbers(const Call &call,
                     size_t from,
                     std::vector<double> &out,
                     FormulaValue *failure,
                     bool skip_subtotals)
{
    for (size_t i = from; i < call.args.size(); ++i) {
        const FormulaValue &arg = call.args[i];
        if (arg.is_reference()) {
            FormulaValue::Area area;
            if (!FormulaEvaluator::clip(arg.area(), call.source, &area))
                continue;
            for (int row = area.top; row <= area.bottom; ++row) {
                for (int col = area.left; col <= area.right; ++col) {
                    const FormulaValue cell = call.source.cell(area.sheet, row, col);
                    if (!cell.is_number() && !cell.is_error())
                        continue;
                    if (skip_subtotals && call.source.holds_subtotal(area.sheet, row, col))
                        continue;
                    if (cell.is_error()) {
                        *failure = cell;
                        return false;
                    }
                    out.push_back(cell.as_number());
                }
            }
        } else if (arg.is_array()) {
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
            const FormulaValue value = FormulaEvaluator::numeric(arg, call.source);
            if (value.is_error()) {
                *failure = value;
                return false;
            }
            out.push_back(value.as_number());
        }
    }
    return true;
}

FormulaValue aggregate(Id id, const Call &call, size_t from, bool skip_subtotals = false)
{
    if (id == CountA || id == Count) {
        double count = 0;
        for (size_t i = from; i < call.args.size(); ++i) {
            const FormulaValue &arg = call.args[i];
            if (arg.is_reference() || arg.is_array()) {
                if (arg.is_reference() && skip_subtotals) {
                    FormulaValue::Area area;
                    if (!FormulaEvaluator::clip(arg.area(), call.source, &area))
                        continue;
                    for (int row = area.top; row <= area.bottom; ++row) {
                        for (int col = area.left; col <= area.right; ++col) {
                            if (call.source.holds_subtotal(area.sheet, row, col))
                                continue;
                            const FormulaValue v = call.source.cell(area.sheet, row, col);
                            count += id == CountA ? !v.is_empty() : v.is_number();
                        }
                    }
                    continue;
                }
                FormulaEvaluator::for_each(arg, call.source, [&](const FormulaValue &v) {
                    count += id == CountA ? !v.is_empty() : v.is_number();
                    return true;
                });
            } else if (id == CountA) {
                count += !arg.is_empty();
            } else {
                count += !arg.is_empty() && !FormulaEvaluator::numeric(arg, call.source).is_error();
            }
        }
        return number(count);
    }
    std::vector<double> values;
    FormulaValue failure;
    if (!collect_numbers(call, from, values, &failure, skip_subtotals))
        return failure;
    double total = 0;
    for (double v : values)
        total += v;
    const double n = static_cast<double>(values.size());
    switch (id) {
    case Sum:
        return number(total);
    case Average:
        if (values.empty())
            return error(Error::DivZero);
        return number(total / n);
    case Min:
        return number(values.empty() ? 0 : *std::min_element(values.begin(), values.end()));
    case Max:
        return number(values.empty() ? 0 : *std::max_element(values.begin(), values.end()));
    case Product: {
        if (values.empty())
            return number(0);
        double product = 1;
        for (double v : values)
            product *= v;
        return number(product);
    }
    case StDev:
    case StDevP:
    case Var:
    case VarP: {
        const bool sample = id == StDev || id == Var;
        if (values.size() < (sample ? 2u : 1u))
            return error(Error::DivZero);
        const double mean = total / n;
        double squares = 0;
        for (double v : values)
            squares += (v - mean) * (v - mean);
        const double variance = squares / (sample ? n - 1 : n);
        return number(id == Var || id == VarP ? variance : std::sqrt(variance));
    }
    default:
        return error(Error::Value);
    }
}

// Rounds half away from zero at `digits` decimals. The scaled value is first cut to 15
// significant digits, so that 2.675, stored a little below itself, still rounds to 2.68.
double round_to(double value, int digits, int mode)
{
    if (value == 0 || !std::isfinite(value))
        return value;
    digits = std::clamp(digits, -308, 308);
    const double scale = std::pow(10.0, std::abs(digits));
    double scaled = digits >= 0 ? value * scale : value / scale;
    if (!std::isfinite(scaled))
        return value;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", scaled);
    scaled = std::strtod(buffer, nullptr);
    double whole;
    switch (mode) {
    case 0:
        whole = std::round(scaled);
        break;
    case 1:
        whole = scaled < 0 ? std::floor(scaled) : std::ceil(scaled);
        break;
    default:
        whole = std::trunc(scaled);
        break;
    }
    return digits >= 0 ? whole / scale : whole * scale;
}

QVector<uint> code_points(const QString &text)
{
    return text.toUcs4();
}

QString from_code_points(const QVector<uint> &points, int start, int count)
{
    start = std::clamp(start, 0, static_cast<int>(points.size()));
    count = std::clamp(count, 0, static_cast<int>(points.size()) - start);
    return QString::fromUcs4(points.constData() + start, count);
}

FormulaValue text_or_error(QString text)
{
    if (text.size() > max_text)
        return error(Error::Value);
    return FormulaValue::text(std::move(text));
}

// The cells of a range of conditions and the values to add, paired by their offset.
struct Condition
{
    FormulaValue::Area area;
    Criteria criteria;
};

FormulaValue conditional(Id id, Call &call)
{
    const Args &args = call.args;
    FormulaValue::Area target{};
    bool has_target = false;
    std::vector<Condition> conditions;
    auto area_of = [&](const FormulaValue &value, FormulaValue::Area *out) {
        if (!value.is_reference())
            return false;
        *out = value.area();
        return true;
    };
    const bool single = id == SumIf || id == CountIf || id == AverageIf;
    if (single) {
        FormulaValue::Area range;
        if (!area_of(args[0], &range))
            return error(Error::Value);
        const FormulaValue criterion = FormulaEvaluator::scalar(args[1], call.source);
        if (criterion.is_error())
            return criterion;
        conditions.push_back({range, Criteria(criterion)});
        if (id != CountIf) {
            has_target = true;
            target = range;
            if (args.size() > 2 && !args[2].is_empty()) {
                FormulaValue::Area given;
                if (!area_of(args[2], &given))
                    return error(Error::Value);
                // The values take the size of the conditions' range from their own corner.
                target = {given.sheet, given.top, given.left, given.top + range.rows() - 1,
                          given.left + range.columns() - 1};
            }
        }
    } else {
        const size_t first = id == CountIfs ? 0 : 1;
        if ((args.size() - first) % 2 != 0)
            return error(Error::Value);
        if (first == 1) {
            has_target = true;
            if (!area_of(args[0], &target))
                return error(Error::Value);
        }
        for (size_t i = first; i + 1 < args.size(); i += 2) {
            FormulaValue::Area range;
            if (!area_of(args[i], &range))
                return error(Error::Value);
            const FormulaValue criterion = FormulaEvaluator::scalar(args[i + 1], call.source);
            if (criterion.is_error())
                return criterion;
            conditions.push_back({range, Criteria(criterion)});
        }
        const FormulaValue::Area &shape = has_target ? target : conditions.front().area;
        for (const Condition &condition : conditions) {
            if (condition.area.rows() != shape.rows()
                || condition.area.columns() != shape.columns())
                return error(Error::Value);
        }
    }

    const FormulaValue::Area &shape = conditions.front().area;
    // Cells beyond every sheet involved are empty; those rows and columns need reading only when
    // an empty cell would meet every condition, which no cell past the sheets can add to a sum.
    int rows = shape.rows();
    int columns = shape.columns();
    const bool empty_matches
        = std::all_of(conditions.begin(), conditions.end(),
                      [](const Condition &c) { return c.criteria.matches(FormulaValue()); });
    double count = 0;
    double total = 0;
    if (!empty_matches || has_target) {
        int used_rows = 0;
        int used_columns = 0;
        for (const Condition &c : conditions) {
            used_rows = std::max(used_rows, call.source.sheet_rows(c.area.sheet) - c.area.top);
            used_columns
                = std::max(used_columns, call.source.sheet_columns(c.area.sheet) - c.area.left);
        }
        if (has_target) {
            used_rows = std::max(used_rows, call.source.sheet_rows(target.sheet) - target.top);
            used_columns
                = std::max(used_columns, call.source.sheet_columns(target.sheet) - target.left);
        }
        rows = std::clamp(used_rows, 0, rows);
        columns = std::clamp(used_columns, 0, columns);
    } else {
        // Counting empty cells: the cells past the sheets count without being read.
        int used_rows = 0;
        int used_columns = 0;
        for (const Condition &c : conditions) {
            used_rows = std::max(used_rows, call.source.sheet_rows(c.area.sheet) - c.area.top);
            used_columns
                = std::max(used_columns, call.source.sheet_columns(c.area.sheet) - c.area.left);
        }
        used_rows = std::clamp(used_rows, 0, rows);
        used_columns = std::clamp(used_columns, 0, columns);
        count = static_cast<double>(rows) * columns - static_cast<double>(used_rows) * used_columns;
        rows = used_rows;
        columns = used_columns;
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            bool all = true;
            for (const Condition &condition : conditions) {
                if (!condition.criteria.matches(call.source.cell(
                        condition.area.sheet, condition.area.top + r, condition.area.left + c))) {
                    all = false;
                    break;
                }
            }
            if (!all)
                continue;
            if (!has_target) {
                ++count;
                continue;
            }
            const FormulaValue value
                = call.source.cell(target.sheet, target.top + r, target.left + c);
            // An error among the values to add up is the result, as in SUM; one in a row that
            // meets no condition is never added.
            if (value.is_error())
                return value;
            if (value.is_number()) {
                total += value.as_number();
                ++count;
            }
        }
    }
    switch (id) {
    case CountIf:
    case CountIfs:
        return number(count);
    case SumIf:
    case SumIfs:
        return number(total);
    default:
        if (count == 0)
            return error(Error::DivZero);
        return number(total / count);
    }
}

// The values of a one-dimensional line of a lookup: a column or a row of a reference or array.
struct Line
{
    const FormulaValue *holder;
    CellSource *source;
    bool by_column;
    int fixed;
    int length;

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
    if (cache && line.holder->is_reference() && line.length > 8) {
        const FormulaValue::Area &area = line.holder->area();
        const int sheet = area.sheet < 0 ? source.own_sheet() : area.sheet;
        const LookupCache::Index &index
            = line.by_column
                  ? cache->index(source, sheet, area.top, area.left + line.fixed,
                                 area.top + line.length - 1, area.left + line.fixed, true)
                  : cache->index(source, sheet, area.top + line.fixed, area.left,
                                 area.top + line.fixed, area.left + line.length - 1, false);
        return index.find(value);
    }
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
    int low = 0;
    int high = line.length - 1;
    int found = -1;
    const bool text = value.is_text();
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const FormulaValue cell = line.at(middle);
        bool comparable = text ? cell.is_text() : (cell.is_number() || cell.is_boolean());
        if (comparable && (cell.is_boolean() != value.is_boolean()))
            comparable = false;
        if (!comparable) {
            high = middle - 1;
            continue;
        }
        const int order = FormulaEvaluator::compare(cell, value);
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

FormulaValue lookup(Id id, Call &call)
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
    const int offset = whole_argument(index_value.as_number()) - 1;
    bool sorted = true;
    if (call.has(3)) {
        const FormulaValue flag = call.logical(3);
        if (flag.is_error())
            return flag;
        sorted = flag.as_boolean();
    } else if (call.args.size() > 3) {
        sorted = false;
    }
    const bool by_column = id == VLookup;
    const int width = table.is_array() ? (by_column ? table.items().columns : table.items().rows)
                                       : (by_column ? table.area().columns() : table.area().rows());
    if (offset < 0)
        return error(Error::Value);
    if (offset >= width)
        return error(Error::Ref);
    const Line line{&table, &call.source, by_column, 0, line_length(table, by_column, call.source)};
    const int position
        = sorted ? sorted_position(line, value, false) : exact_position(line, value, call.source);
    if (position < 0)
        return error(Error::NA);
    const Line result{&table, &call.source, by_column, offset, line.length};
    const FormulaValue found = result.at(position);
    return found.is_empty() ? FormulaValue::number(0) : found;
}

FormulaValue match(Call &call)
{
    const FormulaValue value = call.scalar(0);
    if (value.is_error())
        return value;
    const FormulaValue &table = call.args[1];
    if (!table.is_reference() && !table.is_array())
        return error(Error::NA);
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

FormulaValue index(Call &call)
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

FormulaValue sum_product(Call &call)
{
    // Every argument's shape is checked before any cell is read: a whole column against a short
    // array is refused at once, however many cells the column spans.
    int rows = -1;
    int columns = -1;
    bool all_references = true;
    for (const FormulaValue &arg : call.args) {
        int arg_rows = 1;
        int arg_columns = 1;
        if (arg.is_reference()) {
            arg_rows = arg.area().rows();
            arg_columns = arg.area().columns();
        } else if (arg.is_array()) {
            arg_rows = arg.items().rows;
            arg_columns = arg.items().columns;
        } else if (arg.is_error()) {
            return arg;
        }
        all_references = all_references && arg.is_reference();
        if (rows < 0) {
            rows = arg_rows;
            columns = arg_columns;
        } else if (rows != arg_rows || columns != arg_columns) {
            return error(Error::Value);
        }
    }
    if (static_cast<double>(rows) * columns > 50'000'000)
        return error(Error::Value);
    // Cells beyond a sheet are empty and make a product 0: where every argument is a reference,
    // nothing past the furthest of their sheets' ends is read.
    if (all_references) {
        int inside_rows = 0;
        int inside_columns = 0;
        for (const FormulaValue &arg : call.args) {
            const FormulaValue::Area &area = arg.area();
            inside_rows = std::max(inside_rows, call.source.sheet_rows(area.sheet) - area.top);
            inside_columns
                = std::max(inside_columns, call.source.sheet_columns(area.sheet) - area.left);
        }
        rows = std::min(rows, inside_rows);
        columns = std::min(columns, inside_columns);
    }
    double total = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            double product = 1;
            for (const FormulaValue &arg : call.args) {
                FormulaValue item;
                if (arg.is_reference()) {
                    const FormulaValue::Area &area = arg.area();
                    item = call.source.cell(area.sheet, area.top + r, area.left + c);
                } else if (arg.is_array()) {
                    item = arg.items().at(r, c);
                } else {
                    item = arg;
                }
                if (item.is_error())
                    return item;
                // Items that are no numbers count as 0.
                product *= item.is_number() ? item.as_number() : 0;
            }
            total += product;
        }
    }
    return number(total);
}

QString trim_spaces(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool pending = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(' ')) {
            pending = !out.isEmpty();
            continue;
        }
        if (pending)
            out += QLatin1Char(' ');
        pending = false;
        out += c;
    }
    return out;
}

// The code point position (from 0) of `needle` in `haystack` at or after `from`, or -1.
int find_text(const QVector<uint> &haystack, const QVector<uint> &needle, int from, bool wildcards)
{
    if (!wildcards) {
        const auto it
            = std::search(haystack.begin() + from, haystack.end(), needle.begin(), needle.end());
        return it == haystack.end() && !needle.isEmpty() ? -1
                                                         : static_cast<int>(it - haystack.begin());
    }
    const QString pattern = QString::fromUcs4(needle.constData(), needle.size()) + QLatin1Char('*');
    for (int start = from; start <= haystack.size(); ++start) {
        const QString rest
            = QString::fromUcs4(haystack.constData() + start, haystack.size() - start);
        if (Criteria::wildcard_match(pattern, rest))
            return start;
    }
    return -1;
}

FormulaValue text_function(Id id, Call &call)
{
    std::vector<QString> texts;
    // Every function here takes its first arguments as texts.
    const size_t text_args
        = id == Substitute ? 3 : (id == Find || id == Search || id == Exact ? 2 : 1);
    for (size_t i = 0; i < std::min(text_args, call.args.size()); ++i) {
        const FormulaValue value = call.textual(i);
        if (value.is_error())
            return value;
        texts.push_back(value.as_text());
    }
    auto count_arg = [&](size_t i, double fallback, FormulaValue *failure) {
        if (!call.has(i))
            return fallback;
        const FormulaValue value = call.numeric(i);
        if (value.is_error()) {
            *failure = value;
            return 0.0;
        }
        return std::trunc(value.as_number());
    };
    FormulaValue failure;
    switch (id) {
    case Len:
        return number(code_points(texts[0]).size());
    case Left:
    case Right: {
        const double n = count_arg(1, 1, &failure);
        if (failure.is_error())
            return failure;
        if (n < 0)
            return error(Error::Value);
        const QVector<uint> points = code_points(texts[0]);
        const int take = static_cast<int>(std::min<double>(n, points.size()));
        return FormulaValue::text(
            from_code_points(points, id == Left ? 0 : points.size() - take, take));
    }
    case Mid: {
        const double start = count_arg(1, 1, &failure);
        const double n = count_arg(2, 0, &failure);
        if (failure.is_error())
            return failure;
        if (start < 1 || n < 0)
            return error(Error::Value);
        const QVector<uint> points = code_points(texts[0]);
        if (start > points.size())
            return FormulaValue::text(QString());
        return FormulaValue::text(from_code_points(
            points, static_cast<int>(start) - 1, static_cast<int>(std::min<double>(n, max_text))));
    }
    case Upper:
        return FormulaValue::text(texts[0].toUpper());
    case Lower:
        return FormulaValue::text(texts[0].toLower());
    case Trim:
        return FormulaValue::text(trim_spaces(texts[0]));
    case Rept: {
        const double n = count_arg(1, 0, &failure);
        if (failure.is_error())
            return failure;
        if (n < 0 || n * texts[0].size() > max_text)
            return error(Error::Value);
        return FormulaValue::text(texts[0].repeated(static_cast<int>(n)));
    }
    case Substitute: {
        if (texts[1].isEmpty())
            return FormulaValue::text(texts[0]);
        if (!call.has(3))
            return text_or_error(QString(texts[0]).replace(texts[1], texts[2]));
        const double instance = count_arg(3, 1, &failure);
        if (failure.is_error())
            return failure;
        if (instance < 1)
            return error(Error::Value);
        int at = -1;
        for (double k = 0; k < instance; ++k) {
            at = texts[0].indexOf(texts[1], at + (k == 0 ? 1 : static_cast<int>(texts[1].size())));
            if (at < 0)
                return FormulaValue::text(texts[0]);
        }
        return text_or_error(QString(texts[0]).replace(at, texts[1].size(), texts[2]));
    }
    case Find:
    case Search: {
        const double start = count_arg(2, 1, &failure);
        if (failure.is_error())
            return failure;
        const bool search = id == Search;
        const QVector<uint> needle = code_points(search ? texts[0].toCaseFolded() : texts[0]);
        const QVector<uint> haystack = code_points(search ? texts[1].toCaseFolded() : texts[1]);
        if (start < 1 || start > haystack.size() + (needle.isEmpty() ? 1 : 0))
            return error(Error::Value);
        const int at = find_text(haystack, needle, static_cast<int>(start) - 1,
                                 search && Criteria::has_wildcards(texts[0]));
        if (at < 0)
            return error(Error::Value);
        return number(at + 1);
    }
    case Value: {
        const FormulaValue value = call.scalar(0);
        if (value.is_number())
            return value;
        QStringView text = NumberText::trimmed(texts[0]);
        double scale = 1;
        if (text.endsWith(QLatin1Char('%'))) {
            text.chop(1);
            scale = 0.01;
        }
        const auto read = NumberText::read(text);
        if (!read || !std::isfinite(*read))
            return error(Error::Value);
        return number(*read * scale);
    }
    case Exact:
        return FormulaValue::boolean(texts[0] == texts[1]);
    default:
        return error(Error::Value);
    }
}

// TEXT(value, format): the value as the number format shows it. A text that reads as a number
// is that number; a code that cannot be read, or a value it cannot show, is #VALUE!.
FormulaValue text_of_value(Call &call)
{
    const FormulaValue value = call.scalar(0);
    if (value.is_error())
        return value;
    const FormulaValue code = call.textual(1);
    if (code.is_error())
        return code;
    const NumberFormat format(code.as_text());
    if (!format.is_valid())
        return error(Error::Value);
    NumberFormat::Shown shown;
    if (value.is_text()) {
        const auto read = NumberText::read(value.as_text());
        shown = read ? format.format(*read) : format.format_text(value.as_text());
    } else if (value.is_boolean()) {
        shown = format.format_text(value.as_boolean() ? QStringLiteral("TRUE")
                                                      : QStringLiteral("FALSE"));
    } else {
        shown = format.format(value.is_number() ? value.as_number() : 0);
    }
    if (!shown.fits)
        return error(Error::Value);
    return FormulaValue::text(shown.text);
}

FormulaValue date_function(Id id, Call &call)
{
    if (id == Date) {
        double parts[3];
        for (size_t i = 0; i < 3; ++i) {
            const FormulaValue value = call.numeric(i);
            if (value.is_error())
                return value;
            parts[i] = std::trunc(value.as_number());
            if (std::fabs(parts[i]) > 1e7)
                return error(Error::Num);
        }
        double serial;
        if (!SerialDate::serial(static_cast<int>(parts[0]), static_cast<int>(parts[1]),
                                static_cast<int>(parts[2]), &serial))
            return error(Error::Num);
        return number(serial);
    }
    if (id == Today)
        return number(std::floor(call.source.now()));
    if (id == Now)
        return number(call.source.now());
    const FormulaValue value = call.numeric(0);
    if (value.is_error())
        return value;
    SerialDate::Date date;
    if (!SerialDate::date(value.as_number(), &date))
        return error(Error::Num);
    switch (id) {
    case Year:
        return number(date.year);
    case Month:
        return number(date.month);
    case Day:
        return number(date.day);
    default:
        break;
    }
    int type = 1;
    if (call.has(1)) {
        const FormulaValue given = call.numeric(1);
        if (given.is_error())
            return given;
        type = whole_argument(given.as_number());
    }
    const int sunday_first = SerialDate::weekday(value.as_number());
    switch (type) {
    case 1:
        return number(sunday_first);
    case 2:
        return number((sunday_first + 5) % 7 + 1);
    case 3:
        return number((sunday_first + 5) % 7);
    default:
        return error(Error::Num);
    }
}

FormulaValue logic(Id id, Call &call)
{
    int trues = 0;
    int seen = 0;
    FormulaValue failure;
    for (const FormulaValue &arg : call.args) {
        if (arg.is_reference() || arg.is_array()) {
            FormulaEvaluator::for_each(arg, call.source, [&](const FormulaValue &v) {
                if (v.is_error()) {
                    failure = v;
                    return false;
                }
                if (v.is_number() || v.is_boolean()) {
                    ++seen;
                    trues += v.as_number() != 0;
                }
                return true;
            });
            if (failure.is_error())
                return failure;
            continue;
        }
        if (arg.is_empty())
            continue;
        const FormulaValue value = FormulaEvaluator::logical(arg, call.source);
        if (value.is_error())
            return value;
        ++seen;
        trues += value.as_boolean();
    }
    if (seen == 0)
        return error(Error::Value);
    switch (id) {
    case And:
        return FormulaValue::boolean(trues == seen);
    case Or:
        return FormulaValue::boolean(trues > 0);
    default:
        return FormulaValue::boolean(trues % 2 == 1);
    }
}

FormulaValue maths(Id id, Call &call)
{
    double x[2] = {0, 0};
    int needed = 1;
    if (id == Round || id == RoundUp || id == RoundDown || id == Mod || id == Power
        || (id == Trunc && call.has(1)) || (id == Log && call.has(1)))
        needed = 2;
    for (int i = 0; i < needed; ++i) {
        const FormulaValue value = call.numeric(static_cast<size_t>(i));
        if (value.is_error())
            return value;
        x[i] = value.as_number();
    }
    switch (id) {
    case Round:
    case RoundUp:
    case RoundDown:
        return number(round_to(x[0], static_cast<int>(std::clamp(std::trunc(x[1]), -400.0, 400.0)),
                               id == Round ? 0 : (id == RoundUp ? 1 : 2)));
    case Trunc:
        return number(
            round_to(x[0], static_cast<int>(std::clamp(std::trunc(x[1]), -400.0, 400.0)), 2));
    case Int:
        return number(std::floor(x[0]));
    case Abs:
        return number(std::fabs(x[0]));
    case Sign:
        return number(x[0] > 0 ? 1 : (x[0] < 0 ? -1 : 0));
    case Mod: {
        if (x[1] == 0)
            return error(Error::DivZero);
        const double r = x[0] - x[1] * std::floor(x[0] / x[1]);
        return number(r);
    }
    case Power:
        if (x[0] == 0 && x[1] == 0)
            return error(Error::Num);
        if (x[0] == 0 && x[1] < 0)
            return error(Error::DivZero);
        return number(std::pow(x[0], x[1]));
    case Sqrt:
        if (x[0] < 0)
            return error(Error::Num);
        return number(std::sqrt(x[0]));
    case Exp:
        return number(std::exp(x[0]));
    case Ln:
        if (x[0] <= 0)
            return error(Error::Num);
        return number(std::log(x[0]));
    case Log10:
        if (x[0] <= 0)
            return error(Error::Num);
        return number(std::log10(x[0]));
    case Log: {
        const double base = needed == 2 ? x[1] : 10;
        if (x[0] <= 0 || base <= 0)
            return error(Error::Num);
        if (base == 1)
            return error(Error::Num);
        return number(base == 10 ? std::log10(x[0]) : std::log(x[0]) / std::log(base));
    }
    case Sin:
        return number(std::sin(x[0]));
    case Cos:
        return number(std::cos(x[0]));
    case Tan:
        return number(std::tan(x[0]));
    default:
        return error(Error::Value);
    }
}

FormulaValue information(Id id, Call &call)
{
    if (id == IsBlank) {
        const FormulaValue &arg = call.args[0];
        if (arg.is_reference()) {
            const FormulaValue cell = FormulaEvaluator::scalar(arg, call.source);
            return FormulaValue::boolean(cell.is_empty());
        }
        return FormulaValue::boolean(false);
    }
    const FormulaValue value = call.scalar(0);
    switch (id) {
    case IsNumber:
        return FormulaValue::boolean(value.is_number());
    case IsText:
        return FormulaValue::boolean(value.is_text());
    case IsError:
        return FormulaValue::boolean(value.is_error());
    default:
        return FormulaValue::boolean(value.is_error() && value.error_code() == Error::NA);
    }
}

} // namespace

int FormulaFunctions::find(QStringView name)
{
    static const QHash<QString, int> by_name = [] {
        QHash<QString, int> names;
        for (const Entry &entry : entries)
            names.insert(QLatin1String(entry.name), static_cast<int>(&entry - entries));
        return names;
    }();
    for (const char *prefix : {"_xlfn.", "_xlws."}) {
        if (name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            name = name.mid(6);
    }
    return by_name.value(name.toString().toUpper(), -1);
}

QString FormulaFunctions::file_name(int function)
{
    const Id id = entries[function].id;
    const QString name = QLatin1String(entries[function].name);
    if (id == Concat || id == Xor || id == IfNa)
        return QStringLiteral("_xlfn.") + name;
    return name;
}

bool FormulaFunctions::is_subtotal(int function)
{
    return function >= 0 && entries[function].id == Subtotal;
}

bool FormulaFunctions::takes_arrays(int function)
{
    return function >= 0 && entries[function].id == SumProduct;
}

bool FormulaFunctions::is_volatile(int function)
{
    return function >= 0 && (entries[function].id == Today || entries[function].id == Now);
}

FormulaValue FormulaFunctions::call(int function, Args &arguments, CellSource &source)
{
    const Entry &entry = entries[function];
    const int count = static_cast<int>(arguments.size());
    if (count < entry.min || count > entry.max)
        return error(Error::Value);
    Call call(arguments, source);
    const Id id = entry.id;
    switch (id) {
    case Sum:
    case Average:
    case Min:
    case Max:
    case Count:
    case CountA:
    case Product:
    case StDev:
    case StDevP:
    case Var:
    case VarP:
        return aggregate(id, call, 0);
    case CountBlank: {
        if (!arguments[0].is_reference())
            return error(Error::Value);
        FormulaValue::Area area;
        const double cells
            = static_cast<double>(arguments[0].area().rows()) * arguments[0].area().columns();
        double filled = 0;
        if (FormulaEvaluator::clip(arguments[0].area(), source, &area)) {
            FormulaEvaluator::for_each(arguments[0], source, [&](const FormulaValue &v) {
                filled += !v.is_empty() && !(v.is_text() && v.as_text().isEmpty());
                return true;
            });
        }
        return number(cells - filled);
    }
    case Subtotal: {
        const FormulaValue which = call.numeric(0);
        if (which.is_error())
            return which;
        static const Id kinds[]
            = {Average, Count, CountA, Max, Min, Product, StDev, StDevP, Sum, Var, VarP};
        int n = whole_argument(which.as_number());
        // 101 to 111 leave hidden rows out; no row is ever hidden here.
        if (n > 100)
            n -= 100;
        if (n < 1 || n > 11)
            return error(Error::Value);
        return aggregate(kinds[n - 1], call, 1, true);
    }
    case SumProduct:
        return sum_product(call);
    case Round:
    case RoundUp:
    case RoundDown:
    case Int:
    case Trunc:
    case Abs:
    case Sign:
    case Mod:
    case Power:
    case Sqrt:
    case Exp:
    case Ln:
    case Log:
    case Log10:
    case Sin:
    case Cos:
    case Tan:
        return maths(id, call);
    case Pi:
        return number(3.14159265358979323846);
    case If: {
        const FormulaValue condition = call.logical(0);
        if (condition.is_error())
            return condition;
        if (condition.as_boolean())
            return count > 1 ? (arguments[1].is_empty() ? number(0) : arguments[1])
                             : FormulaValue::boolean(true);
        if (count > 2)
            return arguments[2].is_empty() ? number(0) : arguments[2];
        return FormulaValue::boolean(false);
    }
    case IfError:
    case IfNa: {
        const FormulaValue value = call.scalar(0);
        const bool caught = value.is_error() && (id == IfError || value.error_code() == Error::NA);
        if (caught)
            return arguments[1].is_empty() ? number(0) : arguments[1];
        return value.is_empty() ? number(0) : value;
    }
    case And:
    case Or:
    case Xor:
        return logic(id, call);
    case Not: {
        const FormulaValue value = call.logical(0);
        if (value.is_error())
            return value;
        return FormulaValue::boolean(!value.as_boolean());
    }
    case True:
        return FormulaValue::boolean(true);
    case False:
        return FormulaValue::boolean(false);
    case SumIf:
    case SumIfs:
    case CountIf:
    case CountIfs:
    case AverageIf:
    case AverageIfs:
        return conditional(id, call);
    case VLookup:
    case HLookup:
        return lookup(id, call);
    case Index:
        return index(call);
    case Match:
        return match(call);
    case Choose: {
        const FormulaValue which = call.numeric(0);
        if (which.is_error())
            return which;
        const double n = std::trunc(which.as_number());
        if (n < 1 || n >= count)
            return error(Error::Value);
        const FormulaValue &chosen = arguments[static_cast<size_t>(n)];
        return chosen.is_empty() ? number(0) : chosen;
    }
    case Concatenate:
    case Concat: {
        QString out;
        for (const FormulaValue &arg : arguments) {
            if (id == Concat && (arg.is_reference() || arg.is_array())) {
                FormulaValue failure;
                FormulaEvaluator::for_each(arg, source, [&](const FormulaValue &v) {
                    const FormulaValue text = FormulaEvaluator::textual(v, source);
                    if (text.is_error()) {
                        failure = text;
                        return false;
                    }
                    out += text.as_text();
                    return out.size() <= max_text;
                });
                if (failure.is_error())
                    return failure;
            } else {
                const FormulaValue text = FormulaEvaluator::textual(arg, source);
                if (text.is_error())
                    return text;
                out += text.as_text();
            }
            if (out.size() > max_text)
                return error(Error::Value);
        }
        return FormulaValue::text(out);
    }
    case Len:
    case Left:
    case Right:
    case Mid:
    case Upper:
    case Lower:
    case Trim:
    case Rept:
    case Substitute:
    case Find:
    case Search:
    case Value:
    case Exact:
        return text_function(id, call);
    case Date:
    case Year:
    case Month:
    case Day:
    case Weekday:
    case Today:
    case Now:
        return date_function(id, call);
    case IsBlank:
    case IsNumber:
    case IsText:
    case IsError:
    case IsNa:
        return information(id, call);
    case Na:
        return error(Error::NA);
    case Text:
        return text_of_value(call);
    }
    return error(Error::Value);
}
