/*
 * Implements the information functions, which report what an argument is rather than computing
 * with it. Some inspect the raw args[0], where a reference is still a reference; others ask
 * scalar(0) for one value. entries() pairs each name with its argument count, flags and code,
 * templates sharing one body among the kind tests and between ISODD and ISEVEN.
 */
#include "formula/informationfunctions.h"

#include "formula/cellsource.h"
#include "formula/formulaevaluator.h"

#include <cmath>

namespace {

using Error = FormulaValue::Error;
using Kind = FormulaValue::Kind;
using Entry = FunctionEntry;

FormulaValue error(Error code)
{
    return FormulaValue::error(code);
}

FormulaValue is_blank(FunctionCall &call)
{
    const FormulaValue &arg = call.args[0];
    // Only a reference can be blank; an empty value given directly gives FALSE.
    if (arg.is_reference())
        return FormulaValue::boolean(call.scalar(0).is_empty());
    return FormulaValue::boolean(false);
}

// ISNUMBER, ISTEXT and the like: whether the value is of a kind.
template <int test> FormulaValue is_kind(FunctionCall &call)
{
    const FormulaValue value = call.scalar(0);
    // The test number is fixed per entry: 0 number, 1 text, 2 not text (empty and errors
    // included), 3 boolean, 4 any error, 5 any error but #N/A, anything else #N/A only.
    switch (test) {
    case 0:
        return FormulaValue::boolean(value.is_number());
    case 1:
        return FormulaValue::boolean(value.is_text());
    case 2:
        return FormulaValue::boolean(!value.is_text());
    case 3:
        return FormulaValue::boolean(value.is_boolean());
    case 4:
        return FormulaValue::boolean(value.is_error());
    case 5:
        return FormulaValue::boolean(value.is_error() && value.error_code() != Error::NA);
    default:
        return FormulaValue::boolean(value.is_error() && value.error_code() == Error::NA);
    }
}

FormulaValue is_ref(FunctionCall &call)
{
    // Looks at the argument before any conversion, so only a reference gives TRUE.
    return FormulaValue::boolean(call.args[0].is_reference());
}

// ISODD and ISEVEN of the whole part of a number; a text is no number here.
template <bool odd> FormulaValue parity(FunctionCall &call)
{
    const FormulaValue value = call.scalar(0);
    if (value.is_error())
        return value;
    if (value.is_text() || value.is_boolean())
        return error(Error::Value);
    // An empty value counts as 0, which is even.
    const double whole = std::trunc(value.is_number() ? value.as_number() : 0);
    // fabs lets negatives work: -3 leaves 1 after fmod and is odd; -2.7 truncates to -2 and is
    // even.
    const bool is_odd = std::fmod(std::fabs(whole), 2) == 1;
    return FormulaValue::boolean(odd ? is_odd : !is_odd);
}

FormulaValue is_formula(FunctionCall &call)
{
    const FormulaValue &arg = call.args[0];
    if (!arg.is_reference())
        return error(Error::Value);
    const FormulaValue::Area &area = arg.area();
    // Only the top-left cell of a range is asked about.
    return FormulaValue::boolean(call.source.holds_formula(area.sheet, area.top, area.left));
}

// N: a number as itself, TRUE as 1, anything else 0; an error stays.
FormulaValue n_of(FunctionCall &call)
{
    const FormulaValue value = call.scalar(0);
    if (value.is_error())
        return value;
    // A boolean's number slot holds 1 or 0, so TRUE gives 1 and FALSE 0.
    if (value.is_number() || value.is_boolean())
        return FormulaValue::number(value.as_number());
    return FormulaValue::number(0);
}

FormulaValue type_of(FunctionCall &call)
{
    const FormulaValue &arg = call.args[0];
    // An array or a range of more than one cell gives 64 before scalar conversion could reduce it
    // to one value.
    if (arg.is_array()
        || (arg.is_reference() && (arg.area().rows() > 1 || arg.area().columns() > 1)))
        return FormulaValue::number(64);
    const FormulaValue value = call.scalar(0);
    switch (value.kind()) {
    case Kind::Text:
        return FormulaValue::number(2);
    case Kind::Boolean:
        return FormulaValue::number(4);
    case Kind::Error:
        return FormulaValue::number(16);
    default:
        // Numbers and empty values both give 1.
        return FormulaValue::number(1);
    }
}

FormulaValue error_type(FunctionCall &call)
{
    const FormulaValue value = call.scalar(0);
    if (!value.is_error())
        return error(Error::NA);
    // The code's position in the Error enum plus one: #NULL! gives 1, #DIV/0! 2, up to
    // #GETTING_DATA at 8.
    return FormulaValue::number(static_cast<int>(value.error_code()) + 1);
}

FormulaValue na(FunctionCall &)
{
    return error(Error::NA);
}

} // namespace

std::vector<FunctionEntry> InformationFunctions::entries()
{
    // Only ISFORMULA carries Newer, so files write its name with the _xlfn. prefix.
    constexpr auto N = Entry::Newer;
    return {
        {"ISBLANK", 1, 1, 0, is_blank},
        {"ISNUMBER", 1, 1, 0, is_kind<0>},
        {"ISTEXT", 1, 1, 0, is_kind<1>},
        {"ISNONTEXT", 1, 1, 0, is_kind<2>},
        {"ISLOGICAL", 1, 1, 0, is_kind<3>},
        {"ISERROR", 1, 1, 0, is_kind<4>},
        {"ISERR", 1, 1, 0, is_kind<5>},
        {"ISNA", 1, 1, 0, is_kind<6>},
        {"ISREF", 1, 1, 0, is_ref},
        {"ISODD", 1, 1, 0, parity<true>},
        {"ISEVEN", 1, 1, 0, parity<false>},
        {"ISFORMULA", 1, 1, N, is_formula},
        {"N", 1, 1, 0, n_of},
        {"TYPE", 1, 1, 0, type_of},
        {"ERROR.TYPE", 1, 1, 0, error_type},
        {"NA", 0, 0, 0, na},
    };
}
