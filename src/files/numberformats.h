#pragma once

#include <QString>

// The number formats of a workbook file as far as values go: which formats show dates or times,
// how a serial date number or an ISO date of a date cell reads as text, and back again.
class NumberFormats
{
public:
    enum class DateKind : char { not_a_date, date_only, time_only, date_and_time };

    // The kind of one of the format's built-in formats, by its id.
    static DateKind builtin_kind(int id);
    // The kind of a format code: d, m, y, h, s outside quoted text, escapes and brackets count
    // ([h] and [mm] of elapsed time count as time); m alone is a month.
    static DateKind code_kind(const QString &code);

    // A serial date number (days since the calendar's start, the fraction being the time of day)
    // as ISO 8601 text by the kind of its format: 2026-12-16, 13:45:00 or 2026-12-16 13:45:00.
    // Empty when the number lies outside the dates the format knows, so that it shows as a
    // number. The 1900 calendar keeps the 29 February 1900 that its format holds.
    static QString date_text(double serial, DateKind kind, bool date1904);
    // The value of a date cell written as ISO 8601 text, as date_text() writes it; text that is
    // no ISO date stays as it is.
    static QString iso_date(const QString &text);

    // The inverse of date_text() in the 1900 calendar: true when `text` is exactly one of the
    // texts date_text() gives, with the serial number and the kind of format that give it back.
    static bool serial(const QString &text, double *serial, DateKind *kind);
    // The format code a save writes for each kind of date.
    static const char *format_code(DateKind kind);
};
