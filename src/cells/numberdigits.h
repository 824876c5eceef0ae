#pragma once

// The one writer of a double's decimal text under the number texts of formulas and of workbook
// files: the shortest digits that read back as the same double, placed by the exponent, in the
// positional form from 0.0001 up to below 1e16 (0.00015, 2.5, 1234567) and in the exponent form
// outside it (1e-05, 1.5e+16); nan, inf and -inf for the values that are no numbers.
class NumberDigits
{
public:
    // Room that write() needs: sign, 17 digits, point, exponent.
    static constexpr int max_length = 32;

    // Writes the text into `out` and returns its length, without touching the heap. A whole number
    // in the positional form ends in ".0" when point_for_whole is set (5.0), and in its last digit
    // otherwise (5).
    static int write(double value, bool point_for_whole, char *out);
};
