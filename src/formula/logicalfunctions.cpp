/*
 * Implements the logical spreadsheet functions and the table that names them. AND, OR and XOR
 * share one counting routine, `logic`; a template parameter fixes which rule it applies. IF,
 * IFERROR, IFNA, IFS and SWITCH return one of their own arguments, passed through `given`, so an
 * empty chosen argument gives 0. Conditions are read through `FunctionCall::logical`, and an error
 * in a condition becomes the result.
 */
#include "formula/logicalfunctions.h"

#include "formula/cellsource.h"
#include "formula/formulaevaluator.h"

namespace {

using Error = FormulaValue::Error;
using Entry = FunctionEntry;
constexpr int many = FunctionCall::many;

FormulaValue error(Error code)
{
    return FormulaValue::error(code);
}

// A chosen argument as the formula's value: a missing one is 0.
FormulaValue given(const FormulaValue &value)
{
    return value.is_empty() ? FormulaValue::number(0) : value;
}

// Counts the values that are numbers or booleans (`seen`) and how many of them are nonzero
// (`trues`). `kind` then applies the rule: 0 is AND, 1 is OR, and anything else is XOR. For
// example, TRUE, 0, 5 gives seen 3 and trues 2, so AND is false, OR is true and XOR is false.
FormulaValue logic(FunctionCall &call, int kind)
{
    int trues = 0;
    int seen = 0;
    FormulaValue failure;
    for (const FormulaValue &arg : call.args) {
        if (arg.is_reference() || arg.is_array()) {
            // References and arrays are walked cell by cell, and texts and empty cells in them are
            // skipped. Returning false stops the walk at the first error, which is then returned.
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
        // An empty argument, as in AND(TRUE,), is skipped rather than counted as false.
        if (arg.is_empty())
            continue;
        // A direct argument is converted to a logical value, unlike a cell in a range. A text that
        // cannot be converted ends the call with its error.
        const FormulaValue value = FormulaEvaluator::logical(arg, call.source);
        if (value.is_error())
            return value;
        ++seen;
        trues += value.as_boolean();
    }
    // No countable value at all, such as a range holding only texts, gives #VALUE!.
    if (seen == 0)
        return error(Error::Value);
    switch (kind) {
    case 0:
        return FormulaValue::boolean(trues == seen);
    case 1:
        return FormulaValue::boolean(trues > 0);
    default:
        return FormulaValue::boolean(trues % 2 == 1);
    }
}

// Fixes `kind` at compile time, so the entry table can name combined<0>, combined<1> and
// combined<2> as separate handlers.
template <int kind> FormulaValue combined(FunctionCall &call)
{
    return logic(call, kind);
}

FormulaValue if_of(FunctionCall &call)
{
    const FormulaValue condition = call.logical(0);
    if (condition.is_error())
        return condition;
    if (condition.as_boolean())
        return call.count() > 1 ? given(call.args[1]) : FormulaValue::boolean(true);
    if (call.count() > 2)
        return given(call.args[2]);
    return FormulaValue::boolean(false);
}

template <bool only_na> FormulaValue if_error(FunctionCall &call)
{
    const FormulaValue value = call.scalar(0);
    // IFNA catches only #N/A; IFERROR catches any error. An error that is not caught passes
    // through `given` unchanged.
    const bool caught = value.is_error() && (!only_na || value.error_code() == Error::NA);
    if (caught)
        return given(call.args[1]);
    return given(value);
}

FormulaValue not_of(FunctionCall &call)
{
    const FormulaValue value = call.logical(0);
    if (value.is_error())
        return value;
    return FormulaValue::boolean(!value.as_boolean());
}

FormulaValue true_of(FunctionCall &)
{
    return FormulaValue::boolean(true);
}

FormulaValue false_of(FunctionCall &)
{
    return FormulaValue::boolean(false);
}

// IFS(condition, value, ...): the value of the first condition that holds; #N/A when none does.
FormulaValue ifs(FunctionCall &call)
{
    // An odd count leaves a condition without its value, so IFS(A1>1,"x",TRUE) gives #VALUE!.
    if (call.count() % 2 != 0)
        return error(Error::Value);
    // Pairs are tried in order, and the first true condition ends the search. Conditions after it
    // are never evaluated, so their errors do not matter.
    for (size_t i = 0; i + 1 < call.count(); i += 2) {
        const FormulaValue condition = call.logical(i);
        if (condition.is_error())
            return condition;
        if (condition.as_boolean())
            return given(call.args[i + 1]);
    }
    return error(Error::NA);
}

// SWITCH(value, case, result, ..., [default]).
FormulaValue switch_of(FunctionCall &call)
{
    const FormulaValue value = call.scalar(0);
    if (value.is_error())
        return value;
    size_t i = 1;
    // A case matches only a value of the same kind, so 1 does not match "1" or TRUE.
    for (; i + 1 < call.count(); i += 2) {
        const FormulaValue against = call.scalar(i);
        if (against.is_error())
            return against;
        if (against.kind() == value.kind() && FormulaEvaluator::compare(value, against) == 0)
            return given(call.args[i + 1]);
    }
    // With an even count, one argument is left after the pairs and serves as the default. With
    // SWITCH(x,1,"a",2,"b","z"), i stops at 5 and "z" is returned; without "z", i reaches 5, which
    // equals the count, so the result is #N/A.
    if (i < call.count())
        return given(call.args[i]);
    return error(Error::NA);
}

} // namespace

// `N` marks the newer functions. The handlers index `args` on the assumption that the counts given
// here bound them.
std::vector<FunctionEntry> LogicalFunctions::entries()
{
    constexpr auto N = Entry::Newer;
    return {
        {"IF", 1, 3, 0, if_of},
        {"IFERROR", 2, 2, 0, if_error<false>},
        {"IFNA", 2, 2, N, if_error<true>},
        {"IFS", 2, many, N, ifs},
        {"SWITCH", 3, many, N, switch_of},
        {"AND", 1, many, 0, combined<0>},
        {"OR", 1, many, 0, combined<1>},
        {"XOR", 1, many, N, combined<2>},
        {"NOT", 1, 1, 0, not_of},
        {"TRUE", 0, 0, 0, true_of},
        {"FALSE", 0, 0, 0, false_of},
    };
}
