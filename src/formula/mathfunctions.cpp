/*
 * Implements the spreadsheet's mathematical functions and hands them out as a table of entries
 * from MathFunctions::entries. Each handler takes a FunctionCall and reads its arguments through
 * number_at, numbers_at, text_at, collect_numbers or table; any of these that fails supplies the
 * value the handler returns unchanged. Handlers then build a number, text or array FormulaValue.
 * Small templates such as unary, bounded, reciprocal and rounding wrap plain double functions so
 * that many entries share one argument path. round_to and to_multiple are the shared rounding
 * cores, matrix_of and square_of feed the matrix functions, and PRODUCT and SUBTOTAL pass their
 * work to StatisticsFunctions::total.
 */
#include "formula/mathfunctions.h"

#include "formula/cellsource.h"
#include "formula/formulaevaluator.h"
#include "formula/statisticsfunctions.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace {

using Error = FormulaValue::Error;
using Entry = FunctionEntry;
using Total = StatisticsFunctions::Total;
// Used as the upper argument count of the entries below whose argument lists have no fixed length.
constexpr int many = FunctionCall::many;

FormulaValue error(Error code)
{
    return FormulaValue::error(code);
}

FormulaValue number(double value)
{
    return FunctionCall::number(value);
}

// Rounds half away from zero at `digits` decimals (mode 0), away from zero (1) or toward it (2).
// The scaled value is first cut to 15 significant digits, so that 2.675, stored a little below
// itself, still rounds to 2.68.
double round_to(double value, int digits, int mode)
{
    // Zero, infinities and NaN come back untouched, so scaling never turns them into something
    // else.
    if (value == 0 || !std::isfinite(value))
        return value;
    // Keeps pow(10, |digits|) within the double range: 10^308 is still finite, so the scale is
    // always usable.
    digits = std::clamp(digits, -308, 308);
    const double scale = std::pow(10.0, std::abs(digits));
    // Negative digits round to the left of the point: round_to(1234, -2, 0) scales to 12.34,
    // rounds to 12 and returns 1200.
    double scaled = digits >= 0 ? value * scale : value / scale;
    // If scaling overflows, as 1e300 at 20 decimals does, the value is returned unrounded rather
    // than as infinity.
    if (!std::isfinite(scaled))
        return value;
    char buffer[40];
    // Forty bytes hold the 15 digits plus sign, point and exponent that %.15g can write.
    std::snprintf(buffer, sizeof buffer, "%.15g", scaled);
    scaled = std::strtod(buffer, nullptr);
    double whole;
    switch (mode) {
    case 0:
        whole = std::round(scaled);
        break;
    case 1:
        // Mode 1 moves away from zero on both sides: -2.31 at one decimal scales to -23.1, floors
        // to -24 and gives -2.4.
        whole = scaled < 0 ? std::floor(scaled) : std::ceil(scaled);
        break;
    default:
        whole = std::trunc(scaled);
        break;
    }
    return digits >= 0 ? whole / scale : whole * scale;
}

