/*
 * Implements the workbook's statistical functions and registers them by name in the table that
 * entries returns. Each handler gets a FunctionCall, pulls numbers through it (collect_numbers,
 * number_at, numbers_at, table) or walks references with FormulaEvaluator, and returns a number or
 * an error value. Mostly the first error met among the inputs becomes the result. The plain
 * aggregates share total and the conditional ones share conditional. The distributions rest on
 * three kernels (regularized incomplete gamma, regularized incomplete beta, normal inverse) plus a
 * bisection helper for inverses with no closed form.
 */
#include "formula/statisticsfunctions.h"

#include "formula/cellsource.h"
#include "formula/criteria.h"
#include "formula/formulaevaluator.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using Error = FormulaValue::Error;
using Total = StatisticsFunctions::Total;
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

// The numbers of all arguments, sorted or not; false with `failure` set on an error.
bool numbers_of(FunctionCall &call,
                std::vector<double> &out,
                FormulaValue *failure,
                size_t from = 0)
{
    return call.collect_numbers(from, out, failure);
}

// The numbers of the A-forms (AVERAGEA, MAXA...): within references and arrays texts count 0 and
// booleans 1 or 0; empty cells are passed over.
bool numbers_a(FunctionCall &call, std::vector<double> &out, FormulaValue *failure)
{
    // Only references and arrays get the A-form treatment. A scalar argument goes through
    // call.numeric, which returns an error when it has no number, and an empty argument adds
    // nothing.
    for (size_t i = 0; i < call.count(); ++i) {
        const FormulaValue &arg = call.args[i];
        if (arg.is_reference() || arg.is_array()) {
            FormulaEvaluator::for_each(arg, call.source, [&](const FormulaValue &v) {
                // The first error stops the walk. It is stored in `failure`, and the check after
                // the walk relies on `failure` starting as a non-error value, as the default
                // FormulaValue passed in by over_numbers does.
                if (v.is_error()) {
                    *failure = v;
                    return false;
                }
                if (v.is_number() || v.is_boolean())
                    out.push_back(v.as_number());
                else if (v.is_text())
                    out.push_back(0);
                return true;
            });
            if (failure->is_error())
                return false;
        } else if (!arg.is_empty()) {
            const FormulaValue value = call.numeric(i);
            if (value.is_error()) {
                *failure = value;
                return false;
            }
            out.push_back(value.as_number());
        }
    }
    return true;
}

double mean_of(const std::vector<double> &values)
{
    double total = 0;
    for (double v : values)
        total += v;
    // An empty vector would divide 0 by 0 and give NaN, so callers here check the count before
    // calling.
    return total / static_cast<double>(values.size());
}

// The sum of squared distances from the mean.
double squares_of(const std::vector<double> &values)
{
    const double mean = mean_of(values);
    double squares = 0;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    return squares;
}

FormulaValue spread(const std::vector<double> &values, bool sample, bool root)
{
    // Sample forms need two numbers because they divide by n - 1. For example, {2,4,6} has mean 4
    // and squares 8: the sample variance is 8/2 = 4 (deviation 2) and the population variance is
    // 8/3.
    if (values.size() < (sample ? 2u : 1u))
        return error(Error::DivZero);
    const double n = static_cast<double>(values.size());
    const double variance = squares_of(values) / (sample ? n - 1 : n);
    return number(root ? std::sqrt(variance) : variance);
}

} // namespace

FormulaValue
StatisticsFunctions::total(Total kind, FunctionCall &call, size_t from, bool skip_subtotals)
{
    // COUNT and COUNTA only tally values and never convert them, so they take their own path.
    // Every other kind first gathers numbers through collect_numbers.
    if (kind == Total::CountA || kind == Total::Count) {
        const bool any = kind == Total::CountA;
        double count = 0;
        for (size_t i = from; i < call.count(); ++i) {
            const FormulaValue &arg = call.args[i];
            if (arg.is_reference() || arg.is_array()) {
                // When subtotal cells must be skipped, the reference is clipped and read cell by
                // cell so that holds_subtotal can be asked for each cell. If clip finds nothing to
                // read, the argument adds nothing.
                if (arg.is_reference() && skip_subtotals) {
                    FormulaValue::Area area;
                    if (!FormulaEvaluator::clip(arg.area(), call.source, &area))
                        continue;
                    for (int row = area.top; row <= area.bottom; ++row) {
                        for (int col = area.left; col <= area.right; ++col) {
                            if (call.source.holds_subtotal(area.sheet, row, col))
                                continue;
                            const FormulaValue v = call.source.cell(area.sheet, row, col);
                            // COUNTA counts any non-empty value, errors included, while COUNT
                            // counts only numbers. The boolean test adds 1 or 0.
                            count += any ? !v.is_empty() : v.is_number();
                        }
                    }
                    continue;
                }
                FormulaEvaluator::for_each(arg, call.source, [&](const FormulaValue &v) {
                    count += any ? !v.is_empty() : v.is_number();
                    return true;
                });
            } else if (any) {
                count += !arg.is_empty();
            } else {
                // A scalar typed directly counts for COUNT when it is non-empty and numeric()
                // turns it into a number without error, so a boolean or numeric text can count
                // here although it would not inside a range.
                count += !arg.is_empty() && !FormulaEvaluator::numeric(arg, call.source).is_error();
            }
        }
        return number(count);
    }
    std::vector<double> values;
    FormulaValue failure;
    // The first error among the numbers is returned as the result, whatever the kind.
    if (!call.collect_numbers(from, values, &failure, skip_subtotals))
        return failure;
    double sum = 0;
    for (double v : values)
        sum += v;
    switch (kind) {
    case Total::Sum:
        return number(sum);
    case Total::Average:
        if (values.empty())
            return error(Error::DivZero);
        return number(sum / static_cast<double>(values.size()));
    case Total::Min:
        // MIN and MAX of no numbers give 0 rather than an error.
        return number(values.empty() ? 0 : *std::min_element(values.begin(), values.end()));
    case Total::Max:
        return number(values.empty() ? 0 : *std::max_element(values.begin(), values.end()));
    case Total::Product: {
        // A product of no numbers is 0 here, not the empty product 1.
        if (values.empty())
            return number(0);
        double product = 1;
        for (double v : values)
            product *= v;
        return number(product);
    }
    // StDev and Var divide by n - 1 (sample); the P forms divide by n.
    case Total::StDev:
        return spread(values, true, true);
    case Total::StDevP:
        return spread(values, false, true);
    case Total::Var:
        return spread(values, true, false);
    case Total::VarP:
        return spread(values, false, false);
    // COUNT and COUNTA were answered earlier, so any other kind reaching here is one this switch
    // does not handle.
    default:
        return error(Error::Value);
    }
}

// Returns the regularized lower incomplete gamma P(a, x), and 0 for x <= 0. Below a + 1 the power
// series converges fast. Otherwise the continued fraction for the upper part Q is evaluated and 1
// - Q returned.
double StatisticsFunctions::gamma_p(double a, double x)
{
    if (x <= 0)
        return 0;
    // x^a e^-x / Γ(a) is formed in logarithms so that large a or x do not overflow before the
    // final exp.
    const double log_front = a * std::log(x) - x - std::lgamma(a);
    if (x < a + 1) {
        // Each term is x^n / (a(a+1)…(a+n)), built by multiplying the previous one by x/(a+n).
        // Summing stops when a term falls below 1e-17 of the sum, or after 10000 terms.
        double term = 1 / a;
        double sum = term;
        for (int n = 1; n < 10000; ++n) {
            term *= x / (a + n);
            sum += term;
            if (std::fabs(term) < std::fabs(sum) * 1e-17)
                break;
        }
        return sum * std::exp(log_front);
    }
    // The continued fraction of the upper part, by Lentz's method.
    const double tiny = 1e-300;
    // Sets up the modified Lentz method: `tiny` replaces any denominator that reaches zero, and c
    // starts huge so that the first update leaves c close to b.
    double b = x + 1 - a;
    double c = 1 / tiny;
    double d = 1 / b;
    double h = d;
    for (int i = 1; i < 10000; ++i) {
        // The partial numerators are -i(i - a), while the denominators grow by 2 each step from x
        // + 1 - a.
        const double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1 / d;
        const double delta = d * c;
        h *= delta;
        // The product h has converged when the latest factor differs from 1 by less than 1e-17.
        if (std::fabs(delta - 1) < 1e-17)
            break;
    }
    return 1 - std::exp(log_front) * h;
}

