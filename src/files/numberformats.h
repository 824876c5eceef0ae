#pragma once

#include <QString>

// The number formats of a workbook file as far as values go: the codes of the built-in formats,
// which formats show dates or times or hold text, and the dates that cells hold as ISO text.
class NumberFormats
{
public:
    enum class DateKind : char { not_a_date, date_only, time_only, date_and_time };

    // The kind of one of the format's built-in formats, by its id.
    static DateKind builtin_kind(int id);
    // The kind of a format code: d, m, y, h, s outside quoted text, escapes and brackets count
    // ([h] and [mm] of elapsed time count as time); m alone is a month.
    static DateKind code_kind(const QString &code);

    // The code of a built-in format by its id, in the form a Russian spreadsheet shows it (14 is
    // dd.mm.yyyy); empty for General and for the ids whose meaning depends on the locale (5-8,
    // 23-36, 41-44, 50-81), which show as General.
    static QString builtin_code(int id);
    // The code kept for a locale-specific built-in id that the file gives no code of its own:
    // "[numFmtId=42]", which no program reads, so it shows as General; a save writes the id back.
    static QString locale_id_code(int id);
    // The id of such a code, or -1 for any other code.
    static int locale_id(const QString &code);
    // Whether a code places text and shows no number: "@", or @ with literal text around it.
    static bool is_text_code(const QString &code);
    // The code a cell of a kind of date takes where it has no date format of its own.
    static QString code_for(DateKind kind);

    // The serial number (1900 calendar) of an ISO 8601 date, time or both, as files write the
    // values of date cells (t="d"), and its kind; false for any other text or a date before 1900.
    static bool iso_serial(const QString &text, double *serial, DateKind *kind);
    // Days between the two calendars' starts: a serial of the 1904 calendar plus this is the
    // serial of the same day in the 1900 calendar.
    static constexpr double days_1904 = 1462;
};
