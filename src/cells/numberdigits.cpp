/*
 * Writes a double as the shortest decimal text that reads back as the same value. std::to_chars
 * gives the scientific form, and write() either copies it for exponents outside -4..15 or places
 * its digits around the point by the exponent.
 */
#include "cells/numberdigits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {
int copy_text(const char *text, char *out)
{
    const int length = static_cast<int>(std::strlen(text));
    std::memcpy(out, text, static_cast<size_t>(length));
    return length;
}
} // namespace

int NumberDigits::write(double value, bool point_for_whole, char *out)
{
    if (std::isnan(value))
        return copy_text("nan", out);
    if (std::isinf(value))
        return copy_text(value < 0 ? "-inf" : "inf", out);

    char scientific[40];
    // With no precision given, to_chars in scientific form yields the shortest round-trip digits,
    // laid out as d.ddde±dd.
    const auto result = std::to_chars(scientific, scientific + sizeof scientific, value,
                                      std::chars_format::scientific);
    const char *p = scientific;
    const char *end = result.ptr;
    char *o = out;
    if (*p == '-') {
        *o++ = '-';
        ++p;
    }
    const char *e = std::find(p, end, 'e');
    int exponent = 0;
    // Skips the "e" and a "+" so that from_chars reads the exponent; a "-" is left for it to read.
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    if (exponent < -4 || exponent >= 16) {
        // The scientific form already has this layout: d[.ddd]e±dd.
        std::memcpy(o, p, static_cast<size_t>(end - p));
        return static_cast<int>(o - out + (end - p));
    }

    char digits[24];
    int count = 0;
    for (const char *q = p; q < e; ++q) {
        if (*q != '.')
            digits[count++] = *q;
    }
    // The digits "12345" with exponent 2 give "123.45"; when the digits run out before the point,
    // zeros fill in, so 1.5e+03 gives "1500".
    if (exponent >= 0) {
        for (int i = 0; i <= exponent; ++i)
            *o++ = i < count ? digits[i] : '0';
        if (count > exponent + 1) {
            *o++ = '.';
            for (int i = exponent + 1; i < count; ++i)
                *o++ = digits[i];
        } else if (point_for_whole) {
            *o++ = '.';
            *o++ = '0';
        }
    } else {
        *o++ = '0';
        *o++ = '.';
        // For 1.5e-04, -exponent-1 = 3 zeros follow "0.", then the digits: "0.00015".
        for (int i = 0; i < -exponent - 1; ++i)
            *o++ = '0';
        for (int i = 0; i < count; ++i)
            *o++ = digits[i];
    }
    return static_cast<int>(o - out);
}