namespace {

// Evaluates the continued fraction of the incomplete beta function with the modified Lentz method.
// Each round m takes an even step with numerator m(b - m)x and an odd step with -(a + m)(a + b +
// m)x. beta_i multiplies the result by its front factor and divides by a.
double beta_fraction(double a, double b, double x)
{
    const double tiny = 1e-300;
    const double qab = a + b;
    const double qap = a + 1;
    const double qam = a - 1;
    double c = 1;
    double d = 1 - qab * x / qap;
    if (std::fabs(d) < tiny)
        d = tiny;
    d = 1 / d;
    double h = d;
    for (int m = 1; m < 10000; ++m) {
        const int m2 = 2 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = 1 + aa / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1 / d;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = 1 + aa / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1) < 1e-17)
            break;
    }
    return h;
}

} // namespace

double StatisticsFunctions::beta_i(double x, double a, double b)
{
    // x is clamped outside (0, 1): I_0 = 0 and I_1 = 1, which also keeps the logarithms below
    // finite.
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    // x^a (1-x)^b / B(a,b) is computed in logarithms. log1p(-x) keeps precision when x is tiny.
    const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b)
                                  + a * std::log(x) + b * std::log1p(-x));
    // The fraction converges quickly only below (a+1)/(a+b+2). Above that, the symmetry I_x(a,b) =
    // 1 - I_(1-x)(b,a) is used. For a = b = 1 the switch happens at x = 0.5.
    if (x < (a + 1) / (a + b + 2))
        return front * beta_fraction(a, b, x) / a;
    return 1 - front * beta_fraction(b, a, 1 - x) / b;
}

// p must lie strictly between 0 and 1, since the tail formulas take log(p) and log(1-p). Every
// caller checks this first.
double StatisticsFunctions::normal_inverse(double p)
{
    // A rational first guess, then Halley steps on the exact distribution.
    static const double a[]
        = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
           1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[]
        = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
           6.680131188771972e+01, -1.328068155288572e+01};
    static const double c[]
        = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
           -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                               3.754408661907416e+00};
    double x;
    // Below 0.02425 the lower-tail formula in q = sqrt(-2 ln p) is used. Above 1 - 0.02425 its
    // mirror image is used, with log1p(-p) keeping precision near 1. Between them a ratio of
    // polynomials in r = (p - 0.5)² applies.
    if (p < 0.02425) {
        const double q = std::sqrt(-2 * std::log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5])
            / ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    } else if (p > 1 - 0.02425) {
        const double q = std::sqrt(-2 * std::log1p(-p));
        x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5])
            / ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    } else {
        const double q = p - 0.5;
        const double r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q
            / (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    }
    // e is how far the exact normal cdf at x misses p. u = e·√(2π)·e^(x²/2) = e/φ(x) is the Newton
    // step, and the x·u/2 term turns it into a Halley step. Three steps refine the first guess.
    for (int i = 0; i < 3; ++i) {
        const double e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
        const double u = e * std::sqrt(2 * M_PI) * std::exp(x * x / 2);
        x = x - u / (1 + x * u / 2);
    }
    return x;
}

namespace {

enum Id { SumIf, SumIfs, CountIf, CountIfs, AverageIf, AverageIfs, MaxIfs, MinIfs };

// The cells of a range of conditions and the values to add, paired by their offset.
struct Condition
{
    FormulaValue::Area area;
    Criteria criteria;
};

// Builds the condition ranges with their criteria and, for every form but COUNTIF(S), a target
// area holding the values to add. It then walks the common shape offset by offset, testing the
// cell at the same offset in every condition range.
FormulaValue conditional(Id id, FunctionCall &call)
{
    const std::vector<FormulaValue> &args = call.args;
    FormulaValue::Area target{};
    bool has_target = false;
    std::vector<Condition> conditions;
    auto area_of = [&](const FormulaValue &value, FormulaValue::Area *out) {
        if (!value.is_reference())
            return false;
        *out = value.area();
        return true;
    };
    // SUMIF, COUNTIF and AVERAGEIF take one range and one criterion. The criterion is reduced to a
    // single value by scalar, and an error there becomes the result.
    const bool single = id == SumIf || id == CountIf || id == AverageIf;
    const bool extreme = id == MaxIfs || id == MinIfs;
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
            // Only the top-left corner of a given value range counts. For example,
            // SUMIF(A1:A5,">0",C3) adds from C3:C7. An empty third argument leaves the values in
            // the condition range itself.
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
        // COUNTIFS has only (range, criterion) pairs. The other plural forms take the value range
        // first, with the pairs after it. Either way an odd number of remaining arguments is
        // #VALUE!.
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
        // Every condition range must have exactly the rows and columns of the value range (or of
        // the first condition for COUNTIFS). The single-range forms skip this check because their
        // target was sized to the range.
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
    // Whether an empty cell meets every criterion decides how cells beyond the sheets' used extent
    // are handled.
    const bool empty_matches
        = std::all_of(conditions.begin(), conditions.end(),
                      [](const Condition &c) { return c.criteria.matches(FormulaValue()); });
    double count = 0;
    double total = 0;
    // The loop shrinks to the largest used extent measured from each area's corner, capped at the
    // shape. For example, A1:A1000 on a 50-row sheet reads only 50 rows. With a target, its own
    // extent is included, since its cells are read too.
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
    // Conditions are tested in order, and the first failing one ends the test for that offset
    // without reading the rest.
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
            // Non-numbers in the value range are passed over. For MAXIFS and MINIFS, the first
            // matching number seeds the extreme, because count is still 0 at that point.
            if (value.is_number()) {
                const double x = value.as_number();
                if (!extreme)
                    total += x;
                else if (count == 0)
                    total = x;
                else
                    total = id == MaxIfs ? std::max(total, x) : std::min(total, x);
                ++count;
            }
        }
    }
    // Sums give 0 when nothing matches, MAXIFS and MINIFS give 0 when no number matched, and the
    // averages give #DIV/0!.
    switch (id) {
    case CountIf:
    case CountIfs:
        return number(count);
    case SumIf:
    case SumIfs:
        return number(total);
    case MaxIfs:
    case MinIfs:
        return number(count == 0 ? 0 : total);
    default:
        if (count == 0)
            return error(Error::DivZero);
        return number(total / count);
    }
}

// Binding the Total kind as a template argument lets one function serve as the handler for several
// entries, such as STDEV and STDEV.S.
template <Total kind> FormulaValue total_of(FunctionCall &call)
{
    return StatisticsFunctions::total(kind, call, 0);
}

template <Id id> FormulaValue conditional_of(FunctionCall &call)
{
    return conditional(id, call);
}

// Counts blanks as the area's full cell count minus the filled cells that are read. A text of
// length 0 counts as blank. When clip finds nothing to read, every cell of the area counts as
// blank. A non-reference argument is #VALUE!.
FormulaValue count_blank(FunctionCall &call)
{
    const FormulaValue &arg = call.args[0];
    if (!arg.is_reference())
        return error(Error::Value);
    FormulaValue::Area area;
    // Rows and columns are multiplied as doubles, so the product of a very large area cannot
    // overflow int.
    const double cells = static_cast<double>(arg.area().rows()) * arg.area().columns();
    double filled = 0;
    if (FormulaEvaluator::clip(arg.area(), call.source, &area)) {
        FormulaEvaluator::for_each(arg, call.source, [&](const FormulaValue &v) {
            filled += !v.is_empty() && !(v.is_text() && v.as_text().isEmpty());
            return true;
        });
    }
    return number(cells - filled);
}

