/*
 * Implements the date and time functions of formulas as entries that entries() lists with each
 * one's name, argument counts and flags. Each one reads its arguments through a FunctionCall and
 * returns a number or an error value. Dates are serial day numbers that SerialDate converts to and
 * from year, month and day. Shared helpers read a date argument as whole days, a time as seconds
 * of the day, a weekend as seven days off indexed Monday 0, and holidays as a sorted list. Those
 * helpers are the common input path for WEEKDAY, WORKDAY, NETWORKDAYS, DATEDIF and YEARFRAC.
 */
#include "formula/datefunctions.h"

#include "formula/cellsource.h"
#include "formula/formulaevaluator.h"
#include "formula/serialdate.h"
#include "formula/typedvalue.h"

#include <algorithm>
#include <cmath>

namespace {

using Error = FormulaValue::Error;
using Entry = FunctionEntry;

FormulaValue error(Error code)
{
    return FormulaValue::error(code);
}

FormulaValue number(double value)
{
    return FunctionCall::number(value);
}

bool is_leap(int year)
{
    // Gregorian rule: 2024 and 2000 are leap years, but 1900 and 2100 are not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12, since it indexes the table directly.
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// The date of argument i, a serial read as a number (or a date text), whole days only.
bool date_at(
    FunctionCall &call, size_t i, double *serial, SerialDate::Date *date, FormulaValue *failure)
{
    const FormulaValue given = call.scalar(i);
    double value;
    // A text argument is read the way typed input is, and its reading is parsed as a number. If
    // that fails, number_at decides, and reports the failure.
    if (given.is_text()) {
        const std::optional<TypedValue::Reading> typed = TypedValue::read(given.as_text());
        bool ok = false;
        value = typed ? typed->text.toDouble(&ok) : 0;
        if (!ok && !call.number_at(i, &value, failure))
            return false;
    } else if (!call.number_at(i, &value, failure)) {
        return false;
    }
    if (!SerialDate::date(value, date)) {
        *failure = error(Error::Num);
        return false;
    }
    *serial = std::floor(value);
    return true;
}

double serial_of(int year, int month, int day)
{
    // Stays 0 if SerialDate::serial refuses the date.
    double serial = 0;
    SerialDate::serial(year, month, day, &serial);
    return serial;
}

FormulaValue date(FunctionCall &call)
{
    double parts[3];
    FormulaValue failure;
    if (!call.numbers_at(0, 3, parts, &failure))
        return failure;
    for (double &part : parts) {
        part = std::trunc(part);
        // The bound keeps each part well inside int before the casts below.
        if (std::fabs(part) > 1e7)
            return error(Error::Num);
    }
    double serial;
    if (!SerialDate::serial(static_cast<int>(parts[0]), static_cast<int>(parts[1]),
                            static_cast<int>(parts[2]), &serial))
        return error(Error::Num);
    return number(serial);
}

FormulaValue time(FunctionCall &call)
{
    double parts[3];
    FormulaValue failure;
    if (!call.numbers_at(0, 3, parts, &failure))
        return failure;
    // Worked example: TIME(25,0,0) gives 90000 seconds, which wraps by fmod to 3600, that is 1/24.
    // TIME(1,-30,0) gives 1800 and is accepted, while a negative total is #NUM!.
    const double seconds
        = std::trunc(parts[0]) * 3600 + std::trunc(parts[1]) * 60 + std::trunc(parts[2]);
    if (seconds < 0)
        return error(Error::Num);
    return number(std::fmod(seconds, 86400) / 86400);
}

FormulaValue today(FunctionCall &call)
{
    // TODAY is the current serial with its time of day cut off.
    return number(std::floor(call.source.now()));
}

FormulaValue now(FunctionCall &call)
{
    return number(call.source.now());
}

template <int part> FormulaValue date_part(FunctionCall &call)
{
    double serial;
    SerialDate::Date d;
    FormulaValue failure;
    if (!date_at(call, 0, &serial, &d, &failure))
        return failure;
    // part is fixed by the template argument: 0 gives the year, 1 the month and 2 the day.
    return number(part == 0 ? d.year : (part == 1 ? d.month : d.day));
}

// The seconds of the day of a serial, rounded to whole seconds.
bool seconds_at(FunctionCall &call, double *seconds, FormulaValue *failure)
{
    const FormulaValue given = call.scalar(0);
    double value;
    // Reads a text argument the same way date_at does.
    if (given.is_text()) {
        const std::optional<TypedValue::Reading> typed = TypedValue::read(given.as_text());
        bool ok = false;
        value = typed ? typed->text.toDouble(&ok) : 0;
        if (!ok && !call.number_at(0, &value, failure))
            return false;
    } else if (!call.number_at(0, &value, failure)) {
        return false;
    }
    if (value < 0) {
        *failure = error(Error::Num);
        return false;
    }
    *seconds = std::fmod(std::round((value - std::floor(value)) * 86400), 86400);
    return true;
}

template <int part> FormulaValue time_part(FunctionCall &call)
{
    double seconds;
    FormulaValue failure;
    if (!seconds_at(call, &seconds, &failure))
        return failure;
    // Worked example: 45296 seconds gives hour 12; floor(45296/60) = 754, and 754 mod 60 gives
    // minute 34; 45296 mod 60 gives second 56.
    if (part == 0)
        return number(std::floor(seconds / 3600));
    if (part == 1)
        return number(std::fmod(std::floor(seconds / 60), 60));
    return number(std::fmod(seconds, 60));
}

FormulaValue weekday(FunctionCall &call)
{
    double serial;
    SerialDate::Date d;
    double type = 1;
    FormulaValue failure;
    if (!date_at(call, 0, &serial, &d, &failure) || !call.number_at(1, &type, &failure, 1))
        return failure;
    // SerialDate::weekday is returned unchanged for type 1, so it counts Sunday 1 to Saturday 7.
    // Type 2 maps Sunday 1 to (6 % 7) + 1 = 7 and Monday 2 to 1, and type 3 gives Monday 0 to
    // Sunday 6.
    const int sunday_first = SerialDate::weekday(serial);
    const int kind = FunctionCall::whole(type);
    switch (kind) {
    case 1:
    case 17:
        return number(sunday_first);
    case 2:
    case 11:
        return number((sunday_first + 5) % 7 + 1);
    case 3:
        return number((sunday_first + 5) % 7);
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
        // The week starts on Tuesday (12) to Saturday (16).
        return number((sunday_first - (kind - 9) + 7) % 7 + 1);
    default:
        return error(Error::Num);
    }
}

// Monday 0 to Sunday 6.
int monday_index(double serial)
{
    // Shifts the Sunday-first number 1 to 7 so that Monday 2 becomes 0 and Sunday 1 becomes 6.
    return (SerialDate::weekday(serial) + 5) % 7;
}

int iso_week(double serial)
{
    // The Thursday of the date's Monday-first week decides the ISO year, and the week number
    // counts whole weeks from that year's 1 January. A Thursday on 4 January gives floor(3/7) + 1
    // = 1.
    const double thursday = serial - monday_index(serial) + 3;
    SerialDate::Date d;
    SerialDate::date(thursday, &d);
    return static_cast<int>(std::floor((thursday - serial_of(d.year, 1, 1)) / 7)) + 1;
}

FormulaValue weeknum(FunctionCall &call)
{
    double serial;
    SerialDate::Date d;
    double type = 1;
    FormulaValue failure;
    if (!date_at(call, 0, &serial, &d, &failure) || !call.number_at(1, &type, &failure, 1))
        return failure;
    const int kind = FunctionCall::whole(type);
    if (kind == 21)
        return number(iso_week(serial));
    // The day the week starts on, Monday 0 to Sunday 6.
    int start;
    // Unknown types give #VALUE! here, while WEEKDAY gives #NUM! for them.
    if (kind == 1 || kind == 17)
        start = 6;
    else if (kind == 2 || kind == 11)
        start = 0;
    else if (kind >= 12 && kind <= 16)
        start = kind - 11;
    else
        return error(Error::Value);
    const double first = serial_of(d.year, 1, 1);
    // offset is the number of days from the week start on or before 1 January to 1 January, so
    // week 1 holds 1 January. With 1 January a Wednesday and weeks starting Monday, offset is 2,
    // and 6 January gives floor(7/7) + 1 = 2.
    const int offset = (monday_index(first) - start + 7) % 7;
    return number(std::floor((serial - first + offset) / 7) + 1);
}

FormulaValue isoweeknum(FunctionCall &call)
{
    double serial;
    SerialDate::Date d;
    FormulaValue failure;
    if (!date_at(call, 0, &serial, &d, &failure))
        return failure;
    return number(iso_week(serial));
}

// EDATE and EOMONTH: months later, the day kept within the month or the month's last day.
template <bool month_end> FormulaValue months_later(FunctionCall &call)
{
    double serial;
    SerialDate::Date d;
    double months;
    FormulaValue failure;
    if (!date_at(call, 0, &serial, &d, &failure) || !call.number_at(1, &months, &failure))
        return failure;
    months = std::trunc(months);
    if (std::fabs(months) > 120000)
        return error(Error::Num);
    // Counts months from year 0 so that the carry across years is plain division. The 120000 bound
    // keeps the total within int.
    const int total = d.year * 12 + (d.month - 1) + static_cast<int>(months);
    const int year = total / 12;
    const int month = total % 12 + 1;
    // This check comes before days_in_month, because a total that has fallen below zero could give
    // a month outside 1 to 12.
    if (year < 1900 || year > 9999)
        return error(Error::Num);
    // Worked example: 31 January 2024 plus one month is February 2024. EDATE clamps the day to 29,
    // and EOMONTH takes 29 as the month's last day.
    const int day
        = month_end ? days_in_month(year, month) : std::min(d.day, days_in_month(year, month));
    return number(serial_of(year, month, day));
}

// The days off of a week, Monday first, by a weekend number or a text of seven 0s and 1s.
bool weekend_of(FunctionCall &call, size_t i, bool off[7], FormulaValue *failure)
{
    std::fill(off, off + 7, false);
    if (!call.has(i)) {
        // With no argument, Saturday (5) and Sunday (6) are off.
        off[5] = off[6] = true;
        return true;
    }
    const FormulaValue given = call.scalar(i);
    if (given.is_error()) {
        *failure = given;
        return false;
    }
    if (given.is_text()) {
        const QString mask = given.as_text();
        // The mask runs Monday first, and a week with every day off is refused.
        if (mask.size() != 7 || mask == QLatin1String("1111111")) {
            *failure = error(Error::Value);
            return false;
        }
        for (int d = 0; d < 7; ++d) {
            if (mask[d] != QLatin1Char('0') && mask[d] != QLatin1Char('1')) {
                *failure = error(Error::Value);
                return false;
            }
            off[d] = mask[d] == QLatin1Char('1');
        }
        return true;
    }
    double kind;
    if (!call.number_at(i, &kind, failure))
        return false;
    const int n = FunctionCall::whole(kind);
    if (n >= 1 && n <= 7) {
        // Weekend numbers 1 to 7 give two adjacent days off: 1 gives Saturday and Sunday, 2 gives
        // Sunday and Monday, and 7 gives Friday and Saturday. Numbers 11 to 17 give one day off:
        // 11 is Sunday, 12 is Monday and 17 is Saturday.
        off[(n + 4) % 7] = off[(n + 5) % 7] = true;
    } else if (n >= 11 && n <= 17) {
        off[(n - 11 + 6) % 7] = true;
    } else {
        *failure = error(Error::Num);
        return false;
    }
    return true;
}

bool holidays_of(FunctionCall &call, size_t i, std::vector<double> &out, FormulaValue *failure)
{
    if (!call.has(i))
        return true;
    // The argument is wrapped in its own one-argument FunctionCall so that collect_numbers gathers
    // its numbers from index 0. The list is then floored and sorted so that is_workday can
    // binary-search it; duplicates are kept.
    std::vector<FormulaValue> given{call.args[i]};
    FunctionCall holidays(given, call.source);
    if (!holidays.collect_numbers(0, out, failure))
        return false;
    for (double &day : out)
        day = std::floor(day);
    std::sort(out.begin(), out.end());
    return true;
}

bool is_workday(double serial, const bool off[7], const std::vector<double> &holidays)
{
    return !off[monday_index(serial)]
           && !std::binary_search(holidays.begin(), holidays.end(), serial);
}

FormulaValue workday_of(FunctionCall &call, bool international)
{
    double serial;
    SerialDate::Date d;
    double days;
    bool off[7];
    std::vector<double> holidays;
    FormulaValue failure;
    // 99 names no argument of WORKDAY, whose entry allows at most three, so the weekend falls back
    // to Saturday and Sunday.
    if (!date_at(call, 0, &serial, &d, &failure) || !call.number_at(1, &days, &failure)
        || !weekend_of(call, international ? 2 : 99, off, &failure)
        || !holidays_of(call, international ? 3 : 2, holidays, &failure))
        return failure;
    days = std::trunc(days);
    if (std::fabs(days) > 3e6)
        return error(Error::Num);
    const int step = days < 0 ? -1 : 1;
    // Steps one day at a time in the direction of the sign, counting only working days. With 0
    // days the start date is returned unchanged, even if it falls on a weekend.
    for (double left = std::fabs(days); left > 0;) {
        serial += step;
        // Leaving the serial range 1 to 2958465 is #NUM! rather than a date.
        if (serial < 1 || serial > 2958465)
            return error(Error::Num);
        if (is_workday(serial, off, holidays))
            --left;
    }
    return number(serial);
}

FormulaValue workday(FunctionCall &call)
{
    return workday_of(call, false);
}

FormulaValue workday_intl(FunctionCall &call)
{
    return workday_of(call, true);
}

FormulaValue networkdays_of(FunctionCall &call, bool international)
{
    double start;
    double end;
    SerialDate::Date d;
    bool off[7];
    std::vector<double> holidays;
    FormulaValue failure;
    if (!date_at(call, 0, &start, &d, &failure) || !date_at(call, 1, &end, &d, &failure)
        || !weekend_of(call, international ? 2 : 99, off, &failure)
        || !holidays_of(call, international ? 3 : 2, holidays, &failure))
        return failure;
    const double sign = end < start ? -1 : 1;
    // Counting always runs forward, and sign makes the result negative again when the dates were
    // given in reverse.
    if (end < start)
        std::swap(start, end);
    // Whole weeks at once, then the days left over.
    const double span = end - start + 1;
    const double weeks = std::floor(span / 7);
    int per_week = 0;
    for (int i = 0; i < 7; ++i)
        per_week += !off[i];
    double count = weeks * per_week;
    for (double day = start + weeks * 7; day <= end; ++day)
        count += !off[monday_index(day)];
    for (size_t i = 0; i < holidays.size(); ++i) {
        // The list is sorted, so a repeated holiday sits next to its copy and is subtracted once.
        // Holidays that fall on a day off are not subtracted.
        if (i > 0 && holidays[i] == holidays[i - 1])
            continue;
        if (holidays[i] >= start && holidays[i] <= end && !off[monday_index(holidays[i])])
            --count;
    }
    return number(sign * count);
}

FormulaValue networkdays(FunctionCall &call)
{
    return networkdays_of(call, false);
}

FormulaValue networkdays_intl(FunctionCall &call)
{
    return networkdays_of(call, true);
}

FormulaValue days(FunctionCall &call)
{
    double serials[2];
    SerialDate::Date d;
    FormulaValue failure;
    if (!date_at(call, 0, &serials[0], &d, &failure)
        || !date_at(call, 1, &serials[1], &d, &failure))
        return failure;
    // The first argument is the end date, so DAYS(end, start) is positive when end is later.
    return number(serials[0] - serials[1]);
}

FormulaValue datedif(FunctionCall &call)
{
    double start;
    double end;
    SerialDate::Date a;
    SerialDate::Date b;
    QString unit;
    FormulaValue failure;
    if (!date_at(call, 0, &start, &a, &failure) || !date_at(call, 1, &end, &b, &failure)
        || !call.text_at(2, &unit, &failure))
        return failure;
    // A start after the end is refused rather than swapped.
    if (start > end)
        return error(Error::Num);
    unit = unit.toUpper();
    // months counts only complete months: 31 January to 1 March gives 2, less one because the end
    // day is earlier, so 1. "Y" and "YM" are derived from it.
    int months = (b.year - a.year) * 12 + (b.month - a.month);
    if (b.day < a.day)
        --months;
    if (unit == QLatin1String("D"))
        return number(end - start);
    if (unit == QLatin1String("M"))
        return number(months);
    if (unit == QLatin1String("Y"))
        return number(months / 12);
    if (unit == QLatin1String("YM"))
        return number(months % 12);
    if (unit == QLatin1String("MD")) {
        if (b.day >= a.day)
            return number(b.day - a.day);
        // Days from the same day of the month before the end.
        const int month = b.month == 1 ? 12 : b.month - 1;
        const int year = b.month == 1 ? b.year - 1 : b.year;
        return number(days_in_month(year, month) - a.day + b.day);
    }
    if (unit == QLatin1String("YD")) {
        int year = b.year;
        if (b.month < a.month || (b.month == a.month && b.day < a.day))
            --year;
        // The last anniversary on or before the end has its day clamped to the month, so a 29
        // February start falls on 28 February in a common year.
        const double anniversary
            = serial_of(year, a.month, std::min(a.day, days_in_month(year, a.month)));
        return number(end - anniversary);
    }
    return error(Error::Value);
}

// Days between two dates counted as months of 30 days: the US way (NASD) or the European one.
double days_360(SerialDate::Date a, SerialDate::Date b, bool european, bool february_ends)
{
    int d1 = a.day;
    int d2 = b.day;
    if (european) {
        d1 = std::min(d1, 30);
        d2 = std::min(d2, 30);
    } else {
        const bool a_feb_end = a.month == 2 && a.day == days_in_month(a.year, 2);
        const bool b_feb_end = b.month == 2 && b.day == days_in_month(b.year, 2);
        if (february_ends && a_feb_end && b_feb_end)
            d2 = 30;
        if (february_ends && a_feb_end)
            d1 = 30;
        if (d2 == 31 && d1 >= 30)
            d2 = 30;
        if (d1 == 31)
            d1 = 30;
    }
    return (b.year - a.year) * 360.0 + (b.month - a.month) * 30.0 + (d2 - d1);
}

FormulaValue days360(FunctionCall &call)
{
    double start;
    double end;
    SerialDate::Date a;
    SerialDate::Date b;
    bool european;
    FormulaValue failure;
    if (!date_at(call, 0, &start, &a, &failure) || !date_at(call, 1, &end, &b, &failure)
        || !call.boolean_at(2, &european, &failure, false))
        return failure;
    // The European method is chosen by an optional third argument that defaults to false.
    return number(days_360(a, b, european, false));
}

FormulaValue yearfrac(FunctionCall &call)
{
    double start;
    double end;
    SerialDate::Date a;
    SerialDate::Date b;
    double basis_value;
    FormulaValue failure;
    if (!date_at(call, 0, &start, &a, &failure) || !date_at(call, 1, &end, &b, &failure)
        || !call.number_at(2, &basis_value, &failure, 0))
        return failure;
    const int basis = FunctionCall::whole(basis_value);
    if (basis < 0 || basis > 4)
        return error(Error::Num);
    // The dates are put in order so that each basis measures forward; the result is the same
    // either way.
    if (start > end) {
        std::swap(start, end);
        std::swap(a, b);
    }
    switch (basis) {
    case 0:
        return number(days_360(a, b, false, true) / 360);
    case 2:
        return number((end - start) / 360);
    case 3:
        return number((end - start) / 365);
    case 4:
        return number(days_360(a, b, true, false) / 360);
    default:
        break;
    }
    // Basis 1 divides by a single year's length when the span is no longer than a year: 366 if a
    // leap day lies inside, otherwise 365.
    const bool within_a_year
        = a.year == b.year
          || (b.year == a.year + 1
              && (a.month > b.month || (a.month == b.month && a.day >= b.day)));
    if (within_a_year) {
        double length = 365;
        if (a.year == b.year) {
            if (is_leap(a.year))
                length = 366;
        } else {
            auto holds_leap_day = [&](int year) {
                if (!is_leap(year))
                    return false;
                const double leap_day = serial_of(year, 2, 29);
                return start <= leap_day && leap_day <= end;
            };
            if (holds_leap_day(a.year) || holds_leap_day(b.year))
                length = 366;
        }
        return number((end - start) / length);
    }
    // For longer spans the divisor is the average year length over every calendar year touched.
    // 2023-01-01 to 2025-06-30 covers 3 years of 1096 days in all, so the divisor is about 365.33.
    const double years = b.year - a.year + 1;
    const double spanned = serial_of(b.year + 1, 1, 1) - serial_of(a.year, 1, 1);
    return number((end - start) / (spanned / years));
}

// DATEVALUE and TIMEVALUE: the date or time a text names, as a Russian user types it or in the
// ISO form.
template <bool time_of_day> FormulaValue text_value(FunctionCall &call)
{
    QString text;
    FormulaValue failure;
    if (!call.text_at(0, &text, &failure))
        return failure;
    const std::optional<TypedValue::Reading> typed = TypedValue::read(text.trimmed());
    // Percentages are refused because they are numbers rather than dates or times.
    if (!typed || typed->kind == TypedValue::Kind::percent)
        return error(Error::Value);
    bool ok = false;
    const double value = typed->text.toDouble(&ok);
    if (!ok)
        return error(Error::Value);
    // TIMEVALUE keeps only the fraction of the day. DATEVALUE keeps the whole day and refuses a
    // text that is a time alone.
    if (time_of_day)
        return number(value - std::floor(value));
    if (typed->kind == TypedValue::Kind::time)
        return error(Error::Value);
    return number(std::floor(value));
}

} // namespace

std::vector<FunctionEntry> DateFunctions::entries()
{
    constexpr auto N = Entry::Newer;
    constexpr auto D = Entry::ReturnsDate;
    constexpr auto V = Entry::Volatile;
    // Each entry gives the name, the least and most arguments, the flags and the function. TODAY
    // and NOW carry the Volatile flag because they read the clock.
    return {
        {"DATE", 3, 3, D, date},
        {"TIME", 3, 3, Entry::ReturnsTime, time},
        {"TODAY", 0, 0, V | D, today},
        {"NOW", 0, 0, V | Entry::ReturnsDateTime, now},
        {"YEAR", 1, 1, 0, date_part<0>},
        {"MONTH", 1, 1, 0, date_part<1>},
        {"DAY", 1, 1, 0, date_part<2>},
        {"HOUR", 1, 1, 0, time_part<0>},
        {"MINUTE", 1, 1, 0, time_part<1>},
        {"SECOND", 1, 1, 0, time_part<2>},
        {"WEEKDAY", 1, 2, 0, weekday},
        {"WEEKNUM", 1, 2, 0, weeknum},
        {"ISOWEEKNUM", 1, 1, N, isoweeknum},
        {"EDATE", 2, 2, D, months_later<false>},
        {"EOMONTH", 2, 2, D, months_later<true>},
        {"WORKDAY", 2, 3, D, workday},
        {"WORKDAY.INTL", 2, 4, D, workday_intl},
        {"NETWORKDAYS", 2, 3, 0, networkdays},
        {"NETWORKDAYS.INTL", 2, 4, 0, networkdays_intl},
        {"DAYS", 2, 2, N, days},
        {"DAYS360", 2, 3, 0, days360},
        {"DATEDIF", 3, 3, 0, datedif},
        {"YEARFRAC", 2, 3, 0, yearfrac},
        {"DATEVALUE", 1, 1, D, text_value<false>},
        {"TIMEVALUE", 1, 1, Entry::ReturnsTime, text_value<true>},
    };
}
