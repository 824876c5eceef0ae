/*
 * Spreadsheet money functions, each reading its arguments through a FunctionCall and returning a
 * number or an error value. read copies a fixed count of required numbers and then optional ones
 * with defaults into a local array, so x[i] is argument i. future_value, payment_of and
 * interest_of apply one annuity equation shared by FV, PMT, IPMT, PPMT, CUMIPMT and CUMPRINC.
 * solve is a Newton root finder used by RATE, IRR and XIRR on a balance function of the rate.
 * Cash-flow functions read one argument's numbers through flows_of. entries lists each name with
 * its smallest and largest argument count, flags and handler.
 */
#include "formula/financialfunctions.h"

#include "formula/cellsource.h"
#include "formula/formulaevaluator.h"

#include <cmath>
#include <functional>

namespace {

using Error = FormulaValue::Error;
using Entry = FunctionEntry;
// Used below as NPV's largest argument count.
constexpr int many = FunctionCall::many;

FormulaValue error(Error code)
{
    return FormulaValue::error(code);
}

FormulaValue number(double value)
{
    return FunctionCall::number(value);
}

// Reads `required` numbers and then optional ones with their defaults.
bool read(FunctionCall &call,
          double *x,
          size_t required,
          std::initializer_list<double> defaults,
          FormulaValue *failure)
{
    // The caller's array needs room for required + defaults.size() numbers: FV reads 3 required
    // and 2 defaulted into x[5]. An absent optional argument takes its default.
    if (!call.numbers_at(0, required, x, failure))
        return false;
    size_t i = required;
    for (double fallback : defaults) {
        if (!call.number_at(i, &x[i], failure, fallback))
            return false;
        ++i;
    }
    return true;
}

// The future value of an annuity: payments at the end of periods (type 0) or their start.
double future_value(double rate, double periods, double payment, double present, bool start)
{
    // With no interest there is no growth: present 1000 and ten payments of -100 give -(1000 -
    // 1000) = 0.
    if (rate == 0)
        return -(present + payment * periods);
    const double growth = std::pow(1 + rate, periods);
    // The bool start becomes 0 or 1, so payments at the start of a period earn one extra period of
    // interest. Rate 0.1, 2 periods, payment -100, present 0, end type: growth 1.21 and -(-100 *
    // 0.21 / 0.1) = 210.
    return -(present * growth + payment * (1 + rate * start) * (growth - 1) / rate);
}

double payment_of(double rate, double periods, double present, double future, bool start)
{
    // Callers keep periods away from zero before this line: PMT checks it, and the others require
    // at least one period.
    if (rate == 0)
        return -(present + future) / periods;
    const double growth = std::pow(1 + rate, periods);
    // The future-value equation solved for the payment. Rate 0.1, 2 periods, present 1000, future
    // 0, end type: -(0.1 * 1210) / 0.21 = -576.19.
    return -(rate * (present * growth + future)) / ((1 + rate * start) * (growth - 1));
}

double
interest_of(double rate, double period, double periods, double present, double future, bool start)
{
    // When payments fall at the start, the first is made before any interest accrues.
    if (period == 1 && start)
        return 0;
    const double payment = payment_of(rate, periods, present, future, start);
    // The interest of a period is the rate times the signed balance after the periods before it.
    // Using the loan above: period 1 gives -1000 * 0.1 = -100. Period 2 gives -(1100 - 576.19) *
    // 0.1 = -52.38.
    double interest = future_value(rate, period - 1, payment, present, start) * rate;
    if (start)
        interest /= 1 + rate;
    return interest;
}

FormulaValue fv(FunctionCall &call)
{
    double x[5];
    FormulaValue failure;
    if (!read(call, x, 3, {0, 0}, &failure))
        return failure;
    // Any nonzero type counts as payments at the start.
    return number(future_value(x[0], x[1], x[2], x[3], x[4] != 0));
}

FormulaValue pmt(FunctionCall &call)
{
    double x[5];
    FormulaValue failure;
    if (!read(call, x, 3, {0, 0}, &failure))
        return failure;
    // Zero periods divides by zero both when the rate is 0 and, through growth - 1 = 0, when it is
    // not.
    if (x[1] == 0)
        return error(Error::Num);
    return number(payment_of(x[0], x[1], x[2], x[3], x[4] != 0));
}

FormulaValue pv(FunctionCall &call)
{
    double x[5];
    FormulaValue failure;
    if (!read(call, x, 3, {0, 0}, &failure))
        return failure;
    const double rate = x[0];
    const double periods = x[1];
    const double payment = x[2];
    const double future = x[3];
    const bool start = x[4] != 0;
    // The future-value equation solved for the present value, discounting the future amount and
    // the payments by the whole growth.
    if (rate == 0)
        return number(-(future + payment * periods));
    const double growth = std::pow(1 + rate, periods);
    return number(-(future + payment * (1 + rate * start) * (growth - 1) / rate) / growth);
}

FormulaValue nper(FunctionCall &call)
{
    double x[5];
    FormulaValue failure;
    if (!read(call, x, 3, {0, 0}, &failure))
        return failure;
    const double rate = x[0];
    const double payment = x[1];
    const double present = x[2];
    const double future = x[3];
    const bool start = x[4] != 0;
    if (rate == 0) {
        // With neither interest nor payments, no count of periods closes the gap.
        if (payment == 0)
            return error(Error::Num);
        return number(-(present + future) / payment);
    }
    // From the balance equation, (1 + rate)^periods = a / b. Its logarithm needs a positive ratio
    // and a base above 0. Loan above: a = -576.19 and b = -476.19, so log(1.21) / log(1.1) = 2.
    const double a = payment * (1 + rate * start) - future * rate;
    const double b = payment * (1 + rate * start) + present * rate;
    if (b == 0 || a / b <= 0 || rate <= -1)
        return error(Error::Num);
    return number(std::log(a / b) / std::log1p(rate));
}

// The flag picks IPMT (the interest part) or PPMT (the payment minus that part). The period is not
// truncated but must lie between 1 and the number of periods. PPMT for period 2 of the loan above:
// -576.19 + 52.38 = -523.81.
template <bool interest> FormulaValue period_part(FunctionCall &call)
{
    double x[6];
    FormulaValue failure;
    if (!read(call, x, 4, {0, 0}, &failure))
        return failure;
    const double period = x[1];
    if (period < 1 || period > x[2])
        return error(Error::Num);
    const double part = interest_of(x[0], period, x[2], x[3], x[4], x[5] != 0);
    if (interest)
        return number(part);
    return number(payment_of(x[0], x[2], x[3], x[4], x[5] != 0) - part);
}

// The root of `f` near `guess` by Newton's steps with a numeric slope; nothing when none is met.
bool solve(const std::function<double(double)> &f, double guess, double *root)
{
    double x = guess;
    for (int i = 0; i < 200; ++i) {
        const double y = f(x);
        if (!std::isfinite(y))
            return false;
        // The slope is a central difference whose step grows with |x| but never falls below 1e-7.
        const double h = std::max(1e-7, std::fabs(x) * 1e-7);
        const double slope = (f(x + h) - f(x - h)) / (2 * h);
        if (slope == 0 || !std::isfinite(slope))
            return false;
        const double next = x - y / slope;
        // A step smaller than 1e-15 relative to x counts as converged. After 200 steps the last x
        // is still accepted when f there is below 1e-9.
        if (std::fabs(next - x) <= 1e-15 * std::max(1.0, std::fabs(x))) {
            *root = next;
            return true;
        }
        x = next;
    }
    if (std::fabs(f(x)) < 1e-9) {
        *root = x;
        return true;
    }
    return false;
}

FormulaValue rate(FunctionCall &call)
{
    double x[6];
    FormulaValue failure;
    // The defaults are future value 0, type 0 and a guess of 0.1 in x[5].
    if (!read(call, x, 3, {0, 0, 0.1}, &failure))
        return failure;
    const double periods = x[0];
    const double payment = x[1];
    const double present = x[2];
    const double future = x[3];
    const bool start = x[4] != 0;
    if (periods <= 0)
        return error(Error::Num);
    double found;
    const auto balance = [&](double r) {
        // The annuity formula divides by r, so a rate near zero uses the zero-rate balance
        // instead.
        if (std::fabs(r) < 1e-12)
            return present + payment * periods + future;
        const double growth = std::pow(1 + r, periods);
        return present * growth + payment * (1 + r * start) * (growth - 1) / r + future;
    };
    if (!solve(balance, x[5], &found))
        return error(Error::Num);
    return number(found);
}

// The numbers of one argument in order, as cash flows.
bool flows_of(FunctionCall &call, size_t i, std::vector<double> &out, FormulaValue *failure)
{
    // The one argument is wrapped in a FunctionCall of its own, so collect_numbers reads only its
    // numbers. IRR's guess, for example, never joins the cash flows.
    std::vector<FormulaValue> one{call.args[i]};
    FunctionCall flows(one, call.source);
    return flows.collect_numbers(0, out, failure);
}

FormulaValue npv(FunctionCall &call)
{
    double r;
    std::vector<double> values;
    FormulaValue failure;
    // The first argument is the rate. The numbers of every later argument are flows, the first
    // discounted by one full period: rate 0.1 with flows 110 and 121 gives 100 + 100 = 200.
    if (!call.number_at(0, &r, &failure) || !call.collect_numbers(1, values, &failure))
        return failure;
    // A rate of exactly -1 makes every discount factor 0.
    if (r == -1)
        return error(Error::DivZero);
    double total = 0;
    for (size_t i = 0; i < values.size(); ++i)
        total += values[i] / std::pow(1 + r, static_cast<double>(i + 1));
    return number(total);
}

FormulaValue irr(FunctionCall &call)
{
    std::vector<double> values;
    double guess;
    FormulaValue failure;
    if (!flows_of(call, 0, values, &failure) || !call.number_at(1, &guess, &failure, 0.1))
        return failure;
    const auto present = [&](double r) {
        double total = 0;
        // Unlike NPV, the first flow here is not discounted (exponent 0), and the root is the rate
        // at which the flows sum to zero.
        for (size_t i = 0; i < values.size(); ++i)
            total += values[i] / std::pow(1 + r, static_cast<double>(i));
        return total;
    };
    double found;
    if (values.size() < 2 || !solve(present, guess, &found))
        return error(Error::Num);
    return number(found);
}

// Cash flows with their dates, the first date the start.
bool dated_flows(FunctionCall &call,
                 size_t first,
                 std::vector<double> &values,
                 std::vector<double> &dates,
                 FormulaValue *failure)
{
    // Values come from argument `first` and dates from the next one. The two lists must have the
    // same length, at least one entry.
    if (!flows_of(call, first, values, failure) || !flows_of(call, first + 1, dates, failure))
        return false;
    if (values.size() != dates.size() || values.empty()) {
        *failure = error(Error::Num);
        return false;
    }
    for (double &date : dates) {
        // Dates are cut to whole days. dates[0] is truncated on the first pass, before any later
        // date is compared with it, so no date may come before the first or be negative.
        date = std::trunc(date);
        if (date < dates.front() || date < 0) {
            *failure = error(Error::Num);
            return false;
        }
    }
    return true;
}

double dated_present(double r, const std::vector<double> &values, const std::vector<double> &dates)
{
    double total = 0;
    for (size_t i = 0; i < values.size(); ++i)
        total += values[i] / std::pow(1 + r, (dates[i] - dates[0]) / 365);
    return total;
}

FormulaValue xnpv(FunctionCall &call)
{
    double r;
    std::vector<double> values;
    std::vector<double> dates;
    FormulaValue failure;
    if (!call.number_at(0, &r, &failure) || !dated_flows(call, 1, values, dates, &failure))
        return failure;
    // 1 + r must stay positive, since the exponents are fractions of years.
    if (r <= -1)
        return error(Error::Num);
    return number(dated_present(r, values, dates));
}

FormulaValue xirr(FunctionCall &call)
{
    std::vector<double> values;
    std::vector<double> dates;
    double guess;
    FormulaValue failure;
    if (!dated_flows(call, 0, values, dates, &failure) || !call.number_at(2, &guess, &failure, 0.1))
        return failure;
    double found;
    if (!solve([&](double r) { return dated_present(r, values, dates); }, guess, &found))
        return error(Error::Num);
    return number(found);
}

FormulaValue mirr(FunctionCall &call)
{
    std::vector<double> values;
    double rates[2];
    FormulaValue failure;
    if (!flows_of(call, 0, values, &failure) || !call.number_at(1, &rates[0], &failure)
        || !call.number_at(2, &rates[1], &failure))
        return failure;
    double gains = 0;
    double costs = 0;
    const double n = static_cast<double>(values.size());
    // Positive flows are discounted at the reinvestment rate and the rest, zeros included, at the
    // finance rate. The result is the rate that grows the costs into the gains' value at the last
    // period. Flows -100 and 121 at 0.1: gains 110 and -110 * 1.1 / -100 = 1.21, giving 0.21.
    for (size_t i = 0; i < values.size(); ++i) {
        const double k = static_cast<double>(i);
        if (values[i] > 0)
            gains += values[i] / std::pow(1 + rates[1], k);
        else
            costs += values[i] / std::pow(1 + rates[0], k);
    }
    // Without both a gain and a cost, or with a single flow, there is no rate.
    if (gains == 0 || costs == 0 || n < 2)
        return error(Error::DivZero);
    return number(std::pow(-gains * std::pow(1 + rates[1], n - 1) / costs, 1 / (n - 1)) - 1);
}

FormulaValue sln(FunctionCall &call)
{
    double x[3];
    FormulaValue failure;
    if (!read(call, x, 3, {}, &failure))
        return failure;
    if (x[2] == 0)
        return error(Error::DivZero);
    return number((x[0] - x[1]) / x[2]);
}

FormulaValue syd(FunctionCall &call)
{
    double x[4];
    FormulaValue failure;
    if (!read(call, x, 4, {}, &failure))
        return failure;
    const double life = x[2];
    const double period = x[3];
    if (life <= 0 || period <= 0 || period > life)
        return error(Error::Num);
    // Sum-of-years' digits: cost 1000, salvage 100, life 3, period 1 gives 900 * 3 * 2 / 12 = 450.
    return number((x[0] - x[1]) * (life - period + 1) * 2 / (life * (life + 1)));
}

FormulaValue db(FunctionCall &call)
{
    double x[5];
    FormulaValue failure;
    if (!read(call, x, 4, {12}, &failure))
        return failure;
    const double cost = x[0];
    const double salvage = x[1];
    const double life = std::trunc(x[2]);
    const double period = std::trunc(x[3]);
    const double months = std::trunc(x[4]);
    // When the first year is short (months < 12), a part year after the life remains, so period
    // may reach life + 1.
    if (cost < 0 || salvage < 0 || life <= 0 || period <= 0 || months < 1 || months > 12
        || period > life + (months < 12 ? 1 : 0))
        return error(Error::Num);
    if (cost == 0)
        return number(0);
    // The rate is rounded to three decimals before use: salvage 100 of cost 1000 over 3 years
    // gives 1 - 0.1^(1/3) = 0.5358, so 0.536. A full first year then depreciates 536.
    const double r = std::round((1 - std::pow(salvage / cost, 1 / life)) * 1000) / 1000;
    double total = cost * r * months / 12;
    if (period == 1)
        return number(total);
    double depreciation = 0;
    for (double p = 2; p <= period; ++p) {
        // Each later period depreciates the remaining value at the rate. The part year after the
        // life takes only the months the first year lacked.
        depreciation = p == life + 1 ? (cost - total) * r * (12 - months) / 12 : (cost - total) * r;
        total += depreciation;
    }
    return number(depreciation);
}

FormulaValue ddb(FunctionCall &call)
{
    double x[5];
    FormulaValue failure;
    if (!read(call, x, 4, {2}, &failure))
        return failure;
    const double cost = x[0];
    const double salvage = x[1];
    const double life = x[2];
    const double period = x[3];
    const double factor = x[4];
    if (cost < 0 || salvage < 0 || life <= 0 || period <= 0 || period > life || factor <= 0)
        return error(Error::Num);
    double r = factor / life;
    double before;
    // A rate of 1 or more writes off the whole cost in the first period and nothing later.
    if (r >= 1) {
        r = 1;
        before = period == 1 ? cost : 0;
    } else {
        before = cost * std::pow(1 - r, period - 1);
    }
    const double after = cost * std::pow(1 - r, period);
    // Depreciation stops where the book value would fall below salvage, and never goes negative.
    // Cost 1000, salvage 100, life 5, factor 2, period 1: rate 0.4, value 1000 then 600, giving
    // 400.
    const double depreciation = after < salvage ? before - salvage : before - after;
    return number(std::max(depreciation, 0.0));
}

FormulaValue effect(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    if (!read(call, x, 2, {}, &failure))
        return failure;
    const double periods = std::trunc(x[1]);
    if (x[0] <= 0 || periods < 1)
        return error(Error::Num);
    // Nominal 0.12 compounded 12 times gives 1.01^12 - 1 = 0.126825.
    return number(std::pow(1 + x[0] / periods, periods) - 1);
}

FormulaValue nominal(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    if (!read(call, x, 2, {}, &failure))
        return failure;
    const double periods = std::trunc(x[1]);
    if (x[0] <= 0 || periods < 1)
        return error(Error::Num);
    // The inverse of EFFECT: 0.126825 over 12 periods gives 0.12 again.
    return number(periods * (std::pow(1 + x[0], 1 / periods) - 1));
}

template <bool interest> FormulaValue cumulative(FunctionCall &call)
{
    double x[6];
    FormulaValue failure;
    if (!read(call, x, 6, {}, &failure))
        return failure;
    const double r = x[0];
    const double periods = std::trunc(x[1]);
    const double present = x[2];
    const double first = std::trunc(x[3]);
    const double last = std::trunc(x[4]);
    const double type = x[5];
    // The type must be exactly 0 or 1. The period numbers are truncated before the range checks.
    if (type != 0 && type != 1)
        return error(Error::Value);
    if (r <= 0 || periods <= 0 || present <= 0 || first < 1 || last < first || last > periods)
        return error(Error::Num);
    const double payment = payment_of(r, periods, present, 0, type != 0);
    double total = 0;
    // Sums the interest part, or the principal part, of each period from first to last inclusive,
    // with a future value of 0.
    for (double p = first; p <= last; ++p) {
        const double part = interest_of(r, p, periods, present, 0, type != 0);
        total += interest ? part : payment - part;
    }
    return number(total);
}

FormulaValue pduration(FunctionCall &call)
{
    double x[3];
    FormulaValue failure;
    if (!read(call, x, 3, {}, &failure))
        return failure;
    if (x[0] <= 0 || x[1] <= 0 || x[2] <= 0)
        return error(Error::Num);
    // The periods for x[1] to grow to x[2] at rate x[0]: 100 to 121 at 0.1 takes 2.
    return number((std::log(x[2]) - std::log(x[1])) / std::log1p(x[0]));
}

FormulaValue rri(FunctionCall &call)
{
    double x[3];
    FormulaValue failure;
    if (!read(call, x, 3, {}, &failure))
        return failure;
    if (x[0] <= 0 || x[1] == 0)
        return error(Error::Num);
    // The rate per period that grows x[1] to x[2] in x[0] periods: 2 periods, 100 to 121, gives
    // 0.1.
    return number(std::pow(x[2] / x[1], 1 / x[0]) - 1);
}

FormulaValue ispmt(FunctionCall &call)
{
    double x[4];
    FormulaValue failure;
    if (!read(call, x, 4, {}, &failure))
        return failure;
    if (x[2] == 0)
        return error(Error::DivZero);
    // Interest of a period for a loan repaid in equal principal parts, counted from period 0. Rate
    // 0.1, 4 periods, loan 1000 gives -100 in period 0 and -75 in period 1.
    return number(x[3] * x[0] * (x[1] / x[2] - 1));
}

FormulaValue fvschedule(FunctionCall &call)
{
    double principal;
    std::vector<double> rates;
    FormulaValue failure;
    if (!call.number_at(0, &principal, &failure) || !flows_of(call, 1, rates, &failure))
        return failure;
    // Compounds the principal by each rate in turn: 1000 with 0.1 and 0.2 gives 1320.
    for (double r : rates)
        principal *= 1 + r;
    return number(principal);
}

} // namespace

