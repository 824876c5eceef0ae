#pragma once

// Dates as serial numbers of the 1900 date system that workbook files use: 1 is 1900-01-01, and
// 60 is the 29th of February 1900, a day that never was but that the system has always counted.
class SerialDate
{
public:
    struct Date
    {
        int year;
        int month;
        int day;
    };

    // The serial of a date; months and days beyond their range carry over, as in DATE(2024,14,1).
    // Years 0 to 1899 count from 1900. Nothing valid (false) before 1900-01-00 or after 9999.
    static bool serial(int year, int month, int day, double *result);
    // The date of the whole part of a serial from 0 to 2958465 (9999-12-31); false otherwise.
    static bool date(double serial, Date *result);
    // 1 for Sunday to 7 for Saturday.
    static int weekday(double serial);
    // The serial of the present moment in local time, days and the fraction of the day.
    static double now();
};
