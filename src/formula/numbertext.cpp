/*
 * Converts doubles to text and back. write and format give the number text form, and write_display
 * writes whole values as exact integers and falls back to write for anything else. read trims the
 * text, turns it into a plain ASCII decimal string and hands that to read_decimal, which parses it
 * with std::from_chars. The helpers in the anonymous namespace map digits of any script to ASCII
 * and drop single underscores between digits, so from_chars only ever sees ASCII digits, a point
 * and an exponent.
 */
#include "formula/numbertext.h"

#include "cells/numberdigits.h"

#include <QChar>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Only A to Z are folded to lowercase, so the word must be written in lowercase. A length mismatch
// fails before any character is compared.
bool ascii_equal_ignoring_case(QStringView text, const char *word)
{
    const size_t length = std::strlen(word);
    if (static_cast<size_t>(text.size()) != length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        const ushort c = text[static_cast<qsizetype>(i)].unicode();
        const ushort lower = (c >= 'A' && c <= 'Z') ? static_cast<ushort>(c + 32) : c;
        if (lower != static_cast<ushort>(word[i]))
            return false;
    }
    return true;
}

// Decimal value of the code point at `index`, or -1; `width` gets its length in UTF-16 units.
int digit_at(QStringView text, qsizetype index, int &width)
{
    const ushort c = text[index].unicode();
    width = 1;
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c < 0x80)
        return -1;
    // A surrogate pair is joined so that decimal digits outside the Basic Multilingual Plane are
    // recognised. A lone surrogate stays as its own code point and fails the category test.
    char32_t code = c;
    if (QChar::isHighSurrogate(c) && index + 1 < text.size()
        && QChar::isLowSurrogate(text[index + 1].unicode())) {
        code = QChar::surrogateToUcs4(c, text[index + 1].unicode());
        width = 2;
    }
    if (QChar::category(code) != QChar::Number_DecimalDigit)
        return -1;
    return QChar::digitValue(code);
}

// Reads a run of digits in which single underscores may stand between two digits, appending the
// ASCII digits. Returns false when an underscore is misplaced.
bool read_digit_run(QStringView text, qsizetype &index, std::string &out, int &count)
{
    count = 0;
    while (index < text.size()) {
        int width = 1;
        const int digit = digit_at(text, index, width);
        if (digit >= 0) {
            out.push_back(static_cast<char>('0' + digit));
            ++count;
            index += width;
            continue;
        }
        // An underscore is skipped only after at least one digit and directly before another. So
        // "1_000" reads as 1000, while "_1", "1_" and "1__0" all fail at the next check.
        if (text[index] == QLatin1Char('_') && count > 0 && index + 1 < text.size()) {
            int next_width = 1;
            if (digit_at(text, index + 1, next_width) >= 0) {
                ++index;
                continue;
            }
        }
        if (text[index] == QLatin1Char('_'))
            return false;
        // Any other character ends the run and is left for the caller to judge.
        break;
    }
    return true;
}

} // namespace

int NumberText::write(double value, char *out)
{
    return NumberDigits::write(value, true, out);
}

QString NumberText::format(double value)
{
    char buffer[max_text_length];
    return QString::fromLatin1(buffer, write(value, buffer));
}

int NumberText::write_display(double value, char *out)
{
    // Fractions, infinities and NaN keep the number text form.
    if (!std::isfinite(value) || value != std::trunc(value))
        return write(value, out);
    // Negative zero compares equal to 0, so it is written as "0" too.
    if (value == 0) {
        out[0] = '0';
        return 1;
    }
    // Below 9e18 the value fits a long long exactly, so integer conversion gives its exact digits;
    // for example, 1e18 gives 1000000000000000000.
    if (std::fabs(value) < 9.0e18) {
        const auto result
            = std::to_chars(out, out + max_display_length, static_cast<long long>(value));
        return static_cast<int>(result.ptr - out);
    }
    // A precision of zero makes the digits those of the exact value, not the shortest ones.
    const auto result
        = std::to_chars(out, out + max_display_length, value, std::chars_format::fixed, 0);
    return static_cast<int>(result.ptr - out);
}

QString NumberText::display(double value)
{
    char buffer[max_display_length];
    return QString::fromLatin1(buffer, write_display(value, buffer));
}