// A function of all the numbers of its arguments; at least `least` of them are needed, else
// `too_few` is the value.
template <typename Compute>
FormulaValue over_numbers(FunctionCall &call, size_t least, Compute compute, bool a_form = false)
{
    // a_form chooses numbers_a, where texts and booleans inside ranges count, over numbers_of.
    // Having fewer numbers than `least` gives #DIV/0!.
    std::vector<double> values;
    FormulaValue failure;
    if (!(a_form ? numbers_a(call, values, &failure) : numbers_of(call, values, &failure)))
        return failure;
    if (values.size() < least)
        return error(Error::DivZero);
    return compute(values);
}

template <bool sample, bool root> FormulaValue spread_a(FunctionCall &call)
{
    // least is 0 because spread itself returns #DIV/0! when there are too few numbers.
    return over_numbers(
        call, 0, [](std::vector<double> &v) { return spread(v, sample, root); }, true);
}

FormulaValue average_a(FunctionCall &call)
{
    // At least one number is needed. Otherwise mean_of would divide by zero.
    return over_numbers(
        call, 1, [](std::vector<double> &v) { return number(mean_of(v)); }, true);
}

template <bool largest> FormulaValue extreme_a(FunctionCall &call)
{
    // As with MAX and MIN, no numbers at all give 0.
    return over_numbers(
        call, 0,
        [](std::vector<double> &v) {
            if (v.empty())
                return number(0);
            return number(largest ? *std::max_element(v.begin(), v.end())
                                  : *std::min_element(v.begin(), v.end()));
        },
        true);
}

FormulaValue median(FunctionCall &call)
{
    std::vector<double> v;
    FormulaValue failure;
    if (!numbers_of(call, v, &failure))
        return failure;
    // No numbers is #NUM!. An even count averages the two middle values, so {1,3,5,7} gives 4.
    if (v.empty())
        return error(Error::Num);
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return number(n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

FormulaValue mode(FunctionCall &call)
{
    std::vector<double> v;
    FormulaValue failure;
    if (!numbers_of(call, v, &failure))
        return failure;
    // The value met most often; among equals the one met first.
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    // best starts at 1, so a value met only once never qualifies, and all-distinct input gives
    // #N/A.
    size_t best = 1;
    std::vector<double> most;
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j < sorted.size() && sorted[j] == sorted[i])
            ++j;
        if (j - i > best) {
            best = j - i;
            // Runs are visited in ascending order, so `most` stays sorted, as binary_search needs.
            // Scanning v in its original order then returns the tied value met first. For example,
            // {5,1,5,1,2} ties 1 and 5 and gives 5.
            most.assign(1, sorted[i]);
        } else if (j - i == best && best > 1) {
            most.push_back(sorted[i]);
        }
        i = j;
    }
    if (most.empty())
        return error(Error::NA);
    for (double x : v) {
        if (std::binary_search(most.begin(), most.end(), x))
            return number(x);
    }
    return error(Error::NA);
}

// The numbers of the first argument, sorted, and a number from the second.
bool sorted_and_number(FunctionCall &call, std::vector<double> &v, double *x, FormulaValue *failure)
{
    // Wrapping only the first argument in a FunctionCall of its own lets collect_numbers gather
    // just that argument. The second argument is read as a single number.
    std::vector<FormulaValue> first{call.args[0]};
    FunctionCall table(first, call.source);
    if (!table.collect_numbers(0, v, failure))
        return false;
    if (!call.number_at(1, x, failure))
        return false;
    std::sort(v.begin(), v.end());
    return true;
}

template <bool largest> FormulaValue kth(FunctionCall &call)
{
    std::vector<double> v;
    double k;
    FormulaValue failure;
    if (!sorted_and_number(call, v, &k, &failure))
        return failure;
    // k is truncated, so LARGE(v, 2.9) is LARGE(v, 2). With sorted {1,3,5} and k = 2, the index is
    // 1: LARGE gives v[3-1-1] = 3 and SMALL gives v[1] = 3.
    k = std::trunc(k);
    if (k < 1 || k > static_cast<double>(v.size()))
        return error(Error::Num);
    const size_t i = static_cast<size_t>(k) - 1;
    return number(largest ? v[v.size() - 1 - i] : v[i]);
}

// rank is a 0-based position in sorted v, and its fraction interpolates toward the next value. At
// or past the last index the last value is returned.
double interpolated(const std::vector<double> &v, double rank)
{
    const double whole = std::floor(rank);
    const size_t i = static_cast<size_t>(whole);
    if (i + 1 >= v.size())
        return v.back();
    return v[i] + (rank - whole) * (v[i + 1] - v[i]);
}

template <bool exclusive> FormulaValue percentile(FunctionCall &call)
{
    std::vector<double> v;
    double p;
    FormulaValue failure;
    if (!sorted_and_number(call, v, &p, &failure))
        return failure;
    // For v = {1,2,3,4} and p = 0.3: the inclusive rank is 0.3·3 = 0.9, giving 1.9. The exclusive
    // rank is 0.3·5 - 1 = 0.5, giving 1.5. For p = 0.1 the exclusive rank is -0.5, which is #NUM!.
    if (v.empty() || p < 0 || p > 1)
        return error(Error::Num);
    const double n = static_cast<double>(v.size());
    if (!exclusive)
        return number(interpolated(v, p * (n - 1)));
    const double rank = p * (n + 1) - 1;
    if (rank < 0 || rank > n - 1)
        return error(Error::Num);
    return number(interpolated(v, rank));
}

template <bool exclusive> FormulaValue quartile(FunctionCall &call)
{
    std::vector<double> v;
    double q;
    FormulaValue failure;
    if (!sorted_and_number(call, v, &q, &failure))
        return failure;
    // The quarter is truncated, so QUARTILE(v, 1.9) is the first quartile. Inclusive accepts 0 to
    // 4 and exclusive 1 to 3. The quarter then becomes p = q/4 and follows the percentile rules.
    q = std::trunc(q);
    if (v.empty() || q < (exclusive ? 1 : 0) || q > (exclusive ? 3 : 4))
        return error(Error::Num);
    const double p = q / 4;
    const double n = static_cast<double>(v.size());
    if (!exclusive)
        return number(interpolated(v, p * (n - 1)));
    const double rank = p * (n + 1) - 1;
    if (rank < 0 || rank > n - 1)
        return error(Error::Num);
    return number(interpolated(v, rank));
}

template <bool average> FormulaValue rank(FunctionCall &call)
{
    double x;
    FormulaValue failure;
    if (!call.number_at(0, &x, &failure))
        return failure;
    // The list must be a reference or array, so a single number typed in is refused.
    if (!call.args[1].is_reference() && !call.args[1].is_array())
        return error(Error::Value);
    std::vector<double> v;
    std::vector<FormulaValue> second{call.args[1]};
    FunctionCall table(second, call.source);
    if (!table.collect_numbers(0, v, &failure))
        return failure;
    // order starts at 0, which ranks descending: larger values stand before x.
    double order = 0;
    if (!call.number_at(2, &order, &failure))
        return failure;
    double before = 0;
    double equal = 0;
    for (double y : v) {
        if (y == x)
            ++equal;
        else if (order == 0 ? y > x : y < x)
            ++before;
    }
    // A value that is not among them ranks where it would stand.
    if (equal == 0)
        return number(before + 1);
    // For RANK(5,{7,5,5,3}) descending, before = 1 and equal = 2: RANK.EQ gives 2 and RANK.AVG
    // gives 1 + 3/2 = 2.5.
    return number(average ? before + (equal + 1) / 2 : before + 1);
}