FormulaValue sum_product(FunctionCall &call)
{
    // Every argument's shape is checked before any cell is read: a whole column against a short
    // array is refused at once, however many cells the column spans.
    int rows = -1;
    int columns = -1;
    bool all_references = true;
    for (const FormulaValue &arg : call.args) {
        int arg_rows = 1;
        int arg_columns = 1;
        // A reference takes its area's size, an array its item grid; any other value counts as one
        // by one.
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
    // Computed in double so that a huge rows-times-columns product cannot overflow int; past 50
    // million positions the call is refused.
    if (static_cast<double>(rows) * columns > 50'000'000)
        return error(Error::Value);
    // Cells beyond a sheet are empty and make a product 0: where every argument is a reference,
    // nothing past the furthest of their sheets' ends is read.
    if (all_references) {
        int inside_rows = 0;
        int inside_columns = 0;
        for (const FormulaValue &arg : call.args) {
            const FormulaValue::Area &area = arg.area();
            // The rows from the area's top to its sheet's last row; taking the largest over all
            // arguments keeps every position where some argument can still hold a value. If all
            // areas start past their sheets' ends, the loops below never run and the result is 0.
            inside_rows = std::max(inside_rows, call.source.sheet_rows(area.sheet) - area.top);
            inside_columns
                = std::max(inside_columns, call.source.sheet_columns(area.sheet) - area.left);
        }
        rows = std::min(rows, inside_rows);
        columns = std::min(columns, inside_columns);
    }
    double total = 0;
    // Walks the common shape position by position, multiplying the items of all arguments at that
    // position and adding the product to the total.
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
                    // A scalar only gets here when every argument is one by one, since any larger
                    // argument would have failed the shape check.
                    item = arg;
                }
                // The first error met, in argument order at the earliest position, is the result.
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

// A function of one number.
template <double (*f)(double)> FormulaValue unary(FunctionCall &call)
{
    double x;
    FormulaValue failure;
    // number_at either fills x or fills failure with the value to return, such as an error from
    // the argument.
    if (!call.number_at(0, &x, &failure))
        return failure;
    return number(f(x));
}

// A function of one number with a domain: outside it the value is #NUM!.
template <double (*f)(double), bool (*inside)(double)> FormulaValue bounded(FunctionCall &call)
{
    double x;
    FormulaValue failure;
    if (!call.number_at(0, &x, &failure))
        return failure;
    if (!inside(x))
        return error(Error::Num);
    return number(f(x));
}

// A function of a number that is #DIV/0! where `f` divides by zero.
template <double (*f)(double), double (*divisor)(double)>
FormulaValue reciprocal(FunctionCall &call)
{
    double x;
    FormulaValue failure;
    if (!call.number_at(0, &x, &failure))
        return failure;
    // The divisor function is checked at x itself: COT(0) fails because tan_of(0) is exactly 0,
    // instead of yielding an infinity.
    if (divisor(x) == 0)
        return error(Error::Num);
    return number(f(x));
}

// Each helper wraps a standard function in a plain function taking one double, so it can be a
// template argument of unary, bounded or reciprocal.
double sin_of(double x)
{
    return std::sin(x);
}
double cos_of(double x)
{
    return std::cos(x);
}
double tan_of(double x)
{
    return std::tan(x);
}
double atan_of(double x)
{
    return std::atan(x);
}
double asin_of(double x)
{
    return std::asin(x);
}
double acos_of(double x)
{
    return std::acos(x);
}
double sinh_of(double x)
{
    return std::sinh(x);
}
double cosh_of(double x)
{
    return std::cosh(x);
}
double tanh_of(double x)
{
    return std::tanh(x);
}
double asinh_of(double x)
{
    return std::asinh(x);
}
double acosh_of(double x)
{
    return std::acosh(x);
}
double atanh_of(double x)
{
    return std::atanh(x);
}
// These reciprocals divide by the wrapped function; COT, COTH, CSC and CSCH are guarded by
// reciprocal, while SEC and SECH go through unary with no divisor check.
double cot_of(double x)
{
    return 1 / std::tan(x);
}
double coth_of(double x)
{
    return 1 / std::tanh(x);
}
double csc_of(double x)
{
    return 1 / std::sin(x);
}
double csch_of(double x)
{
    return 1 / std::sinh(x);
}
double sec_of(double x)
{
    return 1 / std::cos(x);
}
double sech_of(double x)
{
    return 1 / std::cosh(x);
}
double acot_of(double x)
{
    // Gives values between 0 and pi: ACOT(0) is pi/2 and ACOT(1) is pi/4.
    return M_PI / 2 - std::atan(x);
}
double acoth_of(double x)
{
    // For |x| above 1, which bounded enforces through beyond_one: ACOTH(3) is 0.5 * ln(4 / 2),
    // about 0.3466.
    return 0.5 * std::log((x + 1) / (x - 1));
}
double radians_of(double x)
{
    return x * M_PI / 180;
}
double degrees_of(double x)
{
    return x * 180 / M_PI;
}
double abs_of(double x)
{
    return std::fabs(x);
}
double int_of(double x)
{
    return std::floor(x);
}
double sign_of(double x)
{
    return x > 0 ? 1 : (x < 0 ? -1 : 0);
}
double exp_of(double x)
{
    return std::exp(x);
}
double sqrt_of(double x)
{
    return std::sqrt(x);
}
double sqrtpi_of(double x)
{
    // SQRTPI(1) is the square root of pi, about 1.7725; bounded refuses negatives before the
    // product is formed.
    return std::sqrt(x * M_PI);
}
double ln_of(double x)
{
    return std::log(x);
}
double log10_of(double x)
{
    return std::log10(x);
}
bool unit_range(double x)
{
    return x >= -1 && x <= 1;
}
bool open_unit_range(double x)
{
    return x > -1 && x < 1;
}
bool at_least_one(double x)
{
    return x >= 1;
}
bool beyond_one(double x)
{
    return std::fabs(x) > 1;
}
bool not_negative(double x)
{
    return x >= 0;
}
bool positive(double x)
{
    return x > 0;
}
bool below_2_27(double x)
{
    // SIN, COS and TAN refuse any argument of magnitude 134217728 or more with #NUM!.
    return std::fabs(x) < 134217728;
}

FormulaValue pi(FunctionCall &)
{
    return number(M_PI);
}

FormulaValue atan2_of(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    if (!call.numbers_at(0, 2, x, &failure))
        return failure;
    // ATAN2(x, y) passes the second argument first: ATAN2(1, 1) is pi/4 and ATAN2(-1, 0) is pi;
    // both zero gives #DIV/0!.
    if (x[0] == 0 && x[1] == 0)
        return error(Error::DivZero);
    return number(std::atan2(x[1], x[0]));
}

// mode 0 half away from zero, 1 away from zero, 2 toward zero.
template <int mode> FormulaValue rounding(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    // Both arguments are required; the digit count is truncated and clamped to plus or minus 400
    // so the cast to int stays in range, and round_to narrows it further.
    if (!call.number_at(0, &x[0], &failure) || !call.number_at(1, &x[1], &failure))
        return failure;
    return number(
        round_to(x[0], static_cast<int>(std::clamp(std::trunc(x[1]), -400.0, 400.0)), mode));
}

FormulaValue mod(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    if (!call.numbers_at(0, 2, x, &failure))
        return failure;
    if (x[1] == 0)
        return error(Error::DivZero);
    // The result takes the divisor's sign: MOD(-3, 2) is -3 - 2 * floor(-1.5) = 1, and MOD(3, -2)
    // is 3 + 2 * floor(-1.5) = -1.
    return number(x[0] - x[1] * std::floor(x[0] / x[1]));
}

FormulaValue power(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    if (!call.numbers_at(0, 2, x, &failure))
        return failure;
    // Zero to the power zero is #NUM!, and zero to a negative power is #DIV/0!.
    if (x[0] == 0 && x[1] == 0)
        return error(Error::Num);
    if (x[0] == 0 && x[1] < 0)
        return error(Error::DivZero);
    return number(std::pow(x[0], x[1]));
}

FormulaValue log_of(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    // The base defaults to 10 when absent; a base of 1 is refused because its logarithm is 0.
    if (!call.number_at(0, &x[0], &failure) || !call.number_at(1, &x[1], &failure, 10))
        return failure;
    if (x[0] <= 0 || x[1] <= 0 || x[1] == 1)
        return error(Error::Num);
    // Base 10 goes through log10 so LOG(1000) comes out exactly 3, where the quotient of two
    // natural logarithms can miss in the last place.
    return number(x[1] == 10 ? std::log10(x[0]) : std::log(x[0]) / std::log(x[1]));
}

template <Total kind> FormulaValue total_of(FunctionCall &call)
{
    return StatisticsFunctions::total(kind, call, 0);
}

FormulaValue subtotal(FunctionCall &call)
{
    double which;
    FormulaValue failure;
    if (!call.number_at(0, &which, &failure))
        return failure;
    static const Total kinds[]
        = {Total::Average, Total::Count,  Total::CountA, Total::Max, Total::Min, Total::Product,
           Total::StDev,   Total::StDevP, Total::Sum,    Total::Var, Total::VarP};
    // SUBTOTAL(9, ...) maps to kinds[8], Total::Sum; 109 becomes 9 below and picks the same kind.
    int n = FunctionCall::whole(which);
    // 101 to 111 leave hidden rows out; no row is ever hidden here.
    if (n > 100)
        n -= 100;
    // Codes like 0, 12 or 150 fall outside both ranges and give #VALUE!.
    if (n < 1 || n > 11)
        return error(Error::Value);
    return StatisticsFunctions::total(kinds[n - 1], call, 1, true);
}

// A multiple of `step` by `mode`: 0 toward minus infinity, 1 toward plus infinity.
double to_multiple(double x, double step, bool up)
{
    // CEILING(2.5, 1) has quotient 2.5, which is not near 3, so up takes ceil to 3 and down takes
    // floor to 2.
    const double q = x / step;
    // A quotient a hair off a whole number (0.3/0.1) is that number.
    const double near = std::round(q);
    // The tolerance scales with the quotient's size, so large quotients get the same relative
    // slack as small ones.
    const double whole = std::fabs(q - near) < 1e-12 * std::max(1.0, std::fabs(q))
                             ? near
                             : (up ? std::ceil(q) : std::floor(q));
    return whole * step;
}

// CEILING(x, step) and FLOOR(x, step): a positive number with a negative step is refused; a
// negative number with a negative step rounds away from zero for CEILING, toward it for FLOOR.
template <bool up> FormulaValue ceiling_floor(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    // The step defaults to 1 when absent.
    if (!call.number_at(0, &x[0], &failure) || !call.number_at(1, &x[1], &failure, 1))
        return failure;
    if (x[0] == 0)
        return number(0);
    // A zero step gives 0 for CEILING but #DIV/0! for FLOOR.
    if (x[1] == 0)
        return up ? number(0) : error(Error::DivZero);
    if (x[0] > 0 && x[1] < 0)
        return error(Error::Num);
    // Both signs negative are mirrored onto positive numbers: CEILING(-2.5, -1) gives -3 and
    // FLOOR(-2.5, -1) gives -2. A negative number with a positive step falls through:
    // CEILING(-2.5, 1) is -2 and FLOOR(-2.5, 1) is -3.
    if (x[1] < 0)
        return number(-to_multiple(-x[0], -x[1], up));
    return number(to_multiple(x[0], x[1], up));
}

// CEILING.MATH and FLOOR.MATH: the step's sign is ignored; a negative number rounds toward zero
// unless the mode is nonzero.
template <bool up> FormulaValue ceiling_floor_math(FunctionCall &call)
{
    double x[3];
    FormulaValue failure;
    // The step defaults to 1 and the mode to 0.
    if (!call.number_at(0, &x[0], &failure) || !call.number_at(1, &x[1], &failure, 1)
        || !call.number_at(2, &x[2], &failure, 0))
        return failure;
    const double step = std::fabs(x[1]);
    if (step == 0 || x[0] == 0)
        return number(0);
    if (x[0] > 0)
        return number(to_multiple(x[0], step, up));
    // Negative numbers are mirrored and the direction chosen by mode: CEILING.MATH(-2.5) gives -2
    // and with mode 1 gives -3; FLOOR.MATH(-2.5) gives -3 and with mode 1 gives -2.
    const bool away = x[2] != 0;
    return number(-to_multiple(-x[0], step, away ? up : !up));
}

// CEILING.PRECISE, ISO.CEILING and FLOOR.PRECISE: toward plus or minus infinity whatever the
// signs.
template <bool up> FormulaValue precise(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    if (!call.number_at(0, &x[0], &failure) || !call.number_at(1, &x[1], &failure, 1))
        return failure;
    // Only the step's size matters: CEILING.PRECISE(-2.5, -1) is -2 and FLOOR.PRECISE(-2.5, 1) is
    // -3.
    const double step = std::fabs(x[1]);
    if (step == 0)
        return number(0);
    return number(to_multiple(x[0], step, up));
}

FormulaValue mround(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    if (!call.numbers_at(0, 2, x, &failure))
        return failure;
    if (x[1] == 0)
        return number(0);
    // Number and multiple of opposite signs give #NUM!; a zero number passes with either sign.
    if ((x[0] > 0 && x[1] < 0) || (x[0] < 0 && x[1] > 0))
        return error(Error::Num);
    // Rounds the quotient half away from zero through round_to, so its 15-digit cut applies:
    // MROUND(10, 3) takes 3.33 to 3 and gives 9, MROUND(7.5, 3) takes 2.5 to 3 and gives 9.
    const double q = round_to(x[0] / x[1], 0, 0);
    return number(q * x[1]);
}

template <bool even> FormulaValue even_odd(FunctionCall &call)
{
    double x;
    FormulaValue failure;
    if (!call.number_at(0, &x, &failure))
        return failure;
    // The magnitude is rounded up, bumped to the wanted parity and given back its sign: EVEN(1.5)
    // is 2, EVEN(-1) is -2, ODD(0) is 1 and EVEN(0) is 0.
    const double sign = x < 0 ? -1 : 1;
    double m = std::ceil(std::fabs(x));
    if (even && std::fmod(m, 2) != 0)
        m += 1;
    if (!even && std::fmod(m, 2) == 0)
        m += 1;
    return number(sign * m);
}

FormulaValue trunc(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    // Digits default to 0 and are clamped as in rounding; mode 2 cuts toward zero, so TRUNC(-8.97,
    // 1) is -8.9.
    if (!call.number_at(0, &x[0], &failure) || !call.number_at(1, &x[1], &failure, 0))
        return failure;
    return number(round_to(x[0], static_cast<int>(std::clamp(std::trunc(x[1]), -400.0, 400.0)), 2));
}

FormulaValue fact(FunctionCall &call)
{
    double x;
    FormulaValue failure;
    if (!call.number_at(0, &x, &failure))
        return failure;
    // The whole part is used, so FACT(3.9) is 6.
    x = std::trunc(x);
    if (x < 0)
        return error(Error::Num);
    // 171 factorial exceeds the largest double, so 170 is the last argument accepted.
    if (x > 170)
        return error(Error::Num);
    // tgamma(x + 1) is x factorial; rounding drops its small fractional error.
    return number(std::round(std::tgamma(x + 1)));
}

FormulaValue fact_double(FunctionCall &call)
{
    double x;
    FormulaValue failure;
    if (!call.number_at(0, &x, &failure))
        return failure;
    x = std::trunc(x);
    if (x < -1 || x > 400)
        return error(Error::Num);
    double result = 1;
    // Multiplies every second number down from x: FACTDOUBLE(7) is 7 * 5 * 3 = 105, and 0 and -1
    // give 1 since the loop never runs.
    for (double k = x; k > 1; k -= 2)
        result *= k;
    return number(result);
}

double choose(double n, double k)
{
    // Uses C(n, k) = C(n, n - k) to keep the loop short: COMBIN(10, 8) runs with k = 2.
    k = std::min(k, n - k);
    // Past a thousand steps the result comes from log-gamma values, rounded to a whole number.
    if (k > 1000)
        return std::round(
            std::exp(std::lgamma(n + 1) - std::lgamma(k + 1) - std::lgamma(n - k + 1)));
    double result = 1;
    for (double i = 1; i <= k; ++i)
        result = result * (n - k + i) / i;
    return std::round(result);
}

FormulaValue combin(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    if (!call.numbers_at(0, 2, x, &failure))
        return failure;
    const double n = std::trunc(x[0]);
    const double k = std::trunc(x[1]);
    if (n < 0 || k < 0 || k > n)
        return error(Error::Num);
    return number(choose(n, k));
}

FormulaValue combina(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    if (!call.numbers_at(0, 2, x, &failure))
        return failure;
    const double n = std::trunc(x[0]);
    const double k = std::trunc(x[1]);
    // With repetition the count is C(n + k - 1, k): COMBINA(4, 3) is C(6, 3) = 20; a zero k gives
    // 1 even when n is 0.
    if (n < 0 || k < 0 || (n == 0 && k > 0))
        return error(Error::Num);
    if (k == 0)
        return number(1);
    return number(choose(n + k - 1, k));
}

// GCD and LCM of the whole parts of every number; a negative one is refused.
template <bool greatest> FormulaValue divisors(FunctionCall &call)
{
    std::vector<double> values;
    FormulaValue failure;
    if (!call.collect_numbers(0, values, &failure))
        return failure;
    // GCD starts at 0 because gcd(0, v) is v; LCM starts at 1. If no number is collected these
    // starting values are the result.
    double result = greatest ? 0 : 1;
    for (double v : values) {
        v = std::trunc(v);
        // Above 2^53 doubles no longer hold every whole number, so larger values are refused with
        // #NUM!.
        if (v < 0 || v > 9007199254740992.0)
            return error(Error::Num);
        if (greatest) {
            double a = result;
            double b = v;
            // Euclid's algorithm by remainders: GCD(12, 18) runs through 12, then 18 and 12, then
            // 12 and 6, ending at 6.
            while (b != 0) {
                const double t = std::fmod(a, b);
                a = b;
                b = t;
            }
            result = a;
        } else {
            // Any zero makes the least common multiple 0.
            if (v == 0)
                return number(0);
            double a = result;
            double b = v;
            while (b != 0) {
                const double t = std::fmod(a, b);
                a = b;
                b = t;
            }
            // Dividing before multiplying keeps the running value smaller: LCM(4, 6) is 4 / 2 * 6
            // = 12.
            result = result / a * v;
        }
    }
    return number(result);
}

FormulaValue quotient(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    if (!call.numbers_at(0, 2, x, &failure))
        return failure;
    if (x[1] == 0)
        return error(Error::DivZero);
    // Truncates toward zero: QUOTIENT(-7, 2) is -3.
    return number(std::trunc(x[0] / x[1]));
}

FormulaValue sumsq(FunctionCall &call)
{
    std::vector<double> values;
    FormulaValue failure;
    if (!call.collect_numbers(0, values, &failure))
        return failure;
    double total = 0;
    for (double v : values)
        total += v * v;
    return number(total);
}

// SUMX2MY2, SUMX2PY2 and SUMXMY2: over the pairs where both items are numbers.
template <int kind> FormulaValue sum_of_pairs(FunctionCall &call)
{
    const FormulaValue::Array a = call.table(0);
    const FormulaValue::Array b = call.table(1);
    // Both arguments must share a shape; items are then paired by their position in the flat item
    // list.
    if (a.rows != b.rows || a.columns != b.columns)
        return error(Error::Value);
    double total = 0;
    for (size_t i = 0; i < a.items.size(); ++i) {
        // Errors are checked before the number test, so an error paired with text is still
        // returned.
        if (a.items[i].is_error())
            return a.items[i];
        if (b.items[i].is_error())
            return b.items[i];
        if (!a.items[i].is_number() || !b.items[i].is_number())
            continue;
        const double x = a.items[i].as_number();
        const double y = b.items[i].as_number();
        // SUMX2MY2 of {1, 2} and {3, 4} is (1 - 9) + (4 - 16) = -20.
        total += kind == 0 ? x * x - y * y : (kind == 1 ? x * x + y * y : (x - y) * (x - y));
    }
    return number(total);
}

FormulaValue multinomial(FunctionCall &call)
{
    std::vector<double> values;
    FormulaValue failure;
    if (!call.collect_numbers(0, values, &failure))
        return failure;
    double sum = 0;
    double result = 1;
    for (double v : values) {
        v = std::trunc(v);
        // The running count of items is capped at 1000.
        if (v < 0 || sum + v > 1000)
            return error(Error::Num);
        // Builds (sum of v)! / (v1! v2! ...) one factor at a time: for 2 and 1 the result goes 1,
        // 1, 3, which is 3! / (2! 1!).
        for (double i = 1; i <= v; ++i) {
            sum += 1;
            result = result * sum / i;
        }
    }
    return number(std::round(result));
}

FormulaValue series_sum(FunctionCall &call)
{
    double x[3];
    FormulaValue failure;
    if (!call.numbers_at(0, 3, x, &failure))
        return failure;
    std::vector<double> coefficients;
    // Only the fourth argument is wrapped in its own call, so its numbers alone become
    // coefficients.
    std::vector<FormulaValue> last{call.args[3]};
    FunctionCall rest(last, call.source);
    if (!rest.collect_numbers(0, coefficients, &failure))
        return failure;
    double total = 0;
    for (size_t i = 0; i < coefficients.size(); ++i)
        total += coefficients[i] * std::pow(x[0], x[1] + static_cast<double>(i) * x[2]);
    return number(total);
}

FormulaValue rand_value(FunctionCall &)
{
    return number(QRandomGenerator::global()->generateDouble());
}

FormulaValue rand_between(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    if (!call.numbers_at(0, 2, x, &failure))
        return failure;
    // The bounds are rounded inward: RANDBETWEEN(1.2, 3.8) picks from 2 and 3.
    const double low = std::ceil(x[0]);
    const double high = std::floor(x[1]);
    if (low > high)
        return error(Error::Num);
    // generateDouble lies in [0, 1), so the added floor runs from 0 to high - low and the result
    // never passes high.
    return number(low
                  + std::floor(QRandomGenerator::global()->generateDouble() * (high - low + 1)));
}

// Each character's index is its digit value; BASE and DECIMAL share the table.
const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

FormulaValue base(FunctionCall &call)
{
    double x[3];
    FormulaValue failure;
    if (!call.number_at(0, &x[0], &failure) || !call.number_at(1, &x[1], &failure)
        || !call.number_at(2, &x[2], &failure, 0))
        return failure;
    double value = std::trunc(x[0]);
    const int radix = FunctionCall::whole(x[1]);
    const double length = std::trunc(x[2]);
    if (value < 0 || value >= 9007199254740992.0 || radix < 2 || radix > 36 || length < 0
        || length > 255)
        return error(Error::Num);
    QString out;
    // A do-while so that 0 still writes "0"; BASE(255, 16) gives "FF".
    do {
        out.prepend(QLatin1Char(digits[static_cast<int>(std::fmod(value, radix))]));
        value = std::floor(value / radix);
    } while (value > 0);
    // Pads with zeros to the requested length but never cuts: BASE(5, 2, 8) is "00000101".
    while (out.size() < length)
        out.prepend(QLatin1Char('0'));
    return FormulaValue::text(out);
}

FormulaValue decimal(FunctionCall &call)
{
    QString text;
    double r;
    FormulaValue failure;
    if (!call.text_at(0, &text, &failure) || !call.number_at(1, &r, &failure))
        return failure;
    const int radix = FunctionCall::whole(r);
    if (radix < 2 || radix > 36)
        return error(Error::Num);
    text = text.trimmed().toUpper();
    // A leading 0X is dropped only for radix 16; other radixes treat the X as a digit.
    if (radix == 16 && (text.startsWith(QLatin1String("0X"))))
        text = text.mid(2);
    double value = 0;
    for (const QChar c : text) {
        const char *at = strchr(digits, c.toLatin1());
        // toLatin1 gives 0 for characters outside Latin-1, and strchr would match the string's
        // terminator for 0, so that case is refused with the other bad digits. DECIMAL("ff", 16)
        // is 255 and empty text gives 0.
        if (c.toLatin1() == 0 || !at || at - digits >= radix)
            return error(Error::Num);
        value = value * radix + static_cast<double>(at - digits);
    }
    return number(value);
}

FormulaValue roman(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    if (!call.number_at(0, &x[0], &failure) || !call.number_at(1, &x[1], &failure, 0))
        return failure;
    const int value = FunctionCall::whole(x[0]);
    const int form = FunctionCall::whole(x[1]);
    if (value < 0 || value > 3999 || form < 0 || form > 4)
        return error(Error::Value);
    // Zero gives empty text, and since this comes before the form test ROMAN(0, 3) is empty text
    // as well.
    if (value == 0)
        return FormulaValue::text(QString());
    static const struct
    {
        int value;
        const char *text;
    } classic[]
        = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
           {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
    // Only the classic form is written; the shorter forms 1 to 4 are not kept apart.
    if (form != 0)
        return error(Error::Value);
    QString out;
    int rest = value;
    // Greedy over values with their subtractive pairs: 1994 takes M, CM, XC and IV.
    for (const auto &step : classic) {
        while (rest >= step.value) {
            out += QLatin1String(step.text);
            rest -= step.value;
        }
    }
    return FormulaValue::text(out);
}

FormulaValue arabic(FunctionCall &call)
{
    QString text;
    FormulaValue failure;
    if (!call.text_at(0, &text, &failure))
        return failure;
    text = text.trimmed().toUpper();
    bool negative = false;
    if (text.startsWith(QLatin1Char('-'))) {
        negative = true;
        text = text.mid(1);
    }
    if (text.size() > 255)
        return error(Error::Value);
    // Any character outside the seven letters maps to 0, which the loop turns into #VALUE!.
    auto value_of = [](QChar c) {
        switch (c.toLatin1()) {
        case 'I':
            return 1;
        case 'V':
            return 5;
        case 'X':
            return 10;
        case 'L':
            return 50;
        case 'C':
            return 100;
        case 'D':
            return 500;
        case 'M':
            return 1000;
        default:
            return 0;
        }
    };
    double total = 0;
    for (int i = 0; i < text.size(); ++i) {
        const int v = value_of(text[i]);
        if (v == 0)
            return error(Error::Value);
        const int next = i + 1 < text.size() ? value_of(text[i + 1]) : 0;
        // A letter followed by a larger one is subtracted: MCMXCIV gives 1000 - 100 + 1000 - 10 +
        // 100 - 1 + 5 = 1994. Empty text gives 0.
        total += next > v ? -v : v;
    }
    return number(negative ? -total : total);
}

// Matrices: the numbers of a rectangular argument, every item a number.
bool matrix_of(FunctionCall &call, size_t i, FormulaValue::Array *out, FormulaValue *failure)
{
    *out = call.table(i);
    // The first error item is returned; any other non-number gives #VALUE!.
    for (const FormulaValue &item : out->items) {
        if (item.is_error()) {
            *failure = item;
            return false;
        }
        if (!item.is_number()) {
            *failure = error(Error::Value);
            return false;
        }
    }
    return true;
}

FormulaValue array_value(FormulaValue::Array array)
{
    return FormulaValue::array(std::make_shared<FormulaValue::Array>(std::move(array)));
}

FormulaValue mmult(FunctionCall &call)
{
    FormulaValue::Array a;
    FormulaValue::Array b;
    FormulaValue failure;
    if (!matrix_of(call, 0, &a, &failure) || !matrix_of(call, 1, &b, &failure))
        return failure;
    // The inner sizes must agree, and results of more than ten million items are refused.
    if (a.columns != b.rows || static_cast<double>(a.rows) * b.columns > 1e7)
        return error(Error::Value);
    FormulaValue::Array out;
    out.rows = a.rows;
    out.columns = b.columns;
    // Output items are pushed row by row, each the dot product of a row of a and a column of b.
    for (int r = 0; r < a.rows; ++r) {
        for (int c = 0; c < b.columns; ++c) {
            double total = 0;
            for (int k = 0; k < a.columns; ++k)
                total += a.at(r, k).as_number() * b.at(k, c).as_number();
            out.items.push_back(number(total));
        }
    }
    return array_value(std::move(out));
}

// The determinant by elimination with partial pivoting; the rows end up reduced in `m`.
double determinant(std::vector<double> &m, int n)
{
    // m holds n rows of n numbers, one row after another.
    double det = 1;
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int r = col + 1; r < n; ++r) {
            if (std::fabs(m[r * n + col]) > std::fabs(m[pivot * n + col]))
                pivot = r;
        }
        // A column with no nonzero entry left below the diagonal makes the determinant 0.
        if (m[pivot * n + col] == 0)
            return 0;
        if (pivot != col) {
            for (int c = 0; c < n; ++c)
                std::swap(m[col * n + c], m[pivot * n + c]);
            // Each row swap flips the sign; for [[1, 2], [3, 4]] rows swap (det -1), the pivot 3
            // gives -3, the reduced entry 2 - 4 / 3 = 2/3 gives -2.
            det = -det;
        }
        det *= m[col * n + col];
        for (int r = col + 1; r < n; ++r) {
            const double f = m[r * n + col] / m[col * n + col];
            for (int c = col; c < n; ++c)
                m[r * n + c] -= f * m[col * n + c];
        }
    }
    return det;
}

