/*
 * Implements the spreadsheet's text functions and registers them through TextFunctions::entries(),
 * whose rows give each name its least and greatest argument count, a flag and the handler to call.
 * Each handler reads its arguments through FunctionCall's text_at, number_at or the local
 * count_at, which on failure fill `failure` and return false, so the handler returns that value at
 * once. Lengths and positions are counted in Unicode code points through code_points and
 * from_code_points, so a character outside the Basic Multilingual Plane counts once. The joins and
 * REPT refuse results longer than max_text with #VALUE.
 */
#include "formula/textfunctions.h"

#include "cells/sheetlimits.h"
#include "formula/cellsource.h"
#include "formula/criteria.h"
#include "formula/formulaevaluator.h"
#include "formula/numberformat.h"
#include "formula/numbertext.h"
#include "formula/typedvalue.h"

#include <QTextCodec>
#include <QVector>

#include <algorithm>
#include <cmath>

namespace {

using Error = FormulaValue::Error;
using Entry = FunctionEntry;
// Serves as the greatest argument count in entries() for the functions that take any number of
// arguments.
constexpr int many = FunctionCall::many;
// Join and REPT give #VALUE past this length, while MID and REPLACE use it as a count meaning "the
// rest of the text".
constexpr int max_text = SheetLimits::max_cell_text;

FormulaValue error(Error code)
{
    return FormulaValue::error(code);
}

FormulaValue number(double value)
{
    return FunctionCall::number(value);
}

// UCS-4 makes a character stored as a surrogate pair a single element, so LEN, LEFT, MID and the
// like count it once.
QVector<uint> code_points(const QString &text)
{
    return text.toUcs4();
}

// Both bounds are clamped, so a range past the end yields shorter or empty text instead of reading
// beyond the points: with 5 points, start 3 and count 10 give 2 points, and start 7 becomes 5 with
// count 0, an empty text.
QString from_code_points(const QVector<uint> &points, int start, int count)
{
    start = std::clamp(start, 0, static_cast<int>(points.size()));
    count = std::clamp(count, 0, static_cast<int>(points.size()) - start);
    return QString::fromUcs4(points.constData() + start, count);
}

// Drops leading and trailing spaces and turns each inner run into one space; only U+0020 counts,
// so tabs stay. `pending` is set only once `out` has text and is flushed only before a later
// character, so "  a   b  " becomes "a b".
QString trim_spaces(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool pending = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(' ')) {
            pending = !out.isEmpty();
            continue;
        }
        if (pending)
            out += QLatin1Char(' ');
        pending = false;
        out += c;
    }
    return out;
}
// Returns the 0-based index of the first match at or after `from`, or -1. An empty needle matches
// at `from`, since std::search then returns its first iterator. With wildcards, the trailing '*'
// lets the needle match the start of the remaining text whatever follows, and every start up to
// the end itself is tried in turn.
int find_text(const QVector<uint> &haystack, const QVector<uint> &needle, int from, bool wildcards)
{
    if (!wildcards) {
        const auto it
            = std::search(haystack.begin() + from, haystack.end(), needle.begin(), needle.end());
        return it == haystack.end() && !needle.isEmpty() ? -1
                                                         : static_cast<int>(it - haystack.begin());
    }
    const QString pattern = QString::fromUcs4(needle.constData(), needle.size()) + QLatin1Char('*');
    for (int start = from; start <= haystack.size(); ++start) {
        const QString rest
            = QString::fromUcs4(haystack.constData() + start, haystack.size() - start);
        if (Criteria::wildcard_match(pattern, rest))
            return start;
    }
    return -1;
}
// Text that reads as a number is formatted as that number, other text goes through format_text,
// and a boolean is formatted as the text TRUE or FALSE. Anything else is formatted as a number,
// with 0 for a value that is not one. An invalid format code or a shown result that does not fit
// gives #VALUE.
FormulaValue text_of_value(FunctionCall &call)
{
    const FormulaValue value = call.scalar(0);
    if (value.is_error())
        return value;
    const FormulaValue code = call.textual(1);
    if (code.is_error())
        return code;
    const NumberFormat format(code.as_text());
    if (!format.is_valid())
        return error(Error::Value);
    NumberFormat::Shown shown;
    if (value.is_text()) {
        const auto read = NumberText::read(value.as_text());
        shown = read ? format.format(*read) : format.format_text(value.as_text());
    } else if (value.is_boolean()) {
        shown = format.format_text(value.as_boolean() ? QStringLiteral("TRUE")
                                                      : QStringLiteral("FALSE"));
    } else {
        shown = format.format(value.is_number() ? value.as_number() : 0);
    }
    if (!shown.fits)
        return error(Error::Value);
    return FormulaValue::text(shown.text);
}