FormulaValue percent_rank(FunctionCall &call, bool exclusive)
{
    std::vector<double> v;
    double x;
    FormulaValue failure;
    if (!sorted_and_number(call, v, &x, &failure))
        return failure;
    double digits = 3;
    // The third argument, the number of digits, defaults to 3.
    if (!call.number_at(2, &digits, &failure, 3))
        return failure;
    digits = std::trunc(digits);
    if (v.empty() || digits < 1 || x < v.front() || x > v.back())
        return error(v.empty() || digits < 1 ? Error::Num : Error::NA);
    const double n = static_cast<double>(v.size());
    double result = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == x) {
            // Exact match at sorted index i gives i/(n-1) inclusive, or (i+1)/(n+1) exclusive.
            // With duplicates the lowest index is used. For {1,2,3,4,5} and x = 2: 0.25 inclusive
            // and 2/6 exclusive. A single value gives 1 inclusive.
            result = exclusive ? (i + 1) / (n + 1) : (n == 1 ? 1 : i / (n - 1));
            break;
        }
        if (v[i] < x && i + 1 < v.size() && v[i + 1] > x) {
            const double lower = exclusive ? (i + 1) / (n + 1) : i / (n - 1);
            const double upper = exclusive ? (i + 2) / (n + 1) : (i + 1) / (n - 1);
            // Between two neighbours the rank is interpolated linearly. For {1,2,3,4,5} and x =
            // 2.5, the inclusive result is halfway between 0.25 and 0.5, giving 0.375.
            result = lower + (x - v[i]) / (v[i + 1] - v[i]) * (upper - lower);
            break;
        }
    }
    const double scale = std::pow(10.0, digits);
    // The result is truncated, not rounded, to the given digits: 2/6 becomes 0.333. The 1e-9 nudge
    // stops a product that binary rounding leaves a hair under a whole number from losing a digit.
    return number(std::floor(result * scale + 1e-9) / scale);
}

FormulaValue percent_rank_inc(FunctionCall &call)
{
    return percent_rank(call, false);
}

FormulaValue percent_rank_exc(FunctionCall &call)
{
    return percent_rank(call, true);
}

FormulaValue avedev(FunctionCall &call)
{
    // Mean absolute deviation from the mean. For example, {1,2,3,6} has mean 3 and deviations
    // 2,1,0,3, giving 1.5.
    return over_numbers(call, 1, [](std::vector<double> &v) {
        const double mean = mean_of(v);
        double total = 0;
        for (double x : v)
            total += std::fabs(x - mean);
        return number(total / static_cast<double>(v.size()));
    });
}

FormulaValue devsq(FunctionCall &call)
{
    // No numbers gives 0 rather than an error.
    return over_numbers(
        call, 0, [](std::vector<double> &v) { return number(v.empty() ? 0 : squares_of(v)); });
}

// A mean of positive numbers only (GEOMEAN, HARMEAN), from the total of `term` over them; #NUM!
// for none, or for any number not above 0.
template <typename Term, typename Mean>
FormulaValue positive_mean(FunctionCall &call, Term term, Mean mean)
{
    std::vector<double> v;
    FormulaValue failure;
    if (!numbers_of(call, v, &failure))
        return failure;
    if (v.empty())
        return error(Error::Num);
    double total = 0;
    for (double x : v) {
        // Any number at or below 0 makes the whole result #NUM!, even if it comes last.
        if (x <= 0)
            return error(Error::Num);
        total += term(x);
    }
    return number(mean(total, static_cast<double>(v.size())));
}

FormulaValue geomean(FunctionCall &call)
{
    // The product is taken as a sum of logarithms so that many numbers cannot overflow. For
    // example, {2,8} gives exp((ln 2 + ln 8)/2) = 4.
    return positive_mean(
        call, [](double x) { return std::log(x); },
        [](double logs, double n) { return std::exp(logs / n); });
}

FormulaValue harmean(FunctionCall &call)
{
    // n divided by the sum of reciprocals. For example, {1,4} gives 2/1.25 = 1.6.
    return positive_mean(
        call, [](double x) { return 1 / x; },
        [](double inverses, double n) { return n / inverses; });
}

// The sums of the third and fourth powers of standardized values.
double moment(const std::vector<double> &v, int power, double sd)
{
    // Callers pass the standard deviation they divide by: the sample one (n-1) for SKEW and KURT,
    // the population one for SKEW.P.
    const double mean = mean_of(v);
    double total = 0;
    for (double x : v)
        total += std::pow((x - mean) / sd, power);
    return total;
}

FormulaValue skew(FunctionCall &call)
{
    // Uses the sample adjustment n/((n-1)(n-2)) on the sum of cubed standardized values. Fewer
    // than 3 numbers, or all of them equal (sd 0), give #DIV/0!.
    return over_numbers(call, 3, [](std::vector<double> &v) {
        const double n = static_cast<double>(v.size());
        const double sd = std::sqrt(squares_of(v) / (n - 1));
        if (sd == 0)
            return error(Error::DivZero);
        return number(n / ((n - 1) * (n - 2)) * moment(v, 3, sd));
    });
}

FormulaValue skew_p(FunctionCall &call)
{
    // Population skewness: the mean of cubed values standardized by the population deviation.
    return over_numbers(call, 1, [](std::vector<double> &v) {
        const double n = static_cast<double>(v.size());
        const double sd = std::sqrt(squares_of(v) / n);
        if (sd == 0)
            return error(Error::DivZero);
        return number(moment(v, 3, sd) / n);
    });
}

FormulaValue kurt(FunctionCall &call)
{
    // Excess kurtosis with sample corrections. It needs 4 numbers because of the (n-3) factor, and
    // equal numbers give #DIV/0!.
    return over_numbers(call, 4, [](std::vector<double> &v) {
        const double n = static_cast<double>(v.size());
        const double sd = std::sqrt(squares_of(v) / (n - 1));
        if (sd == 0)
            return error(Error::DivZero);
        return number(n * (n + 1) / ((n - 1) * (n - 2) * (n - 3)) * moment(v, 4, sd)
                      - 3 * (n - 1) * (n - 1) / ((n - 2) * (n - 3)));
    });
}

FormulaValue trimmean(FunctionCall &call)
{
    std::vector<double> v;
    double share;
    FormulaValue failure;
    if (!sorted_and_number(call, v, &share, &failure))
        return failure;
    if (v.empty() || share < 0 || share >= 1)
        return error(Error::Num);
    // Half the trimmed count at each end, rounded down to an even total.
    const size_t cut = static_cast<size_t>(std::floor(share * v.size() / 2));
    double total = 0;
    for (size_t i = cut; i < v.size() - cut; ++i)
        total += v[i];
    return number(total / static_cast<double>(v.size() - 2 * cut));
}

FormulaValue standardize(FunctionCall &call)
{
    double x[3];
    FormulaValue failure;
    if (!call.numbers_at(0, 3, x, &failure))
        return failure;
    // The deviation must be above 0. The result is (x - mean) / deviation.
    if (x[2] <= 0)
        return error(Error::Num);
    return number((x[0] - x[1]) / x[2]);
}

FormulaValue fisher(FunctionCall &call)
{
    double x;
    FormulaValue failure;
    if (!call.number_at(0, &x, &failure))
        return failure;
    // Only |x| < 1 is accepted, where 0.5·ln((1+x)/(1-x)) is finite. For example, FISHER(0.5) =
    // 0.5·ln 3.
    if (x <= -1 || x >= 1)
        return error(Error::Num);
    return number(0.5 * std::log((1 + x) / (1 - x)));
}

FormulaValue fisher_inverse(FunctionCall &call)
{
    double y;
    FormulaValue failure;
    if (!call.number_at(0, &y, &failure))
        return failure;
    // The inverse of FISHER is tanh, defined for any number.
    return number(std::tanh(y));
}

// Pairs of numbers from two arguments of one size; positions where either is no number are
// passed over.
bool pairs_of(FunctionCall &call,
              std::vector<double> &xs,
              std::vector<double> &ys,
              FormulaValue *failure,
              size_t first = 0)
{
    // table reads each argument as one flat array. Arrays of different item counts are #N/A. An
    // error at any position is returned even when the other side holds no number there.
    const FormulaValue::Array a = call.table(first);
    const FormulaValue::Array b = call.table(first + 1);
    if (a.items.size() != b.items.size()) {
        *failure = error(Error::NA);
        return false;
    }
    for (size_t i = 0; i < a.items.size(); ++i) {
        if (a.items[i].is_error()) {
            *failure = a.items[i];
            return false;
        }
        if (b.items[i].is_error()) {
            *failure = b.items[i];
            return false;
        }
        if (a.items[i].is_number() && b.items[i].is_number()) {
            xs.push_back(a.items[i].as_number());
            ys.push_back(b.items[i].as_number());
        }
    }
    return true;
}

// n is the pair count, mx and my are the means, and the s sums are centred sums of squares and
// cross products that the regression functions share.
struct Sums
{
    double n = 0;
    double sxx = 0;
    double syy = 0;
    double sxy = 0;
    double mx = 0;
    double my = 0;
};

