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

    // True when the text goes into a file as a number cell: it reads as a finite number, and the
    // number as the file keeps it (16 significant digits) reads back as exactly this text.
    static bool is_number_cell(const QString &text, double *value = nullptr);

    // A number in a file's own text form (1.5, -3, 1E+20, 2.5e-05); false for anything else.
    static bool parse_file_number(const QString &text, double *value);
    // The same for text in bytes.
    static bool parse_file_number(const char *text, int length, double *value);
};
