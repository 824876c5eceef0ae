/*
 * Implements the engineering worksheet functions and returns the table that registers them under
 * their formula names. Numbers in base 2, 8 and 16 go through a text reader and writer that use
 * ten-digit two's complement, and the bit functions work on whole numbers below 2^48. Complex
 * numbers travel as texts: complex_at turns each argument into a std::complex, keeping its i or j
 * suffix for the result. complex_text writes the result back as text. CONVERT looks units up in a
 * table, first by exact name and then as an SI prefix followed by a unit that takes prefixes;
 * temperatures go through kelvin.
 */
#include "formula/engineeringfunctions.h"

#include "formula/cellsource.h"
#include "formula/formulaevaluator.h"

#include <cmath>
#include <complex>
#include <cstdint>

namespace {

using Error = FormulaValue::Error;
using Entry = FunctionEntry;
// The upper argument count for functions that take any number of arguments.
constexpr int many = FunctionCall::many;

FormulaValue error(Error code)
{
    return FormulaValue::error(code);
}

FormulaValue number(double value)
{
    return FunctionCall::number(value);
}

// Numbers in base 2, 8 and 16 are written in at most ten digits, negatives as the ten-digit
// two's complement.
double limit_of(int radix)
{
    // The count of ten-digit values in the base: 1024 for base 2, 8^10 for base 8 and 16^10 for
    // base 16.
    return std::pow(static_cast<double>(radix), 10);
}

bool read_based(const QString &given, int radix, double *out)
{
    // Surrounding spaces are dropped and lower-case hex digits are accepted. An empty text reads
    // as zero.
    const QString text = given.trimmed().toUpper();
    if (text.size() > 10)
        return false;
    double value = 0;
    for (const QChar c : text) {
        // Any character that is neither a digit nor A–F maps to 99. Because that is above every
        // radix, the check below rejects it.
        const int digit
            = c.isDigit()
                  ? c.digitValue()
                  : (c >= QLatin1Char('A') && c <= QLatin1Char('F') ? c.toLatin1() - 'A' + 10 : 99);
        if (digit >= radix)
            return false;
        value = value * radix + digit;
    }
    // The top half of the ten-digit range is negative.
    if (text.size() == 10 && value >= limit_of(radix) / 2)
        value -= limit_of(radix);
    *out = value;
    return true;
}

FormulaValue write_based(double value, int radix, FunctionCall &call, size_t places_at)
{
    value = std::trunc(value);
    const double half = limit_of(radix) / 2;
    // The value must fit in ten signed digits. For base 2 the range runs from -512 to 511.
    if (value < -half || value >= half)
        return error(Error::Num);
    double places = 0;
    FormulaValue failure;
    if (!call.number_at(places_at, &places, &failure))
        return failure;
    places = std::trunc(places);
    // A places argument, when one is given, must be between 1 and 10 after truncation.
    if (call.has(places_at) && (places < 1 || places > 10))
        return error(Error::Num);
    const bool negative = value < 0;
    if (negative)
        value += limit_of(radix);
    QString out;
    // The loop runs at least once, so zero is written as "0" and not as an empty text.
    do {
        out.prepend(QLatin1Char("0123456789ABCDEF"[static_cast<int>(std::fmod(value, radix))]));
        value = std::floor(value / radix);
    } while (value > 0);
    // Padding applies only to non-negative values, which always come out as ten digits otherwise.
    // DEC2BIN(5, 8) writes "101" and then pads it to "00000101". If the digits exceed places, the
    // result is #NUM!.
    if (!negative && call.has(places_at)) {
        if (out.size() > places)
            return error(Error::Num);
        out = QString(static_cast<int>(places) - out.size(), QLatin1Char('0')) + out;
    }
    return FormulaValue::text(out);
}

template <int from, int to> FormulaValue convert_base(FunctionCall &call)
{
    double value;
    FormulaValue failure;
    // from and to are template constants. A decimal source is read as a number and any other base
    // as text. A decimal target returns the number with no width check, and any other target gets
    // its places argument from position 1.
    if (from == 10) {
        if (!call.number_at(0, &value, &failure))
            return failure;
    } else {
        QString text;
        if (!call.text_at(0, &text, &failure))
            return failure;
        if (!read_based(text, from, &value))
            return error(Error::Num);
    }
    if (to == 10)
        return number(value);
    return write_based(value, to, call, 1);
}

// The bit functions take whole numbers from 0 below 2^48.
bool bits_at(FunctionCall &call, size_t i, std::uint64_t *out, FormulaValue *failure)
{
    double value;
    if (!call.number_at(i, &value, failure))
        return false;
    // The bound 281474976710656.0 is 2^48. Fractions and negatives give #VALUE!, not #NUM!.
    if (value < 0 || value >= 281474976710656.0 || value != std::floor(value)) {
        *failure = error(Error::Value);
        return false;
    }
    *out = static_cast<std::uint64_t>(value);
    return true;
}

template <int kind> FormulaValue bitwise(FunctionCall &call)
{
    std::uint64_t a;
    std::uint64_t b;
    FormulaValue failure;
    if (!bits_at(call, 0, &a, &failure) || !bits_at(call, 1, &b, &failure))
        return failure;
    // kind 0, 1 and 2 select AND, OR and XOR on the two 48-bit operands.
    return number(static_cast<double>(kind == 0 ? (a & b) : (kind == 1 ? (a | b) : (a ^ b))));
}

template <bool left> FormulaValue bit_shift(FunctionCall &call)
{
    std::uint64_t a;
    double shift;
    FormulaValue failure;
    if (!bits_at(call, 0, &a, &failure) || !call.number_at(1, &shift, &failure))
        return failure;
    shift = std::trunc(shift);
    // Shifts are limited to 53 places either way, which is a double's mantissa width.
    if (std::fabs(shift) > 53)
        return error(Error::Num);
    // The sign of the shift and the direction of the function together decide the direction.
    // BITLSHIFT(4, 2) gives 4 * 2^2 = 16. BITRSHIFT(13, 2) gives floor(13 / 4) = 3. A negative
    // shift reverses the direction.
    const double result = (left ? 1 : -1) * shift >= 0
                              ? static_cast<double>(a) * std::pow(2, std::fabs(shift))
                              : std::floor(static_cast<double>(a) / std::pow(2, std::fabs(shift)));
    // A left shift may not push the value to 2^48 or beyond.
    if (result >= 281474976710656.0)
        return error(Error::Num);
    return number(result);
}

FormulaValue delta(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    // The second argument is read with 0 as its default, so DELTA(x) compares x with zero.
    if (!call.number_at(0, &x[0], &failure) || !call.number_at(1, &x[1], &failure, 0))
        return failure;
    return number(x[0] == x[1] ? 1 : 0);
}

FormulaValue gestep(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    // The step is also read with 0 as its default, so GESTEP(x) is 1 exactly when x >= 0.
    if (!call.number_at(0, &x[0], &failure) || !call.number_at(1, &x[1], &failure, 0))
        return failure;
    return number(x[0] >= x[1] ? 1 : 0);
}

FormulaValue erf_of(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    if (!call.number_at(0, &x[0], &failure))
        return failure;
    // With one argument the result is erf(x). With two it is the integral from the first to the
    // second, erf(upper) - erf(lower). ERF.PRECISE admits only the one-argument form.
    if (!call.has(1))
        return number(std::erf(x[0]));
    if (!call.number_at(1, &x[1], &failure))
        return failure;
    return number(std::erf(x[1]) - std::erf(x[0]));
}

FormulaValue erfc_of(FunctionCall &call)
{
    double x;
    FormulaValue failure;
    if (!call.number_at(0, &x, &failure))
        return failure;
    return number(std::erfc(x));
}

// Complex numbers are texts: "3+4i", "-2.5j", "i".
using Complex = std::complex<double>;

QString number_text(double value)
{
    return FormulaEvaluator::general_text(value);
}

QString complex_text(Complex z, QChar suffix)
{
    // A part below 1e-300 in magnitude is written as zero, so rounding dust does not show up as a
    // tiny imaginary term.
    const double re = std::fabs(z.real()) < 1e-300 ? 0 : z.real();
    const double im = std::fabs(z.imag()) < 1e-300 ? 0 : z.imag();
    if (im == 0)
        return number_text(re);
    QString imaginary;
    // An imaginary part of exactly 1 or -1 is written as the bare suffix: (0, -1) becomes "-i".
    if (im == 1)
        imaginary = QString(suffix);
    else if (im == -1)
        imaginary = QStringLiteral("-") + suffix;
    else
        imaginary = number_text(im) + suffix;
    if (re == 0)
        return imaginary;
    // A '+' is added only for a positive imaginary part, since number_text already writes the
    // minus sign of a negative one. (3, 4) gives "3+4i" and (2, 0) gives "2".
    return number_text(re) + (im > 0 ? QStringLiteral("+") : QString()) + imaginary;
}

bool read_complex(const QString &given, Complex *out, QChar *suffix)
{
    QString text = given.trimmed();
    // An empty or all-space text reads as zero, and the caller's suffix is left unchanged.
    if (text.isEmpty()) {
        *out = 0;
        return true;
    }
    *suffix = QLatin1Char('i');
    // A text with no i or j suffix must parse whole as a real number.
    if (!text.endsWith(QLatin1Char('i')) && !text.endsWith(QLatin1Char('j'))) {
        bool ok = false;
        const double re = text.toDouble(&ok);
        *out = Complex(re, 0);
        return ok;
    }
    *suffix = text.back();
    text.chop(1);
    // The imaginary part starts at the last sign that is not part of an exponent.
    int split = -1;
    // The scan runs from the end, and a sign just after e or E is skipped. In "1e-3+2" the split
    // therefore falls on the '+', not on the exponent's '-'.
    for (int i = text.size() - 1; i >= 0; --i) {
        if ((text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))
            && !(i > 0 && (text[i - 1] == QLatin1Char('e') || text[i - 1] == QLatin1Char('E')))) {
            split = i;
            break;
        }
    }
    // A split at 0 means the sign belongs to the imaginary part and there is no real part: "-2.5"
    // (from "-2.5j") has an imaginary part of -2.5 only.
    const QString re_text = split > 0 ? text.left(split) : QString();
    QString im_text = split >= 0 ? text.mid(split) : text;
    // A bare suffix or bare sign stands for a unit coefficient: "i" gives 1, "+i" gives 1 and "-i"
    // gives -1.
    if (im_text.isEmpty() || im_text == QLatin1String("+"))
        im_text = QStringLiteral("1");
    else if (im_text == QLatin1String("-"))
        im_text = QStringLiteral("-1");
    bool ok_re = true;
    bool ok_im = false;
    const double re = re_text.isEmpty() ? 0 : re_text.toDouble(&ok_re);
    const double im = im_text.toDouble(&ok_im);
    *out = Complex(re, im);
    return ok_re && ok_im;
}