// A count argument (how many characters, from where) as a whole number.
bool count_at(FunctionCall &call, size_t i, double fallback, double *out, FormulaValue *failure)
{
    // Truncation goes toward zero: 2.9 becomes 2, and -0.5 becomes -0, which the callers' `< 0`
    // tests let through as zero.
    if (!call.number_at(i, out, failure, fallback))
        return false;
    *out = std::trunc(*out);
    return true;
}

FormulaValue len(FunctionCall &call)
{
    QString text;
    FormulaValue failure;
    if (!call.text_at(0, &text, &failure))
        return failure;
    // Counts code points, not UTF-16 units.
    return number(code_points(text).size());
}

// LEFT when `left` is true, RIGHT otherwise. The count is capped at the text length, and RIGHT
// starts at size minus take: "hello" with 3 starts at index 2 and gives "llo".
template <bool left> FormulaValue side(FunctionCall &call)
{
    QString text;
    double n;
    FormulaValue failure;
    if (!call.text_at(0, &text, &failure) || !count_at(call, 1, 1, &n, &failure))
        return failure;
    if (n < 0)
        return error(Error::Value);
    const QVector<uint> points = code_points(text);
    const int take = static_cast<int>(std::min<double>(n, points.size()));
    return FormulaValue::text(from_code_points(points, left ? 0 : points.size() - take, take));
}

// `start` is 1-based. A start past the end gives empty text.
FormulaValue mid(FunctionCall &call)
{
    QString text;
    double start;
    double n;
    FormulaValue failure;
    if (!call.text_at(0, &text, &failure) || !count_at(call, 1, 1, &start, &failure)
        || !count_at(call, 2, 0, &n, &failure))
        return failure;
    if (start < 1 || n < 0)
        return error(Error::Value);
    const QVector<uint> points = code_points(text);
    if (start > points.size())
        return FormulaValue::text(QString());
    // The count is capped at max_text before the cast to int so a huge double cannot overflow;
    // from_code_points then trims it to what remains.
    return FormulaValue::text(from_code_points(points, static_cast<int>(start) - 1,
                                               static_cast<int>(std::min<double>(n, max_text))));
}

// A start past the end is clamped to the length, so `with` is appended, and the count is cut to
// the points that remain. "abcdef" with start 3, count 2 and "X" keeps "ab", adds "X", then
// resumes at index 4 for "ef", giving "abXef".
FormulaValue replace(FunctionCall &call)
{
    QString text;
    QString with;
    double start;
    double n;
    FormulaValue failure;
    if (!call.text_at(0, &text, &failure) || !count_at(call, 1, 1, &start, &failure)
        || !count_at(call, 2, 0, &n, &failure) || !call.text_at(3, &with, &failure))
        return failure;
    if (start < 1 || n < 0)
        return error(Error::Value);
    const QVector<uint> points = code_points(text);
    const int from = static_cast<int>(std::min<double>(start - 1, points.size()));
    const int count = static_cast<int>(std::min<double>(n, points.size() - from));
    return FunctionCall::text(from_code_points(points, 0, from) + with
                              + from_code_points(points, from + count, max_text));
}

