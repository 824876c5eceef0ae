#pragma once

#include <QChar>
#include <QString>

#include <cstdint>
#include <memory>

// A number format code of workbook files ("#,##0.00", "dd.mm.yyyy", "0%;[Red]-0%"), read once and
// then applied to any number of values. Numbers show with a point for decimals and a no-break
// space between thousands; names of months and days are Russian unless the code asks for English
// ([$-409]). A code that cannot be read is invalid and shows every value in the General form.
class NumberFormat
{
public:
    // What the first section shows; an invalid code is General.
    enum class Kind : std::uint8_t {
        General,
        Number,
        Percent,
        Scientific,
        Fraction,
        Date,
        Time,
        DateTime,
        Text,
    };

    // Longer codes are refused: they are invalid.
    static constexpr int max_code_length = 255;
    // The highest colour number of [ColorN].
    static constexpr int palette_size = 56;

    // A value as the format shows it.
    struct Shown
    {
        QString text;
        // The section's colour: 0 for none, else the palette number 1 to 56 ([Black] is 1,
        // [White] 2, [Red] 3, [Green] 4, [Blue] 5, [Yellow] 6, [Magenta] 7, [Cyan] 8).
        int color = 0;
        // The character of a *x fill and where in the text it repeats to fill the cell; the text
        // itself holds no fill. Position -1 (and a null character) when the section has none.
        QChar fill;
        int fill_position = -1;
        // False when the value lies outside what the format can show (a date before 1900 or after
        // 9999); the text is then "###" and TEXT() gives #VALUE!.
        bool fits = true;
    };

    // The General format.
    NumberFormat();
    explicit NumberFormat(const QString &code);

    // The built-in format of a file's numFmtId in the form a Russian spreadsheet shows it; ids
    // that the table does not define give General.
    static NumberFormat builtin(int id);
    // The code of a built-in id ("dd.mm.yyyy" for 14); empty for ids the table does not define.
    static QString builtin_code(int id);

    const QString &code() const;
    bool is_valid() const;
    Kind kind() const;
    // Whether the format shows days, months or years, or times of day and elapsed times.
    bool is_date_or_time() const;

    Shown format(double value) const;
    // A text value: the fourth section, else a section with @, else the text as it is.
    Shown format_text(const QString &text) const;
    QString text(double value) const { return format(value).text; }

    // The colour of a palette number 1 to 56 as 0xRRGGBB; 0 (black) outside the palette.
    static std::uint32_t palette_rgb(int index);

    struct Parsed;

private:
    // Shared: copies of a format cost nothing and the parsed code never changes.
    std::shared_ptr<const Parsed> _parsed;
};