bool complex_at(FunctionCall &call, size_t i, Complex *out, QChar *suffix, FormulaValue *failure)
{
    const FormulaValue value = call.scalar(i);
    if (value.is_error()) {
        *failure = value;
        return false;
    }
    // A number is taken as a real value and leaves the suffix as it was. Only a text can set the
    // suffix to j.
    if (value.is_number()) {
        *out = Complex(value.as_number(), 0);
        return true;
    }
    QString text;
    if (!call.text_at(i, &text, failure))
        return false;
    if (!read_complex(text, out, suffix)) {
        *failure = error(Error::Num);
        return false;
    }
    return true;
}

FormulaValue complex_of(FunctionCall &call)
{
    double parts[2];
    QString suffix = QStringLiteral("i");
    FormulaValue failure;
    if (!call.numbers_at(0, 2, parts, &failure)
        || (call.has(2) && !call.text_at(2, &suffix, &failure)))
        return failure;
    // The suffix must be exactly lower-case "i" or "j"; anything else gives #VALUE!.
    if (suffix != QLatin1String("i") && suffix != QLatin1String("j"))
        return error(Error::Value);
    return FormulaValue::text(complex_text(Complex(parts[0], parts[1]), suffix[0]));
}

template <int part> FormulaValue complex_part(FunctionCall &call)
{
    Complex z;
    QChar suffix = QLatin1Char('i');
    FormulaValue failure;
    if (!complex_at(call, 0, &z, &suffix, &failure))
        return failure;
    // part selects the real part, the imaginary part, the modulus or the argument. The argument of
    // zero is undefined, so that case returns #DIV/0!.
    switch (part) {
    case 0:
        return number(z.real());
    case 1:
        return number(z.imag());
    case 2:
        return number(std::abs(z));
    default:
        if (z == Complex(0, 0))
            return error(Error::DivZero);
        return number(std::arg(z));
    }
}

