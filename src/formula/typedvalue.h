#pragma once

#include <QString>

#include <optional>

// What a typed text means as a Russian spreadsheet reads it, beyond the number reading that every
// cell has: dates (16.12.2025, 16.12.25, 2025-12-16, 16.12.2025 14:30), times (14:30, 14:30:15)
// and percentages (15%, 2.5%) become numbers with a number format that shows them as typed. And
// back: the form in which a cell of such a format is edited, which reads again as the same value.
class TypedValue
{
public:
    // What a number format shows, as far as typing and editing go.
    enum class Kind : char { other, date, time, date_time, percent, text };

    struct Reading
    {
        // The number in the number text form that cells hold ("46007", "0.15").
        QString text;
        // The format that shows it as typed ("dd.mm.yyyy", "hh:mm", "0%").
        QString format;
        Kind kind = Kind::other;
    };

    // The number and format of a typed date, time or percentage; nothing for any other text,
    // which stays as the design reads it.
    static std::optional<Reading> read(const QString &typed);

    // What a format code's first section shows, as the number-format engine reads it; a code it
    // cannot read shows nothing of these.
    static Kind kind(const QString &format);

    // The form in which a cell holding `text` under `format` is edited: a date as 16.12.2025
    // (with the time of day when it has one), a time as 14:30:15, a percentage as 15%, each
    // only when it reads back as exactly the same number. The text itself otherwise.
    static QString edit_text(const QString &text, const QString &format);

    // The format with one decimal place more (step 1) or less (step -1) in each section: General
    // becomes 0.0 or 0, 0.00 becomes 0.000 or 0.0, 0.0% becomes 0% going down. Dates, times and
    // text keep their format.
    static QString with_decimals(const QString &format, int step);

    // The format code that typing a value of a kind gives a cell.
    static QString format_for(Kind kind, int decimals = 0);
};
