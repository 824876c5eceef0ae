#pragma once

#include <QStringView>

#include <vector>

class SheetDirectory;

// The searches a formula's text goes through, each in one pass over the text: SUM calls, the
// pieces of a SUM argument, single cell names, and cell references with an optional sheet prefix.
class FormulaScanner
{
public:
    // A match of SUM( ... ) whose argument is everything up to the first closing parenthesis.
    struct SumCall
    {
        int start;
        int end;
        int argument_start;
        int argument_end;
    };
    static std::vector<SumCall> find_sum_calls(QStringView text);

    // The argument split at each comma together with the white space after it; empty pieces stay.
    static std::vector<QStringView> split_arguments(QStringView argument);

    // Letters A to Z in any case, then decimal digits, and nothing else (a final line feed aside).
    static bool is_cell_name(QStringView piece);

    // A cell reference: letters A to Z in any case followed by decimal digits, optionally preceded
    // by a sheet prefix (a name, quoted or not, and an exclamation mark). A prefix is taken only
    // where it names a sheet of `sheets` or is empty once blanks, apostrophes and exclamation marks
    // are trimmed; `sheet` is then that sheet's index, or -1 for the formula's own sheet. A
    // reference never begins right after a digit or a decimal point, so 1e5 stays a number.
    struct Reference
    {
        int start;
        int end;
        int cell_start;
        int sheet;
    };
    static std::vector<Reference> find_references(QStringView text, const SheetDirectory &sheets);

    // Width in UTF-16 units of the decimal digit (of any script) at `index`, or 0.
    static int digit_width(QStringView text, int index);
    static bool is_ascii_letter(ushort c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
};