bool square_of(FunctionCall &call, std::vector<double> *m, int *n, FormulaValue *failure)
{
    FormulaValue::Array a;
    if (!matrix_of(call, 0, &a, failure))
        return false;
    // Non-square arguments and sizes above 200 give #VALUE!.
    if (a.rows != a.columns || a.rows > 200) {
        *failure = error(Error::Value);
        return false;
    }
    *n = a.rows;
    // Copies the item numbers in the array's item order, which both determinant and minverse read
    // as rows one after another.
    for (const FormulaValue &item : a.items)
        m->push_back(item.as_number());
    return true;
}

FormulaValue mdeterm(FunctionCall &call)
{
    std::vector<double> m;
    int n;
    FormulaValue failure;
    if (!square_of(call, &m, &n, &failure))
        return failure;
    return number(determinant(m, n));
}

FormulaValue minverse(FunctionCall &call)
{
    std::vector<double> m;
    int n;
    FormulaValue failure;
    if (!square_of(call, &m, &n, &failure))
        return failure;
    // inv starts as the identity and undergoes every row operation applied to m, so when m becomes
    // the identity inv holds the inverse.
    std::vector<double> inv(static_cast<size_t>(n) * n, 0);
    for (int i = 0; i < n; ++i)
        inv[i * n + i] = 1;
    // Gauss-Jordan with partial pivoting.
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int r = col + 1; r < n; ++r) {
            if (std::fabs(m[r * n + col]) > std::fabs(m[pivot * n + col]))
                pivot = r;
        }
        // Only an exact zero pivot counts as singular and gives #NUM!.
        if (m[pivot * n + col] == 0)
            return error(Error::Num);
        for (int c = 0; c < n; ++c) {
            std::swap(m[col * n + c], m[pivot * n + c]);
            std::swap(inv[col * n + c], inv[pivot * n + c]);
        }
        // Dividing the pivot row by its pivot makes the diagonal entry 1 before that column is
        // cleared from every other row, above and below.
        const double p = m[col * n + col];
        for (int c = 0; c < n; ++c) {
            m[col * n + c] /= p;
            inv[col * n + c] /= p;
        }
        for (int r = 0; r < n; ++r) {
            if (r == col)
                continue;
            const double f = m[r * n + col];
            for (int c = 0; c < n; ++c) {
                m[r * n + c] -= f * m[col * n + c];
                inv[r * n + c] -= f * inv[col * n + c];
            }
        }
    }
    FormulaValue::Array out;
    out.rows = out.columns = n;
    for (double v : inv)
        out.items.push_back(number(v));
    return array_value(std::move(out));
}

