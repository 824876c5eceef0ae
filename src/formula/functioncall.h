#pragma once

#include "formula/formulavalue.h"

#include <QString>

#include <cstdint>
#include <vector>

class CellSource;
class FunctionCall;

// One row of the library of functions: the name as files write it (without a prefix), how many
// arguments it takes, what kind of function it is, and the code that computes it.
struct FunctionEntry
{
    enum Flag : std::uint16_t {
        // Its value may differ from one run to the next with the same cells.
        Volatile = 1,
        // It reads its arguments as whole arrays, so operators inside them work item by item.
        TakesArrays = 2,
        // Totals of other cells pass over the cells that call it.
        SubtotalLike = 4,
        // Its value is a date, a time or both, and a General cell that shows it takes that format.
        ReturnsDate = 8,
        ReturnsTime = 16,
        ReturnsDateTime = 32,
        // Files write its name with the _xlfn. prefix of newer functions.
        Newer = 64,
    };
    const char *name;
    std::int16_t min;
    std::int16_t max;
    std::uint16_t flags;
    FormulaValue (*apply)(FunctionCall &call);
};

// The arguments of one call as the evaluator leaves them (references stay references), with the
// conversions every function needs.
class FunctionCall
{
public:
    static constexpr int many = 255;
    using Error = FormulaValue::Error;

    FunctionCall(std::vector<FormulaValue> &args, CellSource &source)
        : args(args)
        , source(source)
    {}

    size_t count() const { return args.size(); }
    bool has(size_t i) const { return i < args.size() && !args[i].is_empty(); }
    FormulaValue scalar(size_t i) const;
    FormulaValue numeric(size_t i) const;
    FormulaValue textual(size_t i) const;
    FormulaValue logical(size_t i) const;

    // The number of argument i, or `fallback` where it is missing; false with `failure` set
    // where it is an error or no number.
    bool number_at(size_t i, double *out, FormulaValue *failure, double fallback = 0) const;
    // Whole numbers (truncated) and texts of arguments in one go; false with `failure` set.
    bool numbers_at(size_t from, size_t to, double *out, FormulaValue *failure) const;
    bool text_at(size_t i, QString *out, FormulaValue *failure) const;
    bool boolean_at(size_t i, bool *out, FormulaValue *failure, bool fallback) const;

    // The numbers of aggregate arguments from `from` on: a number, a boolean or a number text
    // given directly counts; within references and arrays only numbers do. An error met makes
    // the whole an error. `skip_subtotals` passes over cells that hold subtotals.
    bool collect_numbers(size_t from,
                         std::vector<double> &out,
                         FormulaValue *failure,
                         bool skip_subtotals = false) const;
    // Every item of one argument in row order, as a table: references read cell by cell.
    FormulaValue::Array table(size_t i) const;

    static FormulaValue error(Error code) { return FormulaValue::error(code); }
    static FormulaValue number(double value);
    static FormulaValue text(QString value);
    static FormulaValue boolean(bool value) { return FormulaValue::boolean(value); }
    // A whole-number argument (a column, a kind of weekday) as an int. Values beyond any such
    // argument's range keep their side of it, so the caller refuses them as it refuses 0; no int
    // holds every double, and NaN is no argument at all.
    static int whole(double value);
    // The rows and columns of an argument: a reference's or an array's, 1 by 1 for anything else.
    static void shape(const FormulaValue &value, int *rows, int *columns);

    std::vector<FormulaValue> &args;
    CellSource &source;
};
