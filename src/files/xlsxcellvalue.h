#pragma once

#include <QString>
#include <QStringView>

#include <string_view>

// The texts of a sheet's cells as the file holds them, in UTF-8 bytes: a cell's type attribute, a
// number's text as the editor shows it, runs of decimal digits; and cell references and the
// format's _xHHHH_ escapes.
// Both readers of sheet parts read cells through these, so they read them alike.
class XlsxCellValue
{
public:
    enum class Type { number, shared_string, boolean, date, other };

    // The type attribute (t) of a cell; a missing or empty one is a number.
    static Type type(std::string_view text);

    // A number read from a sheet as the editor shows it: the plain digits a file usually holds are
    // kept as they are, other numbers are written the editor's way, and text that is no number
    // stays as it is.
    // is_number: whether the text read as a number.
    static QString number(std::string_view text, bool *is_number = nullptr);

    // (row, column) from 0 of a cell reference such as B3 (letters in either case); false when the
    // text is no reference at all. Positions beyond the format's grid come back as they are, for
    // the caller to refuse.
    static bool parse_reference(QStringView text, qint64 *row, qint64 *column);

    // Only the digits 0 to 9, at least one and at most max_length of them.
    static bool plain_digits(std::string_view text, int max_length);
    // The value of plain digits.
    static qint64 digits_value(std::string_view text);

    // Texts of the format escape characters that XML cannot carry as _xHHHH_.
    static QString decode_escapes(const QString &text);
};