FormulaValue munit(FunctionCall &call)
{
    double x;
    FormulaValue failure;
    if (!call.number_at(0, &x, &failure))
        return failure;
    const int n = FunctionCall::whole(x);
    // Sizes from 1 to 1000 are accepted; others give #VALUE!.
    if (n < 1 || n > 1000)
        return error(Error::Value);
    FormulaValue::Array out;
    out.rows = out.columns = n;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            out.items.push_back(number(r == c ? 1 : 0));
    }
    return array_value(std::move(out));
}

} // namespace

std::vector<FunctionEntry> MathFunctions::entries()
{
    constexpr auto A = Entry::TakesArrays;
    constexpr auto N = Entry::Newer;
    constexpr auto V = Entry::Volatile;
    // Each row gives the name, the least and most argument counts, flags and handler; TRUNC's 1
    // and 2 allow its optional digits. ISO.CEILING and CEILING.PRECISE share one handler.
    return {
        {"PRODUCT", 1, many, A, total_of<Total::Product>},
        {"SUMPRODUCT", 1, many, A, sum_product},
        {"SUBTOTAL", 2, many, Entry::SubtotalLike, subtotal},
        {"ROUND", 2, 2, 0, rounding<0>},
        {"ROUNDUP", 2, 2, 0, rounding<1>},
        {"ROUNDDOWN", 2, 2, 0, rounding<2>},
        {"INT", 1, 1, 0, unary<int_of>},
        {"TRUNC", 1, 2, 0, trunc},
        {"ABS", 1, 1, 0, unary<abs_of>},
        {"SIGN", 1, 1, 0, unary<sign_of>},
        {"MOD", 2, 2, 0, mod},
        {"POWER", 2, 2, 0, power},
        {"SQRT", 1, 1, 0, bounded<sqrt_of, not_negative>},
        {"SQRTPI", 1, 1, 0, bounded<sqrtpi_of, not_negative>},
        {"EXP", 1, 1, 0, unary<exp_of>},
        {"LN", 1, 1, 0, bounded<ln_of, positive>},
        {"LOG", 1, 2, 0, log_of},
        {"LOG10", 1, 1, 0, bounded<log10_of, positive>},
        {"PI", 0, 0, 0, pi},
        {"SIN", 1, 1, 0, bounded<sin_of, below_2_27>},
        {"COS", 1, 1, 0, bounded<cos_of, below_2_27>},
        {"TAN", 1, 1, 0, bounded<tan_of, below_2_27>},
        {"ASIN", 1, 1, 0, bounded<asin_of, unit_range>},
        {"ACOS", 1, 1, 0, bounded<acos_of, unit_range>},
        {"ATAN", 1, 1, 0, unary<atan_of>},
        {"ATAN2", 2, 2, 0, atan2_of},
        {"SINH", 1, 1, 0, unary<sinh_of>},
        {"COSH", 1, 1, 0, unary<cosh_of>},
        {"TANH", 1, 1, 0, unary<tanh_of>},
        {"ASINH", 1, 1, 0, unary<asinh_of>},
        {"ACOSH", 1, 1, 0, bounded<acosh_of, at_least_one>},
        {"ATANH", 1, 1, 0, bounded<atanh_of, open_unit_range>},
        {"COT", 1, 1, N, reciprocal<cot_of, tan_of>},
        {"COTH", 1, 1, N, reciprocal<coth_of, tanh_of>},
        {"CSC", 1, 1, N, reciprocal<csc_of, sin_of>},
        {"CSCH", 1, 1, N, reciprocal<csch_of, sinh_of>},
        {"SEC", 1, 1, N, unary<sec_of>},
        {"SECH", 1, 1, N, unary<sech_of>},
        {"ACOT", 1, 1, N, unary<acot_of>},
        {"ACOTH", 1, 1, N, bounded<acoth_of, beyond_one>},
        {"RADIANS", 1, 1, 0, unary<radians_of>},
        {"DEGREES", 1, 1, 0, unary<degrees_of>},
        {"CEILING", 1, 2, 0, ceiling_floor<true>},
        {"FLOOR", 1, 2, 0, ceiling_floor<false>},
        {"CEILING.MATH", 1, 3, N, ceiling_floor_math<true>},
        {"FLOOR.MATH", 1, 3, N, ceiling_floor_math<false>},
        {"CEILING.PRECISE", 1, 2, N, precise<true>},
        {"FLOOR.PRECISE", 1, 2, N, precise<false>},
        {"ISO.CEILING", 1, 2, 0, precise<true>},
        {"MROUND", 2, 2, 0, mround},
        {"EVEN", 1, 1, 0, even_odd<true>},
        {"ODD", 1, 1, 0, even_odd<false>},
        {"FACT", 1, 1, 0, fact},
        {"FACTDOUBLE", 1, 1, 0, fact_double},
        {"COMBIN", 2, 2, 0, combin},
        {"COMBINA", 2, 2, N, combina},
        {"GCD", 1, many, A, divisors<true>},
        {"LCM", 1, many, A, divisors<false>},
        {"QUOTIENT", 2, 2, 0, quotient},
        {"SUMSQ", 1, many, A, sumsq},
        {"SUMX2MY2", 2, 2, A, sum_of_pairs<0>},
        {"SUMX2PY2", 2, 2, A, sum_of_pairs<1>},
        {"SUMXMY2", 2, 2, A, sum_of_pairs<2>},
        {"MULTINOMIAL", 1, many, A, multinomial},
        {"SERIESSUM", 4, 4, A, series_sum},
        {"RAND", 0, 0, V, rand_value},
        {"RANDBETWEEN", 2, 2, V, rand_between},
        {"BASE", 2, 3, N, base},
        {"DECIMAL", 2, 2, N, decimal},
        {"ROMAN", 1, 2, 0, roman},
        {"ARABIC", 1, 1, N, arabic},
        {"MMULT", 2, 2, A, mmult},
        {"MDETERM", 1, 1, A, mdeterm},
        {"MINVERSE", 1, 1, A, minverse},
        {"MUNIT", 1, 1, N, munit},
    };
}