// `kind` 0 is UPPER, 1 LOWER, 2 PROPER.
template <int kind> FormulaValue letter_case(FunctionCall &call)
{
    QString text;
    FormulaValue failure;
    if (!call.text_at(0, &text, &failure))
        return failure;
    if (kind == 0)
        return FormulaValue::text(text.toUpper());
    if (kind == 1)
        return FormulaValue::text(text.toLower());
    // Each run of letters starts with a capital, the rest small.
    bool in_word = false;
    for (QChar &c : text) {
        // `in_word` follows whether the character just written is a letter, so any non-letter
        // starts a new word: "o'neil" becomes "O'Neil" and "2nd" becomes "2Nd".
        c = in_word ? c.toLower() : c.toUpper();
        in_word = c.isLetter();
    }
    return FormulaValue::text(text);
}

FormulaValue trim(FunctionCall &call)
{
    QString text;
    FormulaValue failure;
    if (!call.text_at(0, &text, &failure))
        return failure;
    return FormulaValue::text(trim_spaces(text));
}

FormulaValue clean(FunctionCall &call)
{
    QString text;
    FormulaValue failure;
    if (!call.text_at(0, &text, &failure))
        return failure;
    QString out;
    for (const QChar c : text) {
        // Drops UTF-16 units below 32, the control characters; 127 and above stay.
        if (c.unicode() >= 32)
            out += c;
    }
    return FormulaValue::text(out);
}

// CONCATENATE takes one value from each argument; CONCAT and TEXTJOIN every value of ranges.
FormulaValue
join(FunctionCall &call, size_t from, bool whole_ranges, const QString *delimiter, bool skip_empty)
{
    QString out;
    bool first = true;
    FormulaValue failure;
    // Returns false on an error or once `out` passes max_text. The loop below checks `failure` and
    // the length after every argument, so either outcome ends the join even when add was called
    // directly.
    auto add = [&](const FormulaValue &value) {
        const FormulaValue text = FormulaEvaluator::textual(value, call.source);
        if (text.is_error()) {
            failure = text;
            return false;
        }
        if (skip_empty && text.as_text().isEmpty())
            return true;
        // `first` clears only when a value is actually added, so values skipped as empty bring no
        // delimiter: TEXTJOIN("-", TRUE, "a", "", "b") gives "a-b", and with FALSE it gives
        // "a--b".
        if (delimiter && !first)
            out += *delimiter;
        first = false;
        out += text.as_text();
        return out.size() <= max_text;
    };
    for (size_t i = from; i < call.count(); ++i) {
        const FormulaValue &arg = call.args[i];
        if (whole_ranges && (arg.is_reference() || arg.is_array()))
            FormulaEvaluator::for_each(arg, call.source, add);
        else
            add(arg);
        if (failure.is_error())
            return failure;
        if (out.size() > max_text)
            return error(Error::Value);
    }
    return FormulaValue::text(out);
}

FormulaValue concatenate(FunctionCall &call)
{
    return join(call, 0, false, nullptr, false);
}

FormulaValue concat(FunctionCall &call)
{
    return join(call, 0, true, nullptr, false);
}

FormulaValue textjoin(FunctionCall &call)
{
    QString delimiter;
    bool skip;
    FormulaValue failure;
    // The delimiter is argument 0, the skip flag argument 1 with false when omitted, and the
    // values start at argument 2.
    if (!call.text_at(0, &delimiter, &failure) || !call.boolean_at(1, &skip, &failure, false))
        return failure;
    return join(call, 2, true, &delimiter, skip);
}

FormulaValue rept(FunctionCall &call)
{
    QString text;
    double n;
    FormulaValue failure;
    if (!call.text_at(0, &text, &failure) || !count_at(call, 1, 0, &n, &failure))
        return failure;
    // The length is checked before repeating, in doubles, so a huge count fails without building
    // the text or overflowing an int. The size is in UTF-16 units, and an empty text repeats to
    // empty for any count.
    if (n < 0 || n * text.size() > max_text)
        return error(Error::Value);
    return FormulaValue::text(text.repeated(static_cast<int>(n)));
}

