#include "files/sharedformula.h"

#include "cells/celladdress.h"
#include "files/xlsxlimits.h"

#include <climits>
#include <cstdint>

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
        row = row * 10 + (text.at(i).unicode() - '0');
    }
    return row >= 1 && row <= XlsxLimits::max_rows ? row - 1 : -1;
}

struct Part
{
    bool absolute = false;
    int value = -1;
};

// "$A" or "A"; the part ends where the letters end.
int scan_column(const QString &text, int pos, int end, Part *part)
{
    int i = pos;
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

// Appended in place: a shared formula is shifted once for every cell that shares it, and a long
// one holds thousands of references.
void append_column(QString &out, const Part &part)
{
    if (part.absolute)
        out += QLatin1Char('$');
    char letters[4];
    int size = 0;
    for (int col = part.value + 1; col > 0; col = (col - 1) / 26)
        letters[size++] = char('A' + (col - 1) % 26);
    while (size > 0)
        out += QLatin1Char(letters[--size]);
}

void append_row(QString &out, const Part &part)
{
    if (part.absolute)
        out += QLatin1Char('$');
    char digits[12];
    int size = 0;
    for (int row = part.value + 1; row > 0; row /= 10)
        digits[size++] = char('0' + row % 10);
    while (size > 0)
        out += QLatin1Char(digits[--size]);
}

// Copies a quoted run ("text" or 'sheet name') with its doubled quotes; returns the end.
int skip_quoted(const QString &text, int pos, QChar quote)
{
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
} // namespace

QString SharedFormula::shift(const QString &formula, int row_offset, int column_offset)
{
    QString out;
    out.reserve(formula.size() + 8);
    const int end = formula.size();
    int i = 0;
    while (i < end) {
        const QChar c = formula.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int stop = skip_quoted(formula, i, c);
            out += formula.midRef(i, stop - i);
            i = stop;
            continue;
        }
        if (c == QLatin1Char('[')) {
            const int close = formula.indexOf(QLatin1Char(']'), i);
            const int stop = close < 0 ? end : close + 1;
            out += formula.midRef(i, stop - i);
            i = stop;
            continue;
        }
        if (!is_name_char(c)) {
            out += c;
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
        if (before_bang || before_paren) {
            out += formula.midRef(i, stop - i);
            i = stop;
            continue;
        }
        Part col;
        Part row;
        const int col_end = scan_column(formula, i, stop, &col);
        if (col.value >= 0 && col_end < stop) {
            const int row_end = scan_row(formula, col_end, stop, &row);
            if (row.value >= 0 && row_end == stop) {
                if (move(&col, column_offset, XlsxLimits::max_columns)
                    && move(&row, row_offset, XlsxLimits::max_rows)) {
                    append_column(out, col);
                    append_row(out, row);
                } else
                    out += QStringLiteral("#REF!");
                i = stop;
                continue;
            }
        }
        // Whole columns (A:C) and whole rows (1:3) come as pairs around a colon.
        if (stop < end && formula.at(stop) == QLatin1Char(':')) {
            int second_end = stop + 1;
            while (second_end < end && is_name_char(formula.at(second_end)))
                ++second_end;
            Part first;
            Part second;
            if (col.value >= 0 && col_end == stop
                && scan_column(formula, stop + 1, second_end, &second) == second_end
                && second.value >= 0) {
                first = col;
                if (move(&first, column_offset, XlsxLimits::max_columns)
                    && move(&second, column_offset, XlsxLimits::max_columns)) {
                    append_column(out, first);
                    out += QLatin1Char(':');
                    append_column(out, second);
                } else
                    out += QStringLiteral("#REF!");
                i = second_end;
                continue;
            }
            if (scan_row(formula, i, stop, &first) == stop && first.value >= 0
                && scan_row(formula, stop + 1, second_end, &second) == second_end
                && second.value >= 0) {
                if (move(&first, row_offset, XlsxLimits::max_rows)
                    && move(&second, row_offset, XlsxLimits::max_rows)) {
                    append_row(out, first);
                    out += QLatin1Char(':');
                    append_row(out, second);
                } else
                    out += QStringLiteral("#REF!");
                i = second_end;
                continue;
            }
        }
        out += formula.midRef(i, stop - i);
        i = stop;
    }
    return out;
}