// A function of one complex number with a complex value.
template <int kind> FormulaValue complex_unary(FunctionCall &call)
{
    Complex z;
    QChar suffix = QLatin1Char('i');
    FormulaValue failure;
    if (!complex_at(call, 0, &z, &suffix, &failure))
        return failure;
    Complex result;
    // kind selects the conjugate, the principal square root, the exponential or the natural log.
    // The log of zero gives #NUM!.
    switch (kind) {
    case 0:
        result = std::conj(z);
        break;
    case 1:
        result = std::sqrt(z);
        break;
    case 2:
        result = std::exp(z);
        break;
    default:
        if (z == Complex(0, 0))
            return error(Error::Num);
        result = std::log(z);
        break;
    }
    return FormulaValue::text(complex_text(result, suffix));
}

template <int kind> FormulaValue complex_many(FunctionCall &call)
{
    // The running total starts at 1 for a product and at 0 for a sum.
    Complex total = kind == 1 ? Complex(1, 0) : Complex(0, 0);
    QChar suffix = QLatin1Char('i');
    FormulaValue failure;
    for (size_t i = 0; i < call.count(); ++i) {
        const FormulaValue &arg = call.args[i];
        std::vector<FormulaValue> items;
        // References and arrays are flattened and their empty cells skipped. Any other argument
        // counts as one item.
        if (arg.is_reference() || arg.is_array()) {
            FormulaEvaluator::for_each(arg, call.source, [&](const FormulaValue &v) {
                if (!v.is_empty())
                    items.push_back(v);
                return true;
            });
        } else {
            items.push_back(arg);
        }
        for (FormulaValue &item : items) {
            // Each item is wrapped in a one-argument call so that complex_at can read it like a
            // direct argument. Whichever text item is read last decides the result's suffix.
            std::vector<FormulaValue> one{item};
            FunctionCall single(one, call.source);
            Complex z;
            if (!complex_at(single, 0, &z, &suffix, &failure))
                return failure;
            total = kind == 1 ? total * z : total + z;
        }
    }
    return FormulaValue::text(complex_text(total, suffix));
}