FormulaValue substitute(FunctionCall &call)
{
    QString texts[3];
    FormulaValue failure;
    for (size_t i = 0; i < 3; ++i) {
        if (!call.text_at(i, &texts[i], &failure))
            return failure;
    }
    // An empty old text would match everywhere, so the text comes back unchanged.
    if (texts[1].isEmpty())
        return FormulaValue::text(texts[0]);
    // Without an instance number every occurrence is replaced.
    if (!call.has(3))
        return FunctionCall::text(QString(texts[0]).replace(texts[1], texts[2]));
    double instance;
    if (!count_at(call, 3, 1, &instance, &failure))
        return failure;
    if (instance < 1)
        return error(Error::Value);
    int at = -1;
    for (double k = 0; k < instance; ++k) {
        // The first search starts at 0 and each later one just past the previous match, so matches
        // never overlap: in "aaaa" with "aa", instance 2 is found at index 2. A missing instance
        // leaves the text unchanged.
        at = texts[0].indexOf(texts[1], at + (k == 0 ? 1 : static_cast<int>(texts[1].size())));
        if (at < 0)
            return FormulaValue::text(texts[0]);
    }
    return FunctionCall::text(QString(texts[0]).replace(at, texts[1].size(), texts[2]));
}

template <bool search> FormulaValue find(FunctionCall &call)
{
    QString texts[2];
    double start;
    FormulaValue failure;
    if (!call.text_at(0, &texts[0], &failure) || !call.text_at(1, &texts[1], &failure)
        || !count_at(call, 2, 1, &start, &failure))
        return failure;
    // SEARCH folds case on both texts and honours wildcards found in the original needle, while
    // FIND compares exactly.
    const QVector<uint> needle = code_points(search ? texts[0].toCaseFolded() : texts[0]);
    const QVector<uint> haystack = code_points(search ? texts[1].toCaseFolded() : texts[1]);
    // A start may reach one past the end only for an empty needle, which then matches there:
    // FIND("", "abc", 4) gives 4.
    if (start < 1 || start > haystack.size() + (needle.isEmpty() ? 1 : 0))
        return error(Error::Value);
    const int at = find_text(haystack, needle, static_cast<int>(start) - 1,
                             search && Criteria::has_wildcards(texts[0]));
    if (at < 0)
        return error(Error::Value);
    return number(at + 1);
}

// A text read as a number: plain, with a percent sign, or a date or time as a Russian user
// types it (16.12.2025, 14:30) or in the ISO form.
FormulaValue value(FunctionCall &call)
{
    // A number passes through unchanged.
    const FormulaValue given = call.scalar(0);
    if (given.is_number())
        return given;
    QString text;
    FormulaValue failure;
    if (!call.text_at(0, &text, &failure))
        return failure;
    QStringView trimmed = NumberText::trimmed(text);
    // A plain number is taken only when finite.
    if (const auto read = NumberText::read(trimmed); read && std::isfinite(*read))
        return number(*read);
    // Otherwise percent, date and time forms come back as the number's text and are read from it,
    // so "50%" gives 0.5.
    if (const std::optional<TypedValue::Reading> typed = TypedValue::read(trimmed.toString())) {
        bool ok = false;
        const double read = typed->text.toDouble(&ok);
        if (ok)
            return number(read);
    }
    return error(Error::Value);
}

FormulaValue exact(FunctionCall &call)
{
    QString texts[2];
    FormulaValue failure;
    if (!call.text_at(0, &texts[0], &failure) || !call.text_at(1, &texts[1], &failure))
        return failure;
    // Compares UTF-16 units exactly, so case matters and no normalization is applied.
    return FormulaValue::boolean(texts[0] == texts[1]);
}