std::vector<FunctionEntry> FinancialFunctions::entries()
{
    constexpr auto A = Entry::TakesArrays;
    constexpr auto N = Entry::Newer;
    // Each entry gives the name, the smallest and largest argument count, the flags and the
    // handler. A marks functions whose arguments may be ranges or arrays of flows.
    return {
        {"PMT", 3, 5, 0, pmt},
        {"IPMT", 4, 6, 0, period_part<true>},
        {"PPMT", 4, 6, 0, period_part<false>},
        {"PV", 3, 5, 0, pv},
        {"FV", 3, 5, 0, fv},
        {"NPER", 3, 5, 0, nper},
        {"RATE", 3, 6, 0, rate},
        {"NPV", 2, many, A, npv},
        {"IRR", 1, 2, A, irr},
        {"XNPV", 3, 3, A, xnpv},
        {"XIRR", 2, 3, A, xirr},
        {"MIRR", 3, 3, A, mirr},
        {"SLN", 3, 3, 0, sln},
        {"SYD", 4, 4, 0, syd},
        {"DB", 4, 5, 0, db},
        {"DDB", 4, 5, 0, ddb},
        {"EFFECT", 2, 2, 0, effect},
        {"NOMINAL", 2, 2, 0, nominal},
        {"CUMIPMT", 6, 6, 0, cumulative<true>},
        {"CUMPRINC", 6, 6, 0, cumulative<false>},
        {"PDURATION", 3, 3, N, pduration},
        {"RRI", 3, 3, N, rri},
        {"ISPMT", 4, 4, 0, ispmt},
        {"FVSCHEDULE", 2, 2, A, fvschedule},
    };
}
