#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The one way the system writes a double as text and reads a text as a double. Writing and
// reading back always gives the same double, so a number can travel through an expression text.
class NumberText
{
public:
    // Room that write() needs: sign, 17 digits, point, exponent.
    static constexpr int max_text_length = 32;
    // Room that write_display() needs: a whole double has at most 309 digits.
    static constexpr int max_display_length = 320;

    // The number text form: shortest round-trip digits, fixed form with at least one digit after
    // the point, exponent form below 1e-4 and from 1e16 on. Returns the length written.
    static int write(double value, char *out);
    static QString format(double value);

    // The display form of a formula's value: a whole double as its exact decimal integer (no
    // point, no exponent, negative zero as 0), anything else in the number text form.
    static int write_display(double value, char *out);
    static QString display(double value);

    // Number reading: Unicode white space trimmed, an optional sign, then a decimal number (digits
    // of any script, one underscore between two digits, optional point, fraction and exponent) or
    // one of inf, infinity, nan in any letter case. Nothing otherwise.
    static std::optional<double> read(QStringView text);

    // The plain ASCII decimal form that an expression uses: digits, optional point and fraction,
    // optional exponent. No sign, no underscore, no white space. Too large reads as infinity.
    static std::optional<double> read_decimal(const char *begin, const char *end);

    // Unicode white space (the White_Space property).
    static bool is_space(char32_t c)
    {
        if (c < 0x80)
            return c == ' ' || (c >= 0x09 && c <= 0x0d);
        return c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028
               || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
    }
    static QStringView trimmed(QStringView text);
};