// CHAR and CODE work on the Windows-1251 code page that Russian files of the format assume.
FormulaValue char_of(FunctionCall &call)
{
    double x;
    FormulaValue failure;
    if (!call.number_at(0, &x, &failure))
        return failure;
    // Codes 1 to 127 map to the same Unicode character, and 128 to 255 go through the code page,
    // which is looked up once. Without the codec, the code is used directly as a Unicode value.
    const int code = FunctionCall::whole(x);
    if (code < 1 || code > 255)
        return error(Error::Value);
    const char byte = static_cast<char>(code);
    static QTextCodec *const codec = QTextCodec::codecForName("Windows-1251");
    if (code < 128 || !codec)
        return FormulaValue::text(QString(QChar(code)));
    return FormulaValue::text(codec->toUnicode(&byte, 1));
}

FormulaValue code_of(FunctionCall &call)
{
    QString text;
    FormulaValue failure;
    if (!call.text_at(0, &text, &failure))
        return failure;
    if (text.isEmpty())
        return error(Error::Value);
    // Gives the first code point, so a surrogate pair yields its full value. CODE and UNICODE both
    // use this handler, so CODE also returns the Unicode value.
    return number(code_points(text).front());
}

FormulaValue unichar(FunctionCall &call)
{
    double x;
    FormulaValue failure;
    if (!call.number_at(0, &x, &failure))
        return failure;
    const int code = FunctionCall::whole(x);
    // Surrogate halves and values past 0x10FFFF are not characters and give #VALUE.
    if (code < 1 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return error(Error::Value);
    const uint point = static_cast<uint>(code);
    return FormulaValue::text(QString::fromUcs4(&point, 1));
}

// A number shown with `decimals` places, with or without groups of thousands, by the number
// formats every cell uses.
QString shown_fixed(double value, int decimals, bool groups, const QString &suffix)
{
    // With 2 decimals and groups the code becomes "#,##0.00;-#,##0.00", the second section showing
    // negatives with a leading minus. Whether the shown text fits is not checked.
    QString code = groups ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (decimals > 0)
        code += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    code += suffix;
    const NumberFormat format(code + QLatin1Char(';') + QLatin1Char('-') + code);
    return format.format(value).text;
}

FormulaValue fixed(FunctionCall &call)
{
    double x[2];
    bool no_groups;
    FormulaValue failure;
    if (!call.number_at(0, &x[0], &failure) || !call.number_at(1, &x[1], &failure, 2)
        || !call.boolean_at(2, &no_groups, &failure, false))
        return failure;
    // Clamped before the cast so a huge count cannot overflow the int; more than 30 places gives
    // #VALUE.
    const int decimals = static_cast<int>(std::clamp(std::trunc(x[1]), -127.0, 127.0));
    if (decimals > 30)
        return error(Error::Value);
    // Negative places round to tens before showing: 1234.5 with -2 gives round(12.345) × 100 =
    // 1200, shown with 0 places. Positive places are left to the format's own rounding.
    const double rounded
        = decimals < 0 ? std::round(x[0] / std::pow(10, -decimals)) * std::pow(10, -decimals)
                       : x[0];
    // The third argument true turns the thousands groups off.
    return FormulaValue::text(shown_fixed(rounded, std::max(decimals, 0), !no_groups, QString()));
}

// DOLLAR shows money in rubles, as the currency format of this editor does.
FormulaValue dollar(FunctionCall &call)
{
    double x[2];
    FormulaValue failure;
    if (!call.number_at(0, &x[0], &failure) || !call.number_at(1, &x[1], &failure, 2))
        return failure;
    const int decimals = static_cast<int>(std::clamp(std::trunc(x[1]), -127.0, 127.0));
    if (decimals > 30)
        return error(Error::Value);
    const double rounded
        = decimals < 0 ? std::round(x[0] / std::pow(10, -decimals)) * std::pow(10, -decimals)
                       : x[0];
    // The suffix appends an escaped space and the quoted ruble sign to the format, so the groups
    // and places work as in FIXED.
    return FormulaValue::text(
        shown_fixed(rounded, std::max(decimals, 0), true, QStringLiteral("\\ \"₽\"")));
}

FormulaValue numbervalue(FunctionCall &call)
{
    QString text;
    // Only the first character of each separator is used. An empty decimal separator, or one that
    // starts like the group separator, gives #VALUE.
    QString decimal = QStringLiteral(".");
    QString group = QStringLiteral(",");
    FormulaValue failure;
    if (!call.text_at(0, &text, &failure))
        return failure;
    if (call.has(1) && !call.text_at(1, &decimal, &failure))
        return failure;
    if (call.has(2) && !call.text_at(2, &group, &failure))
        return failure;
    if (decimal.isEmpty() || (!group.isEmpty() && group.at(0) == decimal.at(0)))
        return error(Error::Value);
    QString plain;
    bool seen_decimal = false;
    double scale = 1;
    // Whitespace is skipped, group characters are dropped only before the decimal point, and each
    // '%' divides by 100. "1,234.5%" becomes "1234.5" with scale 0.01, giving 12.345. A group
    // character after the point is kept in `plain` for NumberText::read to judge.
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        if (c == decimal.at(0)) {
            if (seen_decimal)
                return error(Error::Value);
            seen_decimal = true;
            plain += QLatin1Char('.');
        } else if (!group.isEmpty() && c == group.at(0) && !seen_decimal) {
            continue;
        } else if (c == QLatin1Char('%')) {
            scale /= 100;
        } else {
            plain += c;
        }
    }
    // Text with nothing left after stripping reads as 0.
    if (plain.isEmpty())
        return number(0);
    const auto read = NumberText::read(plain);
    if (!read)
        return error(Error::Value);
    return number(*read * scale);
}

