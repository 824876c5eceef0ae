#include "formula/serialdate.h"

#include <QDateTime>

#include <cmath>

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
long long days_from_civil(long long y, int m, int d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The days from 1970-01-01 of 1899-12-30, where serials past the fictitious day count from.
const long long epoch = days_from_civil(1899, 12, 30);

} // namespace

bool SerialDate::serial(int year, int month, int day, double *result)
{
    if (year < 0 || year > 9999)
        return false;
    if (year < 1900)
        year += 1900;
    // Months beyond 1 to 12 carry into the year.
    long long y = year + static_cast<long long>(std::floor((month - 1) / 12.0));
    int m = ((month - 1) % 12 + 12) % 12 + 1;
    const long long days = days_from_civil(y, m, 1) - epoch + (day - 1);
    // Before the 1st of March 1900 the count is one lower: the fictitious day comes in between.
    long long value = days;
    if (value < 61)
        value -= 1;
    // The 29th of February 1900 itself: the serial of the 1st of March less one.
    if (y == 1900 && m == 2 && day == 29)
        value = 60;
    if (value < 0 || value > 2958465)
        return false;
    *result = static_cast<double>(value);
    return true;
}

bool SerialDate::date(double serial, Date *result)
{
    if (!(serial >= 0) || serial >= 2958466)
        return false;
    const long long whole = static_cast<long long>(std::floor(serial));
    if (whole == 0) {
        *result = {1900, 1, 0};
        return true;
    }
    if (whole == 60) {
        *result = {1900, 2, 29};
        return true;
    }
    long long z = (whole < 60 ? whole + 1 : whole) + epoch + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const long long y = yoe + era * 400 + (m <= 2);
    *result = {static_cast<int>(y), m, d};
    return true;
}

int SerialDate::weekday(double serial)
{
    // Serial 1 was taken to be a Sunday; past the fictitious day the count runs true again.
    const long long whole = static_cast<long long>(std::floor(serial));
    return static_cast<int>(((whole - 1) % 7 + 7) % 7) + 1;
}

double SerialDate::now()
{
    const QDateTime local = QDateTime::currentDateTime();
    const QDate day = local.date();
    double days = 0;
    serial(day.year(), day.month(), day.day(), &days);
    return days + local.time().msecsSinceStartOfDay() / 86400000.0;
}