Sums sums_of(const std::vector<double> &xs, const std::vector<double> &ys)
{
    Sums s;
    s.n = static_cast<double>(xs.size());
    // No pairs leave every sum 0 and skip mean_of, which would divide by zero.
    if (xs.empty())
        return s;
    s.mx = mean_of(xs);
    s.my = mean_of(ys);
    for (size_t i = 0; i < xs.size(); ++i) {
        s.sxx += (xs[i] - s.mx) * (xs[i] - s.mx);
        s.syy += (ys[i] - s.my) * (ys[i] - s.my);
        s.sxy += (xs[i] - s.mx) * (ys[i] - s.my);
    }
    return s;
}

// A function of two paired arguments, the first given as the known ys where `y_first`.
template <typename Compute>
FormulaValue paired(FunctionCall &call, size_t least, Compute compute, bool y_first = false)
{
    std::vector<double> xs;
    std::vector<double> ys;
    FormulaValue failure;
    // The arrays are always the last two arguments, so FORECAST's leading x is passed over and the
    // other functions read arguments 0 and 1.
    if (!pairs_of(call, xs, ys, &failure, call.count() - 2))
        return failure;
    if (xs.size() < least)
        return error(Error::DivZero);
    // With y_first, the second argument becomes Sums' x side. So for SLOPE(known_ys, known_xs),
    // s.mx is the mean of known_xs.
    return y_first ? compute(sums_of(ys, xs)) : compute(sums_of(xs, ys));
}

FormulaValue correl(FunctionCall &call)
{
    return paired(call, 1, [](const Sums &s) {
        // If either side has no spread, the correlation is undefined: #DIV/0!.
        if (s.sxx == 0 || s.syy == 0)
            return error(Error::DivZero);
        return number(s.sxy / std::sqrt(s.sxx * s.syy));
    });
}

FormulaValue rsq(FunctionCall &call)
{
    return paired(call, 1, [](const Sums &s) {
        if (s.sxx == 0 || s.syy == 0)
            return error(Error::DivZero);
        // The square of CORREL, computed from the same sums.
        return number(s.sxy * s.sxy / (s.sxx * s.syy));
    });
}

FormulaValue covariance_p(FunctionCall &call)
{
    // Population covariance divides the cross product by n; COVARIANCE.S needs 2 pairs and divides
    // by n - 1.
    return paired(call, 1, [](const Sums &s) { return number(s.sxy / s.n); });
}

FormulaValue covariance_s(FunctionCall &call)
{
    return paired(call, 2, [](const Sums &s) { return number(s.sxy / (s.n - 1)); });
}

// SLOPE, INTERCEPT and STEYX take the known ys first.
FormulaValue slope(FunctionCall &call)
{
    // For ys {2,4,6} and xs {1,2,3}: sxx = 2 and sxy = 4, so the slope is 2.
    return paired(
        call, 1,
        [](const Sums &s) {
            if (s.sxx == 0)
                return error(Error::DivZero);
            return number(s.sxy / s.sxx);
        },
        true);
}

FormulaValue intercept(FunctionCall &call)
{
    return paired(
        call, 1,
        [](const Sums &s) {
            if (s.sxx == 0)
                return error(Error::DivZero);
            // For the same pairs, my - b·mx = 4 - 2·2 = 0.
            return number(s.my - s.sxy / s.sxx * s.mx);
        },
        true);
}

FormulaValue steyx(FunctionCall &call)
{
    return paired(
        call, 3,
        [](const Sums &s) {
            if (s.sxx == 0)
                return error(Error::DivZero);
            // Standard error of the fitted y: the residual sum syy - sxy²/sxx over n - 2. That
            // divisor is why 3 pairs are needed.
            return number(std::sqrt((s.syy - s.sxy * s.sxy / s.sxx) / (s.n - 2)));
        },
        true);
}

FormulaValue forecast(FunctionCall &call)
{
    double x;
    FormulaValue failure;
    if (!call.number_at(0, &x, &failure))
        return failure;
    // The line fitted to arguments 1 and 2, evaluated at x. For ys {2,4,6} and xs {1,2,3}, x = 4
    // gives 0 - 2·2 + 2·4 = 8.
    return paired(
        call, 1,
        [x](const Sums &s) {
            if (s.sxx == 0)
                return error(Error::DivZero);
            const double b = s.sxy / s.sxx;
            return number(s.my - b * s.mx + b * x);
        },
        true);
}

// Distributions.

double normal_cdf(double z)
{
    // Going through erfc keeps precision far into the lower tail, where 1 + erf would cancel to 0.
    return 0.5 * std::erfc(-z / std::sqrt(2.0));
}

double normal_pdf(double z)
{
    return std::exp(-z * z / 2) / std::sqrt(2 * M_PI);
}

// Reads `n` numbers and an optional flag after them (cumulative, default `fallback`).
bool read_args(FunctionCall &call, int n, double *x, bool *flag, FormulaValue *failure)
{
    if (!call.numbers_at(0, static_cast<size_t>(n), x, failure))
        return false;
    // The flag is read only when an argument follows the numbers. Otherwise the caller's initial
    // value stands, which is how one-argument NORMSDIST and three-argument LOGNORMDIST become
    // cumulative.
    if (flag && static_cast<int>(call.count()) > n) {
        if (!call.boolean_at(static_cast<size_t>(n), flag, failure, false))
            return false;
    }
    return true;
}

// The x at which an increasing cumulative distribution reaches p, by halving between bounds.
FormulaValue inverse(const std::function<double(double)> &cdf, double p, double low, double high)
{
    // Doubles the upper bound until the cdf there reaches p (up to 1e300), then halves the bracket
    // up to 2000 times until it is 1e-16 wide relative to the bound. The cdf at `low` must lie
    // below p for the result to be the crossing.
    while (cdf(high) < p && high < 1e300)
        high *= 2;
    for (int i = 0; i < 2000 && high - low > 1e-16 * std::max(1.0, std::fabs(high)); ++i) {
        const double middle = (low + high) / 2;
        if (cdf(middle) < p)
            low = middle;
        else
            high = middle;
    }
    return number((low + high) / 2);
}

FormulaValue norm_dist(FunctionCall &call)
{
    double x[3];
    bool cumulative = false;
    FormulaValue failure;
    if (!read_args(call, 3, x, &cumulative, &failure))
        return failure;
    if (x[2] <= 0)
        return error(Error::Num);
    const double z = (x[0] - x[1]) / x[2];
    // The density of the standard variable is divided by the deviation to give the density per
    // unit of x.
    return number(cumulative ? normal_cdf(z) : normal_pdf(z) / x[2]);
}

FormulaValue norm_inv(FunctionCall &call)
{
    double x[3];
    FormulaValue failure;
    if (!read_args(call, 3, x, nullptr, &failure))
        return failure;
    // p must lie strictly inside (0, 1) and the deviation must be above 0, which keeps
    // normal_inverse away from log(0).
    if (x[0] <= 0 || x[0] >= 1 || x[2] <= 0)
        return error(Error::Num);
    return number(x[1] + x[2] * StatisticsFunctions::normal_inverse(x[0]));
}

FormulaValue norm_s_dist(FunctionCall &call)
{
    double z;
    bool cumulative = true;
    FormulaValue failure;
    if (!read_args(call, 1, &z, &cumulative, &failure))
        return failure;
    // cumulative starts true for NORMSDIST, which takes one argument. NORM.S.DIST's second
    // argument chooses.
    return number(cumulative ? normal_cdf(z) : normal_pdf(z));
}

FormulaValue norm_s_inv(FunctionCall &call)
{
    double p;
    FormulaValue failure;
    if (!call.number_at(0, &p, &failure))
        return failure;
    if (p <= 0 || p >= 1)
        return error(Error::Num);
    return number(StatisticsFunctions::normal_inverse(p));
}

FormulaValue phi(FunctionCall &call)
{
    double z;
    FormulaValue failure;
    if (!call.number_at(0, &z, &failure))
        return failure;
    return number(normal_pdf(z));
}

