#include "files/cellnumbertext.h"

#include "cells/numberdigits.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {
// Whole numbers below this are written in plain digits; above it a double no longer holds every
// whole number, and the exponent form is shorter.
constexpr double plain_digits_limit = 1e16;

bool parse_ascii(const char *begin, const char *end, double *value)
{
    if (begin == end)
        return false;
    for (const char *p = begin; p != end; ++p) {
        const char c = *p;
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return false;
    }
    // from_chars knows no leading plus; the file's own numbers never carry one on the mantissa.
    const auto result = std::from_chars(begin, end, *value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(*value);
}

// The text of a number into `out` (at least 64 bytes); returns its length. Works without the
// heap: saving a million cells runs through here once for each.
int shortest_text(double value, char *out)
{
    // Whole numbers, most of what a sheet holds, go the short way to the same digits.
    if (std::fabs(value) < plain_digits_limit && value == std::trunc(value) && value != 0.0)
        return int(std::to_chars(out, out + 64, static_cast<long long>(value)).ptr - out);
    return NumberDigits::write(value, false, out);
}

// The text as ASCII into `out` (48 bytes); false for anything longer or not ASCII.
bool ascii_of(const QString &text, char *out, int *length)
{
    *length = text.size();
    if (*length == 0 || *length > 40)
        return false;
    const QChar *chars = text.constData();
    for (int i = 0; i < *length; ++i) {
        const ushort code = chars[i].unicode();
        if (code > 0x7f)
            return false;
        out[i] = char(code);
    }
    return true;
}
} // namespace

QString CellNumberText::from_double(double value)
{
    char buffer[64];
    return QString::fromLatin1(buffer, shortest_text(value, buffer));
}

bool CellNumberText::parse_file_number(const QString &text, double *value)
{
    char buffer[48];
    int length = 0;
    if (!ascii_of(text, buffer, &length))
        return false;
    return parse_file_number(buffer, length, value);
}

bool CellNumberText::parse_file_number(const char *text, int length, double *value)
{
    if (length == 0 || length > 40)
        return false;
    for (int i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) > 0x7f)
            return false;
    const char *begin = text;
    if (*begin == '+')
        ++begin;
    return parse_ascii(begin, text + length, value);
}

bool CellNumberText::is_number_cell(const QString &text, double *value)
{
    char typed[48];
    int length = 0;
    double number = 0;
    if (!ascii_of(text, typed, &length) || typed[0] == '+'
        || !parse_ascii(typed, typed + length, &number))
        return false;
    // Negative zero would come back as 0 from every other reader.
    if (number == 0.0 && std::signbit(number))
        return false;
    // Zeros after a decimal point name no digit of the value: 2.50 is 2.5, and 5.0 is 5.
    int significant = length;
    if (std::memchr(typed, '.', std::size_t(length))
        && !std::memchr(typed, 'e', std::size_t(length)) && typed[length - 1] == '0') {
        while (typed[significant - 1] == '0')
            --significant;
        if (typed[significant - 1] == '.')
            --significant;
    }
    char back[64];
    if (shortest_text(number, back) != significant || std::memcmp(back, typed, significant) != 0)
        return false;
    if (value)
        *value = number;
    return true;
}

int CellNumberText::file_text(double value, char *out)
{
    return int(std::to_chars(out, out + NumberDigits::max_length, value).ptr - out);
}