FormulaValue t_of(FunctionCall &call)
{
    const FormulaValue value = call.scalar(0);
    if (value.is_error())
        return value;
    // Errors pass through, text returns itself, and any other value gives empty text.
    return FormulaValue::text(value.is_text() ? value.as_text() : QString());
}

} // namespace

std::vector<FunctionEntry> TextFunctions::entries()
{
    constexpr auto N = Entry::Newer;
    // Each row gives the name, the least and greatest argument counts, the flags, and the handler.
    // CONCAT, TEXTJOIN, NUMBERVALUE, UNICHAR and UNICODE carry Entry::Newer.
    return {
        {"LEN", 1, 1, 0, len},
        {"LEFT", 1, 2, 0, side<true>},
        {"RIGHT", 1, 2, 0, side<false>},
        {"MID", 3, 3, 0, mid},
        {"REPLACE", 4, 4, 0, replace},
        {"UPPER", 1, 1, 0, letter_case<0>},
        {"LOWER", 1, 1, 0, letter_case<1>},
        {"PROPER", 1, 1, 0, letter_case<2>},
        {"TRIM", 1, 1, 0, trim},
        {"CLEAN", 1, 1, 0, clean},
        {"CONCATENATE", 1, many, 0, concatenate},
        {"CONCAT", 1, many, N, concat},
        {"TEXTJOIN", 3, many, N, textjoin},
        {"REPT", 2, 2, 0, rept},
        {"SUBSTITUTE", 3, 4, 0, substitute},
        {"FIND", 2, 3, 0, find<false>},
        {"SEARCH", 2, 3, 0, find<true>},
        {"VALUE", 1, 1, 0, value},
        {"NUMBERVALUE", 1, 3, N, numbervalue},
        {"EXACT", 2, 2, 0, exact},
        {"TEXT", 2, 2, 0, text_of_value},
        {"FIXED", 1, 3, 0, fixed},
        {"DOLLAR", 1, 2, 0, dollar},
        {"CHAR", 1, 1, 0, char_of},
        {"CODE", 1, 1, 0, code_of},
        {"UNICHAR", 1, 1, N, unichar},
        {"UNICODE", 1, 1, N, code_of},
        {"T", 1, 1, 0, t_of},
    };
}
