#pragma once

#include <QString>

// Number texts of workbook files: how a number read from a file is shown, and which cell texts
// travel into a file as numbers.
class CellNumberText
{
public:
    // The shortest text that reads back to the same double; whole numbers below 1e16 in plain
    // digits without a point (5, -3, 1234567), others as 2.5, 0.0001, 1.5e-05, 1e+16.
    static QString from_double(double value);

    // True when the text goes into a file as a number cell: it is the shortest text of its double
    // (as from_double() writes it), or that text with zeros after its decimal point (2.50, 5.0).
    // Such a text names exactly the value the file keeps, so nothing is lost; any other text
    // (007, 1e20, +5, 123456789012345678, which no double holds) stays a text.
    static bool is_number_cell(const QString &text, double *value = nullptr);

    // A number as files hold it, in as many digits as it takes to read back the same double (the
    // writing library keeps 16, which loses the last digit of many).
    static int file_text(double value, char *out);

    // A number in a file's own text form (1.5, -3, 1E+20, 2.5e-05); false for anything else.
    static bool parse_file_number(const QString &text, double *value);
    // The same for text in bytes.
    static bool parse_file_number(const char *text, int length, double *value);
};
