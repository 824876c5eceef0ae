/*
 * Checks a formula body against a small grammar by recursive descent, without building tokens or
 * values. is_storable refuses blank or overlong bodies, then runs a Parser over the text. parse()
 * succeeds only when expression() matches and nothing but spaces is left over. expression handles
 * + and -, term handles * and /, and factor handles signs, parentheses, numbers, SUM( and
 * references. All rules move one shared position _pos, a depth counter caps nesting at max_depth,
 * and sheet prefixes are checked against the given sheet names.
 */
#include "files/formulatokenizer.h"

#include "cells/celladdress.h"
#include "files/xlsxlimits.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {
bool is_upper(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}

bool is_digit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool continues_name(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.')
           || c == QLatin1Char('\\');
}

// Worked cases: "AB12" counts (letters, then digits to the end), "Sheet1" does not (three letters,
// then "e"), and "R", "RC" and "R1C1" count through the R/C branch.
bool looks_like_reference(const QString &name)
{
    // Unquoted sheet names that a reader would take for a cell (A1, R1C1, R, C) or a boolean.
    int i = 0;
    while (i < name.size() && i < 3 && name.at(i).isLetter() && name.at(i).unicode() < 128)
        ++i;
    if (i > 0 && i < name.size()) {
        int j = i;
        while (j < name.size() && is_digit(name.at(j)))
            ++j;
        if (j == name.size())
            return true;
    }
    const QString upper = name.toUpper();
    if (upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE"))
        return true;
    if (upper.startsWith(QLatin1Char('R')) || upper.startsWith(QLatin1Char('C'))) {
        bool r1c1 = true;
        for (int k = 1; k < upper.size(); ++k) {
            const QChar c = upper.at(k);
            if (!is_digit(c) && c != QLatin1Char('R') && c != QLatin1Char('C'))
                r1c1 = false;
        }
        if (r1c1)
            return true;
    }
    return false;
}

class Parser
{
public:
    Parser(const QString &text, const QStringList &sheets)
        : _text(text)
        , _sheets(sheets)
    {}

    bool parse()
    {
        if (!expression())
            return false;
        skip_blanks();
        return _pos == _text.size();
    }

private:
    QChar peek() const { return _pos < _text.size() ? _text.at(_pos) : QChar(); }

    // Only the space character is skipped, so a tab or line break anywhere makes the parse fail.
    void skip_blanks()
    {
        while (_pos < _text.size() && _text.at(_pos) == QLatin1Char(' '))
            ++_pos;
    }

    // Raised by expression, factor and sum_arguments and lowered again on success, so a long run
    // of opening parentheses fails once the limit is passed.
    bool enter() { return ++_depth <= FormulaTokenizer::max_depth; }

    bool expression()
    {
        if (!enter())
            return false;
        if (!term())
            return false;
        for (;;) {
            skip_blanks();
            const QChar c = peek();
            if (c != QLatin1Char('+') && c != QLatin1Char('-'))
                break;
            ++_pos;
            if (!term())
                return false;
        }
        --_depth;
        return true;
    }

    bool term()
    {
        if (!factor())
            return false;
        for (;;) {
            skip_blanks();
            const QChar c = peek();
            if (c != QLatin1Char('*') && c != QLatin1Char('/'))
                break;
            ++_pos;
            if (!factor())
                return false;
        }
        return true;
    }

    // A sign recurses, so "--1" is accepted; whatever is not a sign, parenthesis, digit or SUM(
    // falls to reference, which refuses ".5" or "LOG(1)".
    bool factor()
    {
        if (!enter())
            return false;
        skip_blanks();
        const QChar c = peek();
        bool ok = false;
        if (c == QLatin1Char('+') || c == QLatin1Char('-')) {
            ++_pos;
            ok = factor();
        } else if (c == QLatin1Char('(')) {
            ++_pos;
            ok = expression();
            skip_blanks();
            ok = ok && peek() == QLatin1Char(')');
            ++_pos;
        } else if (is_digit(c)) {
            ok = number();
        } else if (_text.midRef(_pos, 4) == QLatin1String("SUM(")) {
            _pos += 4;
            ok = sum_arguments();
        } else {
            ok = reference(true);
        }
        --_depth;
        return ok;
    }

    // A fraction or exponent needs at least one digit ("1E" fails), and a number running into a
    // name, "$" or "(" fails, as in "2A1". from_chars reports "1E999" as out of range, so it is
    // refused.
    bool number()
    {
        const int start = _pos;
        while (is_digit(peek()))
            ++_pos;
        if (peek() == QLatin1Char('.')) {
            ++_pos;
            if (!is_digit(peek()))
                return false;
            while (is_digit(peek()))
                ++_pos;
        }
        if (peek() == QLatin1Char('E') || peek() == QLatin1Char('e')) {
            ++_pos;
            if (peek() == QLatin1Char('+') || peek() == QLatin1Char('-'))
                ++_pos;
            if (!is_digit(peek()))
                return false;
            while (is_digit(peek()))
                ++_pos;
        }
        if (continues_name(peek()) || peek() == QLatin1Char('$') || peek() == QLatin1Char('('))
            return false;
        const QByteArray digits = _text.mid(start, _pos - start).toLatin1();
        double value = 0;
        const auto result
            = std::from_chars(digits.constData(), digits.constData() + digits.size(), value);
        return result.ec == std::errc() && std::isfinite(value);
    }

    // "SUM()" fails, since range_or_expression finds no operand before ")".
    bool sum_arguments()
    {
        if (!enter())
            return false;
        for (;;) {
            skip_blanks();
            if (!range_or_expression())
                return false;
            skip_blanks();
            if (peek() == QLatin1Char(',')) {
                ++_pos;
                continue;
            }
            if (peek() != QLatin1Char(')'))
                return false;
            ++_pos;
            break;
        }
        --_depth;
        return true;
    }

    // A range needs a colon right after the first reference, a second reference with no sheet,
    // then "," or ")". Otherwise _pos goes back, because reference may have consumed a sheet
    // prefix or cell, and the argument is parsed again as an expression such as "A1+B1".
    bool range_or_expression()
    {
        const int start = _pos;
        if (reference(true) && peek() == QLatin1Char(':')) {
            ++_pos;
            if (!reference(false))
                return false;
            skip_blanks();
            if (peek() == QLatin1Char(',') || peek() == QLatin1Char(')'))
                return true;
            return false;
        }
        _pos = start;
        return expression();
    }

    // [sheet!]$A$1; the sheet part only where allowed.
    bool reference(bool sheet_allowed)
    {
        if (sheet_allowed && !sheet_prefix())
            return false;
        if (peek() == QLatin1Char('$'))
            ++_pos;
        const int letters = _pos;
        while (is_upper(peek()))
            ++_pos;
        const int letter_count = _pos - letters;
        // Only upper-case letters count, so "a1" fails; one to three letters, and the column they
        // give must not pass max_columns.
        if (letter_count < 1 || letter_count > 3)
            return false;
        const std::int64_t col
            = CellAddress::column_number(QStringView(_text).mid(letters, _pos - letters), INT_MAX);
        if (col > XlsxLimits::max_columns)
            return false;
        if (peek() == QLatin1Char('$'))
            ++_pos;
        // A row must start with a non-zero digit, so "A0" and "A01" are refused.
        if (!is_digit(peek()) || peek() == QLatin1Char('0'))
            return false;
        long long row = 0;
        // Accumulation stops once row passes max_rows, so a long digit run cannot overflow and is
        // refused just below.
        while (is_digit(peek()) && row <= XlsxLimits::max_rows) {
            row = row * 10 + (peek().unicode() - '0');
            ++_pos;
        }
        if (row > XlsxLimits::max_rows)
            return false;
        // "A1B", "A1$", "A1(" and "A1!" are all refused here.
        return !continues_name(peek()) && peek() != QLatin1Char('$') && peek() != QLatin1Char('(')
               && peek() != QLatin1Char('!');
    }

    // Consumes "Name!" or "'Name'!" when present; false for a sheet prefix that is not acceptable.
    bool sheet_prefix()
    {
        const int start = _pos;
        QString name;
        // A doubled quote inside stands for one, so "'It''s'!A1" names the sheet It's; an unclosed
        // quote, an empty name or a missing "!" fails.
        if (peek() == QLatin1Char('\'')) {
            ++_pos;
            for (;;) {
                if (_pos >= _text.size())
                    return false;
                const QChar c = _text.at(_pos++);
                if (c == QLatin1Char('\'')) {
                    if (peek() != QLatin1Char('\''))
                        break;
                    ++_pos;
                }
                name += c;
            }
            if (name.isEmpty() || peek() != QLatin1Char('!'))
                return false;
            ++_pos;
            return known_sheet(name);
        }
        if (!(peek().isLetter() || peek() == QLatin1Char('_')))
            return true;
        int end = _pos;
        // Unquoted, a sheet name holds letters, digits and underscores only; every other sheet
        // name must come quoted.
        while (end < _text.size()
               && (_text.at(end).isLetterOrNumber() || _text.at(end) == QLatin1Char('_')))
            ++end;
        // Letters not followed by "!" are the cell itself, as in "B2", so _pos stays at start and
        // true means no prefix.
        if (end >= _text.size() || _text.at(end) != QLatin1Char('!'))
            return true;
        name = _text.mid(start, end - start);
        // "A1!B2" fails here; such a name has to be quoted.
        if (looks_like_reference(name))
            return false;
        _pos = end + 1;
        return known_sheet(name);
    }

    // Case is ignored, so "data!A1" matches a sheet named Data.
    bool known_sheet(const QString &name) const
    {
        for (const QString &sheet : _sheets)
            if (sheet.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    // Held by reference; a Parser lives only inside the is_storable call that makes it.
    const QString &_text;
    const QStringList &_sheets;
    int _pos = 0;
    int _depth = 0;
};
} // namespace

bool FormulaTokenizer::is_storable(const QString &body, const QStringList &sheet_names)
{
    if (body.trimmed().isEmpty() || body.size() > max_length)
        return false;
    return Parser(body, sheet_names).parse();
}
