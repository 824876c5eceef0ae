/*
 * Decides what a number's shown text becomes when it is wider than its cell, measuring each
 * candidate with the given font metrics. fitted returns the text unchanged when it fits. A General
 * number then tries fewer decimals, then exponent form with five down to no decimals. Anything
 * else, or anything still too wide, becomes a row of "#". trimmed_fraction drops trailing zeros
 * from each candidate so they cost no width.
 */
#include "app/narrowtext.h"

#include "formula/numbertext.h"

#include <QFontMetrics>

#include <cmath>

namespace {
// Trailing zeros of a fraction go, and the point with them, as General shows numbers.
QString trimmed_fraction(QString text)
{
    // Only the part before "E" is trimmed: 1.500E+03 keeps its exponent and becomes 1.5E+03.
    const int exponent = text.indexOf(QLatin1Char('E'));
    QString tail = exponent >= 0 ? text.mid(exponent) : QString();
    QString mantissa = exponent >= 0 ? text.left(exponent) : text;
    // Without a point no zero goes, so a whole number such as 100 keeps its zeros.
    if (mantissa.contains(QLatin1Char('.'))) {
        while (mantissa.endsWith(QLatin1Char('0')))
            mantissa.chop(1);
        if (mantissa.endsWith(QLatin1Char('.')))
            mantissa.chop(1);
    }
    return mantissa + tail;
}
} // namespace

QString NarrowText::hashes(const QFontMetrics &metrics, int width)
{
    // At least 1, so a zero-width "#" cannot cause a division by zero.
    const int one = std::max(1, metrics.horizontalAdvance(QLatin1Char('#')));
    return QString(std::max(0, width / one), QLatin1Char('#'));
}

QString
NarrowText::fitted(const QString &shown, bool general, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(shown) <= width)
        return shown;
    if (!general)
        return hashes(metrics, width);
    const std::optional<double> read = NumberText::read(shown);
    // Text that does not read as a finite number cannot be reshaped and gets "#" too.
    if (!read || !std::isfinite(*read))
        return hashes(metrics, width);
    const double value = *read;
    const double magnitude = std::fabs(value);
    // Fewer decimals, as long as the number keeps a digit that is not zero: 0.00001234 shown as
    // 0 would read as another number.
    if (magnitude >= 1e-4 && magnitude < 1e15) {
        const int point = shown.indexOf(QLatin1Char('.'));
        // Decimals are counted from the shown text; with no point or in exponent form, 10 is
        // assumed. Example: 3.14159 has 5, so 4 down to 0 are tried: 3.1416, 3.142, 3.14, 3.1, 3.
        const int decimals = point >= 0 && !shown.contains(QLatin1Char('E'), Qt::CaseInsensitive)
                                 ? shown.size() - point - 1
                                 : 10;
        for (int d = std::min(decimals, 15) - 1; d >= 0; --d) {
            const QString candidate = trimmed_fraction(QString::number(value, 'f', d));
            // Once rounding gives zero, fixed form gives up and exponent form is tried.
            if (candidate.toDouble() == 0)
                break;
            if (metrics.horizontalAdvance(candidate) <= width)
                return candidate;
        }
    }
    // Reached when no fixed form fits or the magnitude is outside the fixed range.
    for (int d = 5; d >= 0; --d) {
        const QString candidate = trimmed_fraction(QString::number(value, 'E', d));
        if (metrics.horizontalAdvance(candidate) <= width)
            return candidate;
    }
    return hashes(metrics, width);
}