QStringView NumberText::trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_space(text[begin].unicode()))
        ++begin;
    while (end > begin && is_space(text[end - 1].unicode()))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<double> NumberText::read(QStringView text)
{
    text = trimmed(text);
    const qsizetype size = text.size();
    if (size == 0)
        return std::nullopt;

    // Most cell texts are short plain integers; they are exact without the general reader.
    if (size <= 15) {
        // At most 15 digits stay below 10^15, so whole cannot overflow and converts to double
        // exactly. A sign, point or any other character drops through to the general reader.
        long long whole = 0;
        qsizetype i = 0;
        for (; i < size; ++i) {
            const ushort c = text[i].unicode();
            if (c < '0' || c > '9')
                break;
            whole = whole * 10 + (c - '0');
        }
        if (i == size)
            return static_cast<double>(whole);
    }

    qsizetype index = 0;
    bool negative = false;
    // The sign is taken off here and applied at the end, because read_decimal refuses a sign.
    if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) {
        negative = text[0] == QLatin1Char('-');
        index = 1;
    }
    const QStringView rest = text.mid(index);
    if (ascii_equal_ignoring_case(rest, "inf") || ascii_equal_ignoring_case(rest, "infinity"))
        return negative ? -HUGE_VAL : HUGE_VAL;
    if (ascii_equal_ignoring_case(rest, "nan"))
        return negative ? -std::nan("") : std::nan("");

    std::string ascii;
    ascii.reserve(static_cast<size_t>(size));
    int integer_digits = 0;
    int fraction_digits = 0;
    // Digits of other scripts are appended as their ASCII values, so the string passed to
    // read_decimal is plain ASCII.
    if (!read_digit_run(text, index, ascii, integer_digits))
        return std::nullopt;
    if (index < size && text[index] == QLatin1Char('.')) {
        ascii.push_back('.');
        ++index;
        if (!read_digit_run(text, index, ascii, fraction_digits))
            return std::nullopt;
    }
    // A point with no digits, as in "." or "+.", is not a number, while "5." and ".5" are.
    if (integer_digits + fraction_digits == 0)
        return std::nullopt;
    if (index < size && (text[index] == QLatin1Char('e') || text[index] == QLatin1Char('E'))) {
        ascii.push_back('e');
        ++index;
        if (index < size && (text[index] == QLatin1Char('+') || text[index] == QLatin1Char('-')))
            ascii.push_back(static_cast<char>(text[index++].unicode()));
        int exponent_digits = 0;
        if (!read_digit_run(text, index, ascii, exponent_digits) || exponent_digits == 0)
            return std::nullopt;
    }
    // Anything left over, such as a second point or trailing letters, makes the whole text
    // unreadable.
    if (index != size)
        return std::nullopt;
    const auto value = read_decimal(ascii.data(), ascii.data() + ascii.size());
    if (!value)
        return std::nullopt;
    return negative ? -*value : *value;
}

std::optional<double> NumberText::read_decimal(const char *begin, const char *end)
{
    // std::from_chars would accept a leading minus, so signs are refused here to keep this form
    // unsigned.
    if (begin == end || *begin == '-' || *begin == '+')
        return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ptr != end)
        return std::nullopt;
    if (result.ec == std::errc())
        return value;
    // Out of range is the only error that still yields a value.
    if (result.ec != std::errc::result_out_of_range)
        return std::nullopt;

    // Out of range: too large gives infinity, too small zero. Which one follows from the decimal
    // position of the first significant digit.
    long long magnitude = 0;
    // For "0.00012e-400", the loop counts the three zeros after the point before the first
    // significant digit, giving a magnitude of -3; the total of -403 then gives zero. For
    // "123e400", a magnitude of 3 plus 400 gives infinity.
    bool after_point = false;
    bool significant = false;
    const char *p = begin;
    for (; p < end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            after_point = true;
            continue;
        }
        if (!significant && *p != '0')
            significant = true;
        if (!after_point && significant)
            ++magnitude;
        if (after_point && !significant)
            --magnitude;
    }
    long long exponent = 0;
    if (p < end) {
        ++p;
        bool exponent_negative = false;
        if (p < end && (*p == '+' || *p == '-'))
            exponent_negative = *p++ == '-';
        for (; p < end; ++p)
            exponent = std::min<long long>(exponent * 10 + (*p - '0'), 1'000'000'000'000LL);
        if (exponent_negative)
            exponent = -exponent;
    }
    return magnitude + exponent > 0 ? HUGE_VAL : 0.0;
}
