/*
 * Splits a shared formula's master text into pieces once, then writes each cell's formula from
 * those pieces. The constructor scans the text, passing over quoted runs, bracketed runs, sheet
 * names before '!' and function names before '('. It records each cell reference, column pair and
 * row pair with its parsed parts, with literal runs between them. shift_into then copies the
 * literals and rewrites each reference through _moved, which adds the offsets to the relative
 * parts and checks them against XlsxLimits. Sizing the output to _longest up front lets shift_into
 * write through a raw pointer without growing the string.
 */
#include "files/sharedformula.h"

#include "cells/celladdress.h"
#include "files/xlsxlimits.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {
bool is_ascii_letter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

bool is_digit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Letters and digits of any script, '_', '.', '\\' and '$' all belong to one run, so "$A$1" and
// "Sheet1" are each read whole before they are classified.
bool is_name_char(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.')
           || c == QLatin1Char('\\') || c == QLatin1Char('$');
}

// Column of 1-3 letters, 0-based; -1 when the letters name no column of the format.
int column_of(const QString &text, int begin, int end)
{
    if (end - begin < 1 || end - begin > 3)
        return -1;
    for (int i = begin; i < end; ++i) {
        if (!is_ascii_letter(text.at(i)))
            return -1;
    }
    const std::int64_t col
        = CellAddress::column_number(QStringView(text).mid(begin, end - begin), INT_MAX);
    // The column number comes back 1-based, and one is taken off before the check against
    // max_columns.
    return col - 1 < XlsxLimits::max_columns ? int(col - 1) : -1;
}

// Row of up to 7 digits, 0-based; -1 when the digits name no row of the format.
int row_of(const QString &text, int begin, int end)
{
    if (end - begin < 1 || end - begin > 7)
        return -1;
    int row = 0;
    for (int i = begin; i < end; ++i) {
        if (!is_digit(text.at(i)))
            return -1;
        // Seven digits at most keep the value below 10,000,000, well inside int.
        row = row * 10 + (text.at(i).unicode() - '0');
    }
    // Row "0" is refused just like a row beyond max_rows.
    return row >= 1 && row <= XlsxLimits::max_rows ? row - 1 : -1;
}

using Part = SharedFormula::Part;

// "$A" or "A"; the part ends where the letters end.
int scan_column(const QString &text, int pos, int end, Part *part)
{
    int i = pos;
    // The '$' is taken off first, so a lone "$" leaves no letters and value -1.
    part->absolute = i < end && text.at(i) == QLatin1Char('$');
    if (part->absolute)
        ++i;
    const int letters = i;
    while (i < end && is_ascii_letter(text.at(i)))
        ++i;
    part->value = column_of(text, letters, i);
    return i;
}

int scan_row(const QString &text, int pos, int end, Part *part)
{
    int i = pos;
    part->absolute = i < end && text.at(i) == QLatin1Char('$');
    if (part->absolute)
        ++i;
    const int digits = i;
    while (i < end && is_digit(text.at(i)))
        ++i;
    part->value = row_of(text, digits, i);
    return i;
}

// Absolute parts stay where they are. A relative part moved below 0, or to limit or beyond, fails,
// and the caller then writes #REF! for the whole reference. The sum is taken in long long, so
// adding the offset does not overflow int.
bool move(Part *part, int offset, int limit)
{
    if (part->absolute)
        return true;
    const long long moved = static_cast<long long>(part->value) + offset;
    if (moved < 0 || moved >= limit)
        return false;
    part->value = int(moved);
    return true;
}

QChar *write_column(QChar *out, const Part &part)
{
    if (part.absolute)
        *out++ = QLatin1Char('$');
    char letters[4];
    int size = 0;
    // This is bijective base 26, least significant letter first. For 0-based 27, col starts at 28,
    // giving (27 % 26) 'B'; col then becomes 1, giving 'A'; read backwards this is "AB".
    for (int col = part.value + 1; col > 0; col = (col - 1) / 26)
        letters[size++] = char('A' + (col - 1) % 26);
    while (size > 0)
        *out++ = QLatin1Char(letters[--size]);
    return out;
}

