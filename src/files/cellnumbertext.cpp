#include "files/cellnumbertext.h"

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
} // namespace

QString CellNumberText::from_double(double value)
{
    char buffer[64];
    if (value == 0.0)
        return std::signbit(value) ? QStringLiteral("-0") : QStringLiteral("0");
    if (std::isfinite(value) && std::fabs(value) < plain_digits_limit
        && value == std::trunc(value)) {
        const auto result
            = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
        return QString::fromLatin1(buffer, int(result.ptr - buffer));
    }
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // The shortest digits that read back, placed by the exponent: plain from 0.0001 up, the
    // exponent form below that and from 1e16 on.
    const auto result
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const QString scientific = QString::fromLatin1(buffer, int(result.ptr - buffer));
    const int e = scientific.indexOf(QLatin1Char('e'));
    const int exponent = scientific.midRef(e + 1).toInt();
    if (exponent < -4 || exponent >= 16)
        return scientific;
    QString digits = scientific.left(e);
    digits.remove(QLatin1Char('-'));
    digits.remove(QLatin1Char('.'));
    QString out;
    if (exponent < 0)
        out = QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    else if (digits.size() > exponent + 1)
        out = digits.left(exponent + 1) + QLatin1Char('.') + digits.mid(exponent + 1);
    else
        out = digits + QString(exponent + 1 - digits.size(), QLatin1Char('0'));
    return value < 0 ? QLatin1Char('-') + out : out;
}

bool CellNumberText::parse_file_number(const QString &text, double *value)
{
    const int length = text.size();
    if (length == 0 || length > 40)
        return false;
    char buffer[48];
    const QChar *chars = text.constData();
    for (int i = 0; i < length; ++i) {
        const ushort code = chars[i].unicode();
        if (code > 0x7f)
            return false;
        buffer[i] = char(code);
    }
    const char *begin = buffer;
    if (*begin == '+')
        ++begin;
    return parse_ascii(begin, buffer + length, value);
}

bool CellNumberText::is_number_cell(const QString &text, double *value)
{
    double number = 0;
    if (text.isEmpty() || text.at(0) == QLatin1Char('+') || !parse_file_number(text, &number))
        return false;
    // Negative zero would come back as 0 from every other reader.
    if (number == 0.0 && std::signbit(number))
        return false;
    char written[64];
    const auto result
        = std::to_chars(written, written + sizeof written, number, std::chars_format::general, 16);
    double stored = 0;
    if (!parse_ascii(written, result.ptr, &stored) || from_double(stored) != text)
        return false;
    if (value)
        *value = stored;
    return true;
}