template <int kind> FormulaValue complex_binary(FunctionCall &call)
{
    Complex a;
    Complex b;
    QChar suffix = QLatin1Char('i');
    FormulaValue failure;
    if (!complex_at(call, 0, &a, &suffix, &failure))
        return failure;
    // IMPOWER raises the first number to a real power. A zero base gives #NUM! for every power.
    if (kind == 2) {
        double power;
        if (!call.number_at(1, &power, &failure))
            return failure;
        if (a == Complex(0, 0))
            return error(Error::Num);
        return FormulaValue::text(complex_text(std::pow(a, power), suffix));
    }
    // The second number's text suffix, when it has one, replaces the first's in the result.
    if (!complex_at(call, 1, &b, &suffix, &failure))
        return failure;
    if (kind == 0)
        return FormulaValue::text(complex_text(a - b, suffix));
    // IMDIV by zero gives #NUM!.
    if (b == Complex(0, 0))
        return error(Error::Num);
    return FormulaValue::text(complex_text(a / b, suffix));
}

// CONVERT: units by their factor to a base unit of their kind; temperatures apart.
struct Unit
{
    // The unit's spelling, matched case-sensitively.
    const char *name;
    // Units convert only within the same kind.
    int kind;
    // The multiplier to the kind's base unit. For temperatures it instead holds the scale code: 0
    // Celsius, 1 Fahrenheit, 2 kelvin.
    double factor;
    // Whether an SI prefix may stand before this unit.
    bool prefixes;
};