FormulaValue gauss(FunctionCall &call)
{
    double z;
    FormulaValue failure;
    if (!call.number_at(0, &z, &failure))
        return failure;
    // Probability between the mean and z standard deviations: GAUSS(0) = 0.
    return number(normal_cdf(z) - 0.5);
}

FormulaValue lognorm_dist(FunctionCall &call)
{
    double x[3];
    bool cumulative = true;
    FormulaValue failure;
    if (!read_args(call, 3, x, &cumulative, &failure))
        return failure;
    if (x[0] <= 0 || x[2] <= 0)
        return error(Error::Num);
    const double z = (std::log(x[0]) - x[1]) / x[2];
    // The density is divided by x·σ, the derivative of ln x scaled by the deviation.
    return number(cumulative ? normal_cdf(z) : normal_pdf(z) / (x[0] * x[2]));
}

FormulaValue lognorm_inv(FunctionCall &call)
{
    double x[3];
    FormulaValue failure;
    if (!read_args(call, 3, x, nullptr, &failure))
        return failure;
    if (x[0] <= 0 || x[0] >= 1 || x[2] <= 0)
        return error(Error::Num);
    // The normal quantile mapped back through exp.
    return number(std::exp(x[1] + x[2] * StatisticsFunctions::normal_inverse(x[0])));
}

double binomial_pmf(double k, double n, double p)
{
    // p of 0 or 1 puts all the mass on k = 0 or k = n. Those cases are handled before log(p) or
    // log1p(-p) would be -inf.
    if (p == 0)
        return k == 0 ? 1 : 0;
    if (p == 1)
        return k == n ? 1 : 0;
    // The binomial coefficient is taken through lgamma so that large n do not overflow factorials.
    return std::exp(std::lgamma(n + 1) - std::lgamma(k + 1) - std::lgamma(n - k + 1)
                    + k * std::log(p) + (n - k) * std::log1p(-p));
}

FormulaValue binom_dist(FunctionCall &call)
{
    double x[3];
    bool cumulative = false;
    FormulaValue failure;
    if (!read_args(call, 3, x, &cumulative, &failure))
        return failure;
    // Counts are truncated: BINOM.DIST(2.7, 5.9, …) uses k = 2 and n = 5.
    const double k = std::trunc(x[0]);
    const double n = std::trunc(x[1]);
    const double p = x[2];
    if (k < 0 || n < 0 || k > n || p < 0 || p > 1)
        return error(Error::Num);
    if (!cumulative)
        return number(binomial_pmf(k, n, p));
    // Every trial count at or below n is certain, so the cdf is 1. With p = 0 every outcome is 0
    // successes.
    if (k == n || p == 0)
        return number(1);
    if (p == 1)
        return number(0);
    // P(X <= k) = I_{1-p}(n - k, k + 1), with no sum over every k.
    return number(StatisticsFunctions::beta_i(1 - p, n - k, k + 1));
}

FormulaValue poisson_dist(FunctionCall &call)
{
    double x[2];
    bool cumulative = false;
    FormulaValue failure;
    if (!read_args(call, 2, x, &cumulative, &failure))
        return failure;
    const double k = std::trunc(x[0]);
    const double mean = x[1];
    if (k < 0 || mean < 0)
        return error(Error::Num);
    // A mean of 0 puts all the mass on 0, so the cdf is always 1.
    if (mean == 0)
        return number(cumulative || k == 0 ? 1 : 0);
    if (!cumulative)
        return number(std::exp(k * std::log(mean) - mean - std::lgamma(k + 1)));
    // P(X ≤ k) equals the upper regularized gamma Q(k+1, mean), taken as 1 - P.
    return number(1 - StatisticsFunctions::gamma_p(k + 1, mean));
}

FormulaValue expon_dist(FunctionCall &call)
{
    double x[2];
    bool cumulative = false;
    FormulaValue failure;
    if (!read_args(call, 2, x, &cumulative, &failure))
        return failure;
    if (x[0] < 0 || x[1] <= 0)
        return error(Error::Num);
    // 1 - e^(-λx) through expm1 keeps precision when λx is small.
    return number(cumulative ? -std::expm1(-x[1] * x[0]) : x[1] * std::exp(-x[1] * x[0]));
}

double t_cdf(double t, double df)
{
    const double tail = 0.5 * StatisticsFunctions::beta_i(df / (df + t * t), df / 2, 0.5);
    return t > 0 ? 1 - tail : tail;
}

double t_pdf(double t, double df)
{
    // The Student t density, with the gamma ratio formed through lgamma.
    return std::exp(std::lgamma((df + 1) / 2) - std::lgamma(df / 2)
                    - (df + 1) / 2 * std::log1p(t * t / df))
           / std::sqrt(df * M_PI);
}

FormulaValue t_dist(FunctionCall &call)
{
    double x[2];
    bool cumulative = false;
    FormulaValue failure;
    if (!read_args(call, 2, x, &cumulative, &failure))
        return failure;
    // Degrees of freedom are truncated and must be at least 1.
    const double df = std::trunc(x[1]);
    if (df < 1)
        return error(Error::Num);
    return number(cumulative ? t_cdf(x[0], df) : t_pdf(x[0], df));
}

FormulaValue t_dist_rt(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    if (!read_args(call, 2, x, nullptr, &failure))
        return failure;
    const double df = std::trunc(x[1]);
    if (df < 1)
        return error(Error::Num);
    return number(1 - t_cdf(x[0], df));
}

FormulaValue t_dist_2t(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    if (!read_args(call, 2, x, nullptr, &failure))
        return failure;
    const double df = std::trunc(x[1]);
    if (df < 1 || x[0] < 0)
        return error(Error::Num);
    return number(StatisticsFunctions::beta_i(df / (df + x[0] * x[0]), df / 2, 0.5));
}

FormulaValue tdist(FunctionCall &call)
{
    double x[3];
    FormulaValue failure;
    if (!read_args(call, 3, x, nullptr, &failure))
        return failure;
    const double df = std::trunc(x[1]);
    const double tails = std::trunc(x[2]);
    if (df < 1 || x[0] < 0 || (tails != 1 && tails != 2))
        return error(Error::Num);
    // Tails must be exactly 1 or 2 after truncation. The two-tailed value doubles the right tail.
    return number(tails * (1 - t_cdf(x[0], df)));
}

FormulaValue t_inv(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    if (!read_args(call, 2, x, nullptr, &failure))
        return failure;
    const double df = std::trunc(x[1]);
    if (x[0] <= 0 || x[0] >= 1 || df < 1)
        return error(Error::Num);
    if (x[0] == 0.5)
        return number(0);
    // Solves for the upper half and mirrors. T.INV(0.05, df) searches for p = 0.95 and negates the
    // positive root. The search starts from [0, 1] and grows upward.
    const double p = x[0] > 0.5 ? x[0] : 1 - x[0];
    const FormulaValue t = inverse([df](double t) { return t_cdf(t, df); }, p, 0, 1);
    return x[0] > 0.5 ? t : number(-t.as_number());
}

FormulaValue t_inv_2t(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    if (!read_args(call, 2, x, nullptr, &failure))
        return failure;
    const double df = std::trunc(x[1]);
    if (x[0] <= 0 || x[0] > 1 || df < 1)
        return error(Error::Num);
    // The two-tailed α is solved as the cdf reaching 1 - α/2. For example, α = 0.05 searches for
    // 0.975. α = 1 gives 0.
    return inverse([df](double t) { return t_cdf(t, df); }, 1 - x[0] / 2, 0, 1);
}

double chisq_cdf(double x, double df)
{
    // The chi-square cdf is P(df/2, x/2).
    return StatisticsFunctions::gamma_p(df / 2, x / 2);
}

FormulaValue chisq_dist(FunctionCall &call)
{
    double x[2];
    bool cumulative = false;
    FormulaValue failure;
    if (!read_args(call, 2, x, &cumulative, &failure))
        return failure;
    const double df = std::trunc(x[1]);
    if (x[0] < 0 || df < 1)
        return error(Error::Num);
    if (cumulative)
        return number(chisq_cdf(x[0], df));
    // At x = 0 the logarithm below cannot be taken, so the value there is set by df alone.
    if (x[0] == 0)
        return number(df == 2 ? 0.5 : 0);
    return number(std::exp((df / 2 - 1) * std::log(x[0]) - x[0] / 2 - df / 2 * std::log(2.0)
                           - std::lgamma(df / 2)));
}