QChar *write_row(QChar *out, const Part &part)
{
    if (part.absolute)
        *out++ = QLatin1Char('$');
    // Twelve places hold any positive int, and the rows here stay within seven digits.
    char digits[12];
    int size = 0;
    for (int row = part.value + 1; row > 0; row /= 10)
        digits[size++] = char('0' + row % 10);
    while (size > 0)
        *out++ = QLatin1Char(digits[--size]);
    return out;
}

// Copies a quoted run ("text" or 'sheet name') with its doubled quotes; returns the end.
int skip_quoted(const QString &text, int pos, QChar quote)
{
    // Scanning starts past the opening quote. A doubled quote is part of the run, and a run that
    // never closes takes the rest of the text.
    int i = pos + 1;
    const int end = text.size();
    while (i < end) {
        if (text.at(i) == quote) {
            if (i + 1 < end && text.at(i + 1) == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return end;
}

const QString ref_error = QStringLiteral("#REF!");
} // namespace

SharedFormula::SharedFormula(const QString &master)
    : _master(master)
{
    const QString &formula = _master;
    const int end = formula.size();
    int literal_start = 0;
    // The text between two references goes out as one copy.
    const auto add_reference
        = [&](int at, int stop, Kind kind, const Part &first, const Part &second) {
              // Text since the last reference goes out as one literal piece ahead of the
              // reference, and the next literal starts where this reference stops.
              if (at > literal_start)
                  _pieces.push_back({Kind::literal, literal_start, at - literal_start, {}, {}});
              _pieces.push_back({kind, at, stop - at, first, second});
              literal_start = stop;
          };
    int i = 0;
    while (i < end) {
        const QChar c = formula.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            i = skip_quoted(formula, i, c);
            continue;
        }
        // A bracketed run is passed over whole, to its ']' or to the end of the text, so nothing
        // inside it is taken for a reference.
        if (c == QLatin1Char('[')) {
            const int close = formula.indexOf(QLatin1Char(']'), i);
            i = close < 0 ? end : close + 1;
            continue;
        }
        if (!is_name_char(c)) {
            ++i;
            continue;
        }
        // A whole run of name characters: a reference, a range of columns or rows, a number, a
        // function or a sheet name.
        int stop = i;
        while (stop < end && is_name_char(formula.at(stop)))
            ++stop;
        const bool before_bang = stop < end && formula.at(stop) == QLatin1Char('!');
        const bool before_paren = stop < end && formula.at(stop) == QLatin1Char('(');
        // A run before '!' names a sheet and one before '(' names a function, so neither becomes a
        // reference even when it reads like one, as in LOG10(. The reference after a '!' is still
        // read, as a run of its own.
        if (before_bang || before_paren) {
            i = stop;
            continue;
        }
        Part col;
        Part row;
        const int col_end = scan_column(formula, i, stop, &col);
        // A cell reference needs valid column letters followed by row digits that end the run
        // exactly. "A1" qualifies; "A1B", "1A" and "ABCD1" do not.
        if (col.value >= 0 && col_end < stop) {
            const int row_end = scan_row(formula, col_end, stop, &row);
            if (row.value >= 0 && row_end == stop) {
                add_reference(i, stop, Kind::cell, col, row);
                i = stop;
                continue;
            }
        }
        // Whole columns (A:C) and whole rows (1:3) come as pairs around a colon.
        if (stop < end && formula.at(stop) == QLatin1Char(':')) {
            // The second half is its own run after the colon. Both halves must be whole column
            // letters or whole row digits, so "A:C" and "1:3" qualify, while "A1:B2" was already
            // taken as a cell above and its second half is read on a later turn.
            int second_end = stop + 1;
            while (second_end < end && is_name_char(formula.at(second_end)))
                ++second_end;
            Part first;
            Part second;
            if (col.value >= 0 && col_end == stop
                && scan_column(formula, stop + 1, second_end, &second) == second_end
                && second.value >= 0) {
                add_reference(i, second_end, Kind::columns, col, second);
                i = second_end;
                continue;
            }
            // A run of digits leaves the column scan at -1 and is tried here as the first row of a
            // pair.
            if (scan_row(formula, i, stop, &first) == stop && first.value >= 0
                && scan_row(formula, stop + 1, second_end, &second) == second_end
                && second.value >= 0) {
                add_reference(i, second_end, Kind::rows, first, second);
                i = second_end;
                continue;
            }
        }
        // Anything else, such as a number or a defined name, stays in the current literal.
        i = stop;
    }
    if (end > literal_start)
        _pieces.push_back({Kind::literal, literal_start, end - literal_start, {}, {}});
    // A column is $ and three letters at most, a row $ and seven digits; #REF! is shorter.
    constexpr int column_most = 4;
    constexpr int row_most = 8;
    // _longest bounds the output. A literal adds its own length, a cell reference adds 4 + 8, and
    // a pair adds 2·4 + 1 or 2·8 + 1 with its colon. For "A1+B2" that is 12 + 1 + 12 = 25.
    for (const Piece &piece : _pieces) {
        if (piece.kind == Kind::literal)
            _longest += piece.length;
        else if (piece.kind == Kind::cell)
            _longest += column_most + row_most;
        else if (piece.kind == Kind::columns)
            _longest += 2 * column_most + 1;
        else
            _longest += 2 * row_most + 1;
    }
}

bool SharedFormula::_moved(
    const Piece &piece, int row_offset, int column_offset, Part *first, Part *second)
{
    *first = piece.first;
    *second = piece.second;
    // For a cell, the first part is the column and the second the row. A pair moves both of its
    // parts along the same axis, and every move must succeed for the reference to stay.
    switch (piece.kind) {
    case Kind::cell:
        return move(first, column_offset, XlsxLimits::max_columns)
               && move(second, row_offset, XlsxLimits::max_rows);
    case Kind::columns:
        return move(first, column_offset, XlsxLimits::max_columns)
               && move(second, column_offset, XlsxLimits::max_columns);
    case Kind::rows:
        return move(first, row_offset, XlsxLimits::max_rows)
               && move(second, row_offset, XlsxLimits::max_rows);
    case Kind::literal:
        break;
    }
    return true;
}

void SharedFormula::shift_into(int row_offset, int column_offset, QChar prefix, QString *out) const
{
    // One more than _longest leaves room for the prefix, so writing can go through a raw pointer.
    // The final resize cuts the buffer to what was written.
    out->resize(int(_longest) + 1);
    QChar *const start = out->data();
    QChar *at = start;
    if (!prefix.isNull())
        *at++ = prefix;
    const QChar *const master = _master.constData();
    Part first;
    Part second;
    for (const Piece &piece : _pieces) {
        if (piece.kind == Kind::literal) {
            // Most runs between references are an operator or two.
            if (piece.length < 8) {
                for (int k = 0; k < piece.length; ++k)
                    at[k] = master[piece.begin + k];
            } else {
                std::memcpy(static_cast<void *>(at), master + piece.begin,
                            sizeof(QChar) * std::size_t(piece.length));
            }
            at += piece.length;
        } else if (!_moved(piece, row_offset, column_offset, &first, &second)) {
            // A part off the grid turns the whole reference, a pair included, into #REF!.
            at = std::copy_n(ref_error.constData(), ref_error.size(), at);
        } else if (piece.kind == Kind::cell) {
            at = write_row(write_column(at, first), second);
        } else if (piece.kind == Kind::columns) {
            at = write_column(at, first);
            *at++ = QLatin1Char(':');
            at = write_column(at, second);
        } else {
            at = write_row(at, first);
            *at++ = QLatin1Char(':');
            at = write_row(at, second);
        }
    }
    out->resize(int(at - start));
}

QString SharedFormula::shift(const QString &formula, int row_offset, int column_offset)
{
    QString out;
    // This parses the master afresh for one cell; a group of cells keeps one SharedFormula and
    // calls shift_into for each cell.
    SharedFormula(formula).shift_into(row_offset, column_offset, QChar(), &out);
    return out;
}