enum Kind {
    Mass,
    Length,
    Time,
    Pressure,
    Force,
    Energy,
    Power,
    Magnetism,
    Temperature,
    Volume,
    Area,
    Speed,
    Information
};

const Unit units[] = {
    {"g", Mass, 1, true},
    {"lbm", Mass, 453.59237, false},
    {"ozm", Mass, 28.349523125, false},
    {"stone", Mass, 6350.29318, false},
    {"ton", Mass, 907184.74, false},
    {"grain", Mass, 0.06479891, false},
    {"m", Length, 1, true},
    {"mi", Length, 1609.344, false},
    {"Nmi", Length, 1852, false},
    {"in", Length, 0.0254, false},
    {"ft", Length, 0.3048, false},
    {"yd", Length, 0.9144, false},
    {"ang", Length, 1e-10, true},
    {"ell", Length, 1.143, false},
    {"parsec", Length, 3.08567785708313e16, true},
    {"pc", Length, 3.08567785708313e16, true},
    {"yr", Time, 31557600, false},
    {"day", Time, 86400, false},
    {"d", Time, 86400, false},
    {"hr", Time, 3600, false},
    {"mn", Time, 60, false},
    {"min", Time, 60, false},
    {"sec", Time, 1, true},
    {"s", Time, 1, true},
    {"Pa", Pressure, 1, true},
    {"p", Pressure, 1, true},
    {"atm", Pressure, 101324.996583, true},
    {"at", Pressure, 101324.996583, true},
    {"mmHg", Pressure, 133.322, true},
    {"N", Force, 1, true},
    {"dyn", Force, 1e-5, true},
    {"dy", Force, 1e-5, true},
    {"lbf", Force, 4.4482216152605, false},
    {"J", Energy, 1, true},
    {"e", Energy, 1e-7, true},
    {"c", Energy, 4.184, true},
    {"cal", Energy, 4.18679484613929, true},
    {"Wh", Energy, 3600, true},
    {"wh", Energy, 3600, true},
    {"W", Power, 1, true},
    {"w", Power, 1, true},
    {"T", Magnetism, 1, true},
    {"ga", Magnetism, 1e-4, true},
    {"C", Temperature, 0, false},
    {"cel", Temperature, 0, false},
    {"F", Temperature, 1, false},
    {"fah", Temperature, 1, false},
    {"K", Temperature, 2, true},
    {"kel", Temperature, 2, true},
    {"l", Volume, 1, true},
    {"L", Volume, 1, true},
    {"lt", Volume, 1, true},
    {"m3", Volume, 1000, true},
    {"tsp", Volume, 0.00492892159375, false},
    {"tbs", Volume, 0.01478676478125, false},
    {"oz", Volume, 0.0295735295625, false},
    {"cup", Volume, 0.2365882365, false},
    {"pt", Volume, 0.473176473, false},
    {"us_pt", Volume, 0.473176473, false},
    {"uk_pt", Volume, 0.56826125, false},
    {"qt", Volume, 0.946352946, false},
    {"gal", Volume, 3.785411784, false},
    {"m2", Area, 1, true},
    {"ha", Area, 10000, false},
    {"ft2", Area, 0.09290304, false},
    {"in2", Area, 0.00064516, false},
    {"yd2", Area, 0.83612736, false},
    {"mi2", Area, 2589988.110336, false},
    {"m/s", Speed, 1, true},
    {"m/sec", Speed, 1, true},
    {"m/h", Speed, 1.0 / 3600, true},
    {"m/hr", Speed, 1.0 / 3600, true},
    {"mph", Speed, 0.44704, false},
    {"kn", Speed, 1852.0 / 3600, false},
    {"bit", Information, 1, true},
    {"byte", Information, 8, true},
};