FormulaValue chisq_dist_rt(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    if (!read_args(call, 2, x, nullptr, &failure))
        return failure;
    const double df = std::trunc(x[1]);
    if (x[0] < 0 || df < 1)
        return error(Error::Num);
    return number(1 - chisq_cdf(x[0], df));
}

template <bool right_tail> FormulaValue chisq_inv(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    if (!read_args(call, 2, x, nullptr, &failure))
        return failure;
    const double df = std::trunc(x[1]);
    // The right-tail form refuses 0 and the left-tail form refuses 1, where the search would have
    // no finite end.
    if (x[0] < 0 || x[0] > 1 || df < 1 || (right_tail ? x[0] == 0 : x[0] == 1))
        return error(Error::Num);
    const double p = right_tail ? 1 - x[0] : x[0];
    // The bracket starts at [0, df+1], and inverse doubles the upper end as needed.
    return inverse([df](double v) { return chisq_cdf(v, df); }, p, 0, df + 1);
}

FormulaValue gamma_dist(FunctionCall &call)
{
    double x[3];
    bool cumulative = false;
    FormulaValue failure;
    if (!read_args(call, 3, x, &cumulative, &failure))
        return failure;
    if (x[0] < 0 || x[1] <= 0 || x[2] <= 0)
        return error(Error::Num);
    // x[1] is the shape α and x[2] the scale β. The cdf is P(α, x/β).
    if (cumulative)
        return number(StatisticsFunctions::gamma_p(x[1], x[0] / x[2]));
    if (x[0] == 0)
        return number(x[1] == 1 ? 1 / x[2] : 0);
    return number(std::exp((x[1] - 1) * std::log(x[0]) - x[0] / x[2] - x[1] * std::log(x[2])
                           - std::lgamma(x[1])));
}

FormulaValue gamma_inv(FunctionCall &call)
{
    double x[3];
    FormulaValue failure;
    if (!read_args(call, 3, x, nullptr, &failure))
        return failure;
    if (x[0] < 0 || x[0] >= 1 || x[1] <= 0 || x[2] <= 0)
        return error(Error::Num);
    const double a = x[1];
    const double b = x[2];
    // The starting upper bound a·b + b is the mean plus one scale. A probability of 0 converges to
    // 0.
    return inverse([a, b](double v) { return StatisticsFunctions::gamma_p(a, v / b); }, x[0], 0,
                   a * b + b);
}

FormulaValue gammaln(FunctionCall &call)
{
    double x;
    FormulaValue failure;
    if (!call.number_at(0, &x, &failure))
        return failure;
    if (x <= 0)
        return error(Error::Num);
    return number(std::lgamma(x));
}

FormulaValue gamma(FunctionCall &call)
{
    double x;
    FormulaValue failure;
    if (!call.number_at(0, &x, &failure))
        return failure;
    // Zero and negative whole numbers are poles of Γ, so they are #NUM!. Other negatives are
    // allowed.
    if (x == std::floor(x) && x <= 0)
        return error(Error::Num);
    return number(std::tgamma(x));
}

FormulaValue weibull(FunctionCall &call)
{
    double x[3];
    bool cumulative = false;
    FormulaValue failure;
    if (!read_args(call, 3, x, &cumulative, &failure))
        return failure;
    if (x[0] < 0 || x[1] <= 0 || x[2] <= 0)
        return error(Error::Num);
    // x[1] is the shape k and x[2] the scale λ. (x/λ)^k is shared by the cdf 1 - e^(-(x/λ)^k) and
    // the density.
    const double scaled = std::pow(x[0] / x[2], x[1]);
    if (cumulative)
        return number(-std::expm1(-scaled));
    return number(x[1] / x[2] * std::pow(x[0] / x[2], x[1] - 1) * std::exp(-scaled));
}

double f_cdf(double x, double d1, double d2)
{
    return StatisticsFunctions::beta_i(d1 * x / (d1 * x + d2), d1 / 2, d2 / 2);
}

FormulaValue f_dist(FunctionCall &call)
{
    double x[3];
    bool cumulative = false;
    FormulaValue failure;
    if (!read_args(call, 3, x, &cumulative, &failure))
        return failure;
    const double d1 = std::trunc(x[1]);
    const double d2 = std::trunc(x[2]);
    if (x[0] < 0 || d1 < 1 || d2 < 1)
        return error(Error::Num);
    if (cumulative)
        return number(f_cdf(x[0], d1, d2));
    // At x = 0 the logarithms below cannot be taken, so the value is set by d1.
    if (x[0] == 0)
        return number(d1 == 2 ? 1 : 0);
    const double log_pdf
        = 0.5
              * (d1 * std::log(d1 * x[0]) + d2 * std::log(d2)
                 - (d1 + d2) * std::log(d1 * x[0] + d2))
          - std::log(x[0])
          - (std::lgamma(d1 / 2) + std::lgamma(d2 / 2) - std::lgamma((d1 + d2) / 2));
    return number(std::exp(log_pdf));
}

FormulaValue f_dist_rt(FunctionCall &call)
{
    double x[3];
    FormulaValue failure;
    if (!read_args(call, 3, x, nullptr, &failure))
        return failure;
    const double d1 = std::trunc(x[1]);
    const double d2 = std::trunc(x[2]);
    if (x[0] < 0 || d1 < 1 || d2 < 1)
        return error(Error::Num);
    return number(1 - f_cdf(x[0], d1, d2));
}

FormulaValue confidence_norm(FunctionCall &call)
{
    double x[3];
    FormulaValue failure;
    if (!read_args(call, 3, x, nullptr, &failure))
        return failure;
    const double n = std::trunc(x[2]);
    if (x[0] <= 0 || x[0] >= 1 || x[1] <= 0 || n < 1)
        return error(Error::Num);
    // -Φ⁻¹(α/2)·σ/√n. For α = 0.05 the quantile is about -1.96, giving about 1.96σ/√n.
    return number(-StatisticsFunctions::normal_inverse(x[0] / 2) * x[1] / std::sqrt(n));
}

FormulaValue confidence_t(FunctionCall &call)
{
    double x[3];
    FormulaValue failure;
    if (!read_args(call, 3, x, nullptr, &failure))
        return failure;
    const double n = std::trunc(x[2]);
    if (x[0] <= 0 || x[0] >= 1 || x[1] <= 0 || n < 1)
        return error(Error::Num);
    // A sample of one leaves 0 degrees of freedom, which is #DIV/0!.
    if (n == 1)
        return error(Error::DivZero);
    const double df = n - 1;
    // The two-sided t quantile at 1 - α/2 with n - 1 degrees of freedom, scaled by σ/√n.
    const FormulaValue t = inverse([df](double v) { return t_cdf(v, df); }, 1 - x[0] / 2, 0, 1);
    return number(t.as_number() * x[1] / std::sqrt(n));
}

FormulaValue permut(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    if (!call.numbers_at(0, 2, x, &failure))
        return failure;
    const double n = std::trunc(x[0]);
    const double k = std::trunc(x[1]);
    if (n < 0 || k < 0 || k > n)
        return error(Error::Num);
    double result = 1;
    // Multiplies n(n-1)…(n-k+1), so PERMUT(5,2) = 20. It stops early once the product is no longer
    // finite.
    for (double i = 0; i < k && std::isfinite(result); ++i)
        result *= n - i;
    return number(result);
}

FormulaValue permutationa(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    if (!call.numbers_at(0, 2, x, &failure))
        return failure;
    const double n = std::trunc(x[0]);
    const double k = std::trunc(x[1]);
    if (n < 0 || k < 0)
        return error(Error::Num);
    // Repetition allowed: n^k, so PERMUTATIONA(3,2) = 9.
    return number(std::pow(n, k));
}

} // namespace

