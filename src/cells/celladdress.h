#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

// Failure of reading a cell name; what() is the internal code "#REF!", never shown to the user.
class CellAddressError : public std::runtime_error
{
public:
    CellAddressError()
        : std::runtime_error("#REF!")
    {}
};

// Conversion between cell positions (row, column from 0) and cell names such as B3.
class CellAddress
{
public:
    // Column letters of a column 0 or more: A..Z, AA, AB, ...
    static QString column_name(int col);
    // Cell name of a position; row and column must be 0 or more.
    static QString name(int row, int col);
    // (column, row) of a cell name, or nothing when the text names no cell. Letters of any script
    // and decimal digits of any script count; everything else is ignored. Values too large for
    // int saturate at INT_MAX, which lies outside every sheet.
    static std::optional<std::pair<int, int>> parse(const QString &text);

    // The number of the column that letters name, A being 1, Z 26 and AA 27; 0 for no letters.
    // a to z count as A to Z; every other letter weighs its code point's distance from '@', so a
    // caller that accepts other scripts upper-cases them first. The running value is held at cap.
    // The one reader of column letters: cell names, file references and formulas all use it.
    static std::int64_t column_number(QStringView letters, std::int64_t cap);
};