bool find_unit(const QString &name, int *kind, double *factor, int *temperature)
{
    for (const Unit &unit : units) {
        // An exact match is tried before any prefix, so "d" is a day, "c" a calorie and "m" a
        // metre, not prefixes. The first entry with a given spelling is the one used.
        if (name == QLatin1String(unit.name)) {
            *kind = unit.kind;
            *factor = unit.factor;
            *temperature = unit.kind == Temperature ? static_cast<int>(unit.factor) : -1;
            return true;
        }
    }
    static const struct
    {
        const char *prefix;
        double factor;
    } prefixes[] = {{"Y", 1e24},  {"Z", 1e21},  {"E", 1e18},  {"P", 1e15},  {"T", 1e12},
                    {"G", 1e9},   {"M", 1e6},   {"k", 1e3},   {"h", 1e2},   {"da", 1e1},
                    {"d", 1e-1},  {"c", 1e-2},  {"m", 1e-3},  {"u", 1e-6},  {"n", 1e-9},
                    {"p", 1e-12}, {"f", 1e-15}, {"a", 1e-18}, {"z", 1e-21}, {"y", 1e-24}};
    // Prefixes are tried in table order, and "da" comes before "d", so "dam" reads as deca-metre.
    // A prefix with nothing after it is skipped.
    for (const auto &prefix : prefixes) {
        const QLatin1String written(prefix.prefix);
        if (!name.startsWith(written) || name.size() == written.size())
            continue;
        const QString rest = name.mid(written.size());
        for (const Unit &unit : units) {
            // A match needs a unit that takes prefixes: "kmi" finds no unit, but "km" gives 1 *
            // 1e3.
            if (!unit.prefixes || rest != QLatin1String(unit.name))
                continue;
            // Squares and cubes of lengths take the prefix squared or cubed.
            const int power
                = rest == QLatin1String("m2") ? 2 : (rest == QLatin1String("m3") ? 3 : 1);
            *kind = unit.kind;
            *factor = unit.factor * std::pow(prefix.factor, power);
            *temperature = unit.kind == Temperature ? 3 : -1;
            // A prefixed kelvin gets scale code 3, and its factor becomes the prefix itself, so
            // "mK" scales by 1e-3.
            if (*temperature == 3)
                *factor = prefix.factor;
            return true;
        }
    }
    return false;
}

double to_kelvin(double x, int scale, double factor)
{
    // Each case takes a scale code from find_unit: 0 Celsius, 1 Fahrenheit, 3 prefixed kelvin, and
    // anything else plain kelvin.
    switch (scale) {
    case 0:
        return x + 273.15;
    case 1:
        return (x - 32) * 5 / 9 + 273.15;
    case 3:
        return x * factor;
    default:
        return x;
    }
}

double from_kelvin(double k, int scale, double factor)
{
    switch (scale) {
    case 0:
        return k - 273.15;
    case 1:
        return (k - 273.15) * 9 / 5 + 32;
    case 3:
        return k / factor;
    default:
        return k;
    }
}