// Each entry pairs a function name with its handler. Older and newer names share one handler
// (STDEV and STDEV.S, CHIINV and CHISQ.INV.RT, PEARSON and CORREL), and the newer ones carry the N
// flag.
std::vector<FunctionEntry> StatisticsFunctions::entries()
{
    constexpr auto A = Entry::TakesArrays;
    constexpr auto N = Entry::Newer;
    return {
        {"SUM", 1, many, A, total_of<Total::Sum>},
        {"AVERAGE", 1, many, A, total_of<Total::Average>},
        {"MIN", 1, many, A, total_of<Total::Min>},
        {"MAX", 1, many, A, total_of<Total::Max>},
        {"COUNT", 1, many, A, total_of<Total::Count>},
        {"COUNTA", 1, many, A, total_of<Total::CountA>},
        {"COUNTBLANK", 1, 1, 0, count_blank},
        {"STDEV", 1, many, A, total_of<Total::StDev>},
        {"STDEVP", 1, many, A, total_of<Total::StDevP>},
        {"VAR", 1, many, A, total_of<Total::Var>},
        {"VARP", 1, many, A, total_of<Total::VarP>},
        {"STDEV.S", 1, many, A | N, total_of<Total::StDev>},
        {"STDEV.P", 1, many, A | N, total_of<Total::StDevP>},
        {"VAR.S", 1, many, A | N, total_of<Total::Var>},
        {"VAR.P", 1, many, A | N, total_of<Total::VarP>},
        {"AVERAGEA", 1, many, A, average_a},
        {"MAXA", 1, many, A, extreme_a<true>},
        {"MINA", 1, many, A, extreme_a<false>},
        {"STDEVA", 1, many, A, spread_a<true, true>},
        {"STDEVPA", 1, many, A, spread_a<false, true>},
        {"VARA", 1, many, A, spread_a<true, false>},
        {"VARPA", 1, many, A, spread_a<false, false>},
        {"SUMIF", 2, 3, 0, conditional_of<SumIf>},
        {"SUMIFS", 3, many, 0, conditional_of<SumIfs>},
        {"COUNTIF", 2, 2, 0, conditional_of<CountIf>},
        {"COUNTIFS", 2, many, 0, conditional_of<CountIfs>},
        {"AVERAGEIF", 2, 3, 0, conditional_of<AverageIf>},
        {"AVERAGEIFS", 3, many, 0, conditional_of<AverageIfs>},
        {"MAXIFS", 3, many, N, conditional_of<MaxIfs>},
        {"MINIFS", 3, many, N, conditional_of<MinIfs>},
        {"MEDIAN", 1, many, A, median},
        {"MODE", 1, many, A, mode},
        {"MODE.SNGL", 1, many, A | N, mode},
        {"LARGE", 2, 2, A, kth<true>},
        {"SMALL", 2, 2, A, kth<false>},
        {"PERCENTILE", 2, 2, A, percentile<false>},
        {"PERCENTILE.INC", 2, 2, A | N, percentile<false>},
        {"PERCENTILE.EXC", 2, 2, A | N, percentile<true>},
        {"QUARTILE", 2, 2, A, quartile<false>},
        {"QUARTILE.INC", 2, 2, A | N, quartile<false>},
        {"QUARTILE.EXC", 2, 2, A | N, quartile<true>},
        {"RANK", 2, 3, 0, rank<false>},
        {"RANK.EQ", 2, 3, N, rank<false>},
        {"RANK.AVG", 2, 3, N, rank<true>},
        {"PERCENTRANK", 2, 3, A, percent_rank_inc},
        {"PERCENTRANK.INC", 2, 3, A | N, percent_rank_inc},
        {"PERCENTRANK.EXC", 2, 3, A | N, percent_rank_exc},
        {"AVEDEV", 1, many, A, avedev},
        {"DEVSQ", 1, many, A, devsq},
        {"GEOMEAN", 1, many, A, geomean},
        {"HARMEAN", 1, many, A, harmean},
        {"KURT", 1, many, A, kurt},
        {"SKEW", 1, many, A, skew},
        {"SKEW.P", 1, many, A | N, skew_p},
        {"TRIMMEAN", 2, 2, A, trimmean},
        {"STANDARDIZE", 3, 3, 0, standardize},
        {"FISHER", 1, 1, 0, fisher},
        {"FISHERINV", 1, 1, 0, fisher_inverse},
        {"CORREL", 2, 2, A, correl},
        {"PEARSON", 2, 2, A, correl},
        {"RSQ", 2, 2, A, rsq},
        {"COVAR", 2, 2, A, covariance_p},
        {"COVARIANCE.P", 2, 2, A | N, covariance_p},
        {"COVARIANCE.S", 2, 2, A | N, covariance_s},
        {"SLOPE", 2, 2, A, slope},
        {"INTERCEPT", 2, 2, A, intercept},
        {"STEYX", 2, 2, A, steyx},
        {"FORECAST", 3, 3, A, forecast},
        {"FORECAST.LINEAR", 3, 3, A | N, forecast},
        {"NORM.DIST", 4, 4, N, norm_dist},
        {"NORMDIST", 4, 4, 0, norm_dist},
        {"NORM.INV", 3, 3, N, norm_inv},
        {"NORMINV", 3, 3, 0, norm_inv},
        {"NORM.S.DIST", 2, 2, N, norm_s_dist},
        {"NORMSDIST", 1, 1, 0, norm_s_dist},
        {"NORM.S.INV", 1, 1, N, norm_s_inv},
        {"NORMSINV", 1, 1, 0, norm_s_inv},
        {"PHI", 1, 1, N, phi},
        {"GAUSS", 1, 1, N, gauss},
        {"LOGNORM.DIST", 4, 4, N, lognorm_dist},
        {"LOGNORMDIST", 3, 3, 0, lognorm_dist},
        {"LOGNORM.INV", 3, 3, N, lognorm_inv},
        {"LOGINV", 3, 3, 0, lognorm_inv},
        {"BINOM.DIST", 4, 4, N, binom_dist},
        {"BINOMDIST", 4, 4, 0, binom_dist},
        {"POISSON.DIST", 3, 3, N, poisson_dist},
        {"POISSON", 3, 3, 0, poisson_dist},
        {"EXPON.DIST", 3, 3, N, expon_dist},
        {"EXPONDIST", 3, 3, 0, expon_dist},
        {"T.DIST", 3, 3, N, t_dist},
        {"T.DIST.RT", 2, 2, N, t_dist_rt},
        {"T.DIST.2T", 2, 2, N, t_dist_2t},
        {"TDIST", 3, 3, 0, tdist},
        {"T.INV", 2, 2, N, t_inv},
        {"T.INV.2T", 2, 2, N, t_inv_2t},
        {"TINV", 2, 2, 0, t_inv_2t},
        {"CHISQ.DIST", 3, 3, N, chisq_dist},
        {"CHISQ.DIST.RT", 2, 2, N, chisq_dist_rt},
        {"CHIDIST", 2, 2, 0, chisq_dist_rt},
        {"CHISQ.INV", 2, 2, N, chisq_inv<false>},
        {"CHISQ.INV.RT", 2, 2, N, chisq_inv<true>},
        {"CHIINV", 2, 2, 0, chisq_inv<true>},
        {"GAMMA.DIST", 4, 4, N, gamma_dist},
        {"GAMMADIST", 4, 4, 0, gamma_dist},
        {"GAMMA.INV", 3, 3, N, gamma_inv},
        {"GAMMAINV", 3, 3, 0, gamma_inv},
        {"GAMMALN", 1, 1, 0, gammaln},
        {"GAMMALN.PRECISE", 1, 1, N, gammaln},
        {"GAMMA", 1, 1, N, gamma},
        {"WEIBULL", 4, 4, 0, weibull},
        {"WEIBULL.DIST", 4, 4, N, weibull},
        {"F.DIST", 4, 4, N, f_dist},
        {"F.DIST.RT", 3, 3, N, f_dist_rt},
        {"FDIST", 3, 3, 0, f_dist_rt},
        {"CONFIDENCE", 3, 3, 0, confidence_norm},
        {"CONFIDENCE.NORM", 3, 3, N, confidence_norm},
        {"CONFIDENCE.T", 3, 3, N, confidence_t},
        {"PERMUT", 2, 2, 0, permut},
        {"PERMUTATIONA", 2, 2, N, permutationa},
    };
}