FormulaValue convert(FunctionCall &call)
{
    double x;
    QString from;
    QString to;
    FormulaValue failure;
    if (!call.number_at(0, &x, &failure) || !call.text_at(1, &from, &failure)
        || !call.text_at(2, &to, &failure))
        return failure;
    int kinds[2];
    double factors[2];
    int scales[2];
    // An unknown unit on either side, or two units of different kinds, gives #NUM!.
    if (!find_unit(from, &kinds[0], &factors[0], &scales[0])
        || !find_unit(to, &kinds[1], &factors[1], &scales[1]) || kinds[0] != kinds[1])
        return error(Error::Num);
    // Temperatures go through kelvin because their scales have offsets. CONVERT(100, "C", "F")
    // gives 373.15 K, and then (373.15 - 273.15) * 9/5 + 32 = 212.
    if (kinds[0] == Temperature)
        return number(from_kelvin(to_kelvin(x, scales[0], factors[0]), scales[1], factors[1]));
    // Other kinds scale through the base unit: CONVERT(1, "lbm", "g") = 1 * 453.59237 / 1.
    return number(x * factors[0] / factors[1]);
}

} // namespace

std::vector<FunctionEntry> EngineeringFunctions::entries()
{
    constexpr auto N = Entry::Newer;
    // Each entry gives the function's name, its least and greatest argument counts, a flag (N on
    // some) and the handler. The base converters that output a non-decimal base allow a second
    // argument for places.
    return {
        {"BIN2DEC", 1, 1, 0, convert_base<2, 10>},
        {"BIN2HEX", 1, 2, 0, convert_base<2, 16>},
        {"BIN2OCT", 1, 2, 0, convert_base<2, 8>},
        {"DEC2BIN", 1, 2, 0, convert_base<10, 2>},
        {"DEC2HEX", 1, 2, 0, convert_base<10, 16>},
        {"DEC2OCT", 1, 2, 0, convert_base<10, 8>},
        {"HEX2BIN", 1, 2, 0, convert_base<16, 2>},
        {"HEX2DEC", 1, 1, 0, convert_base<16, 10>},
        {"HEX2OCT", 1, 2, 0, convert_base<16, 8>},
        {"OCT2BIN", 1, 2, 0, convert_base<8, 2>},
        {"OCT2DEC", 1, 1, 0, convert_base<8, 10>},
        {"OCT2HEX", 1, 2, 0, convert_base<8, 16>},
        {"BITAND", 2, 2, N, bitwise<0>},
        {"BITOR", 2, 2, N, bitwise<1>},
        {"BITXOR", 2, 2, N, bitwise<2>},
        {"BITLSHIFT", 2, 2, N, bit_shift<true>},
        {"BITRSHIFT", 2, 2, N, bit_shift<false>},
        {"DELTA", 1, 2, 0, delta},
        {"GESTEP", 1, 2, 0, gestep},
        {"ERF", 1, 2, 0, erf_of},
        {"ERF.PRECISE", 1, 1, N, erf_of},
        {"ERFC", 1, 1, 0, erfc_of},
        {"ERFC.PRECISE", 1, 1, N, erfc_of},
        {"COMPLEX", 2, 3, 0, complex_of},
        {"IMREAL", 1, 1, 0, complex_part<0>},
        {"IMAGINARY", 1, 1, 0, complex_part<1>},
        {"IMABS", 1, 1, 0, complex_part<2>},
        {"IMARGUMENT", 1, 1, 0, complex_part<3>},
        {"IMCONJUGATE", 1, 1, 0, complex_unary<0>},
        {"IMSQRT", 1, 1, 0, complex_unary<1>},
        {"IMEXP", 1, 1, 0, complex_unary<2>},
        {"IMLN", 1, 1, 0, complex_unary<3>},
        {"IMSUM", 1, many, 0, complex_many<0>},
        {"IMPRODUCT", 1, many, 0, complex_many<1>},
        {"IMSUB", 2, 2, 0, complex_binary<0>},
        {"IMDIV", 2, 2, 0, complex_binary<1>},
        {"IMPOWER", 2, 2, 0, complex_binary<2>},
        {"CONVERT", 3, 3, 0, convert},
    };
}
