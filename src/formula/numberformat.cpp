/*
 * Parses a number format code once, at construction, and then renders numbers and text with the
 * result. The constructor splits the code at unquoted semicolons and lexes each of up to four
 * sections into tokens. Each section is then resolved as a date, text, general or number section,
 * which sets flags and per-zone placeholder counts; one bad section marks the whole format invalid
 * and drops every section. format picks a section by the value's sign or by bracketed conditions
 * and hands it to the number or date renderer, which walks the tokens in order and builds a Shown
 * with text, colour and fill position. format_text uses the fourth section or the first text
 * section, and the parsed state is reached only through a shared pointer and is not changed after
 * construction.
 */
#include "formula/numberformat.h"

#include "cells/builtinformatcodes.h"
#include "cells/legacypalette.h"
#include "formula/numbertext.h"
#include "formula/serialdate.h"

#include <QStringView>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Token kinds as the lexer makes them; resolving a section later turns some into Literal, and
// turns month runs into Minute and a point with zeros into SubSecond.
enum class T : std::uint8_t {
    Literal,
    Fill,
    Digit,
    Point,
    Comma,
    Percent,
    Exponent,
    Slash,
    FixedDenominator,
    At,
    General,
    Year,
    Month,
    Day,
    Hour,
    Minute,
    Second,
    SubSecond,
    AmPm,
    ElapsedHour,
    ElapsedMinute,
    ElapsedSecond,
};

// Where a digit placeholder stands in a number.
enum class Zone : std::uint8_t { None, Integer, Decimal, Exponent, Numerator, Denominator };

// One lexed mark of a section; which fields matter depends on its kind, and the renderers read
// them without rescanning the code.
struct Token
{
    explicit Token(T kind)
        : type(kind)
    {}
    T type;
    Zone zone = Zone::None;
    char ch = 0;          // placeholder 0 # ?, or the exponent's sign + -
    bool upper = true;    // the letter case of E
    int count = 0;        // letters of a date part, digits of a fraction of a second
    int index = 0;        // a placeholder's place in its zone, from the left
    bool between = false; // in a fraction: literal text past the integer part
    QString text;         // literal text, the fill character, AM text
    QString text2;        // PM text
};

// The comparison of a bracketed condition such as [<100]; None means the section has no condition,
// and matches then accepts any value.
enum class Op : std::uint8_t { None, Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual };

// Chosen by parse_section: Date when any date token appears, Text for @, General for the word
// General, and Number for everything else.
enum class SectionKind : std::uint8_t { Number, Date, Text, General };

// One semicolon-separated part of a code: its tokens plus the flags and counts that resolving
// found, which the renderers use instead of looking at the tokens again.
struct Section
{
    std::vector<Token> tokens;
    SectionKind kind = SectionKind::Number;
    // 0 means no colour; a named colour stores its place in color_names plus one (1 to 8), and
    // [ColorN] stores N itself.
    int color = 0;
    Op op = Op::None;
    // Read only when op is not None.
    double operand = 0;
    // Set by a [$...-hex] bracket whose hex number has its low ten bits equal to 9; month and day
    // names then come from the English tables.
    bool english = false;
    // Numbers.
    int zone_count[6] = {};
    bool digits = false;
    bool grouping = false;
    bool scientific = false;
    bool fraction = false;
    bool numerator_spaces = false; // the numerator has a ? placeholder
    // Stays true when no integer placeholder is 0 or ?; an empty integer part can then drop the
    // text between it and the numerator.
    bool integer_hashes_only = true;
    long long denominator = 0; // a fixed denominator
    // The number of commas right after the last placeholder; each divides the value by 1000 before
    // rounding.
    int scale_thousands = 0;
    // Each percent sign multiplies the value by 100 before rounding.
    int percents = 0;
    // Dates and times.
    int subsecond_digits = 0;
    bool ampm = false;
    // Set when a d or dd appears anywhere in the section; a four-letter month then takes the
    // genitive Russian name.
    bool genitive = false;
    bool calendar = false; // needs a day of the calendar or a time of day
    // The first bracketed elapsed unit in token order, or Literal when there is none; it decides
    // which unit shows the whole total.
    T elapsed = T::Literal;
    // date_part and time_part together make kind_of report DateTime.
    bool date_part = false;
    bool time_part = false;
};

// True when only negative values can match the condition: [<0] and [<=-1] qualify, while [<=0]
// does not because zero also matches. format adds no minus for such a section.
bool is_negative_condition(const Section &s)
{
    return (s.op == Op::Less && s.operand <= 0) || (s.op == Op::LessEqual && s.operand < 0)
           || (s.op == Op::Equal && s.operand < 0);
}

// A section with no condition matches every value.
bool matches(const Section &s, double v)
{
    switch (s.op) {
    case Op::None:
        return true;
    case Op::Less:
        return v < s.operand;
    case Op::LessEqual:
        return v <= s.operand;
    case Op::Greater:
        return v > s.operand;
    case Op::GreaterEqual:
        return v >= s.operand;
    case Op::Equal:
        return v == s.operand;
    case Op::NotEqual:
        return v != s.operand;
    }
    return true;
}

// Folds ASCII letters only; any code unit at or above 0x80 comes back unchanged, so case-blind
// matching covers Latin letters alone.
QChar lower(QChar c)
{
    return c.unicode() < 0x80 ? QChar(static_cast<char16_t>(std::tolower(c.unicode()))) : c;
}

// word is lower-case ASCII; the match fails if the text ends first, so a trailing "gen" does not
// match "general".
bool starts_with_ci(QStringView text, int at, const char *word)
{
    for (int i = 0; word[i]; ++i) {
        if (at + i >= text.size() || lower(text[at + i]) != QLatin1Char(word[i]))
            return false;
    }
    return true;
}

// The order fixes colour numbers: black is 1, red is 3, cyan is 8.
const char *const color_names[]
    = {"black", "white", "red", "green", "blue", "yellow", "magenta", "cyan"};

// Appends to the last token when it is already a literal, so neighbouring quoted text, escapes and
// plain characters become one Literal token.
void add_literal(Section &s, const QString &text)
{
    if (!s.tokens.empty() && s.tokens.back().type == T::Literal)
        s.tokens.back().text += text;
    else {
        Token t(T::Literal);
        t.text = text;
        s.tokens.push_back(t);
    }
}

// Reads a bracket's content without the brackets, trying currency, condition, colour name, ColorN
// and elapsed unit in that order; false for anything else, which makes the whole code invalid.
bool read_bracket(QStringView inner, Section &s)
{
    if (inner.isEmpty())
        return false;
    const QChar first = inner[0];
    // Example "[$x-409]": "x" becomes literal text, and 0x409 & 0x3ff is 9, so english is set. A
    // hex part that does not parse is ignored.
    if (first == QLatin1Char('$')) {
        const int dash = static_cast<int>(inner.indexOf(QLatin1Char('-')));
        // mid(1, -1) takes the rest when there is no dash; with the dash at 3, a length of 2 takes
        // characters 1 and 2.
        const QStringView currency = inner.mid(1, dash < 0 ? -1 : dash - 1);
        if (!currency.isEmpty())
            add_literal(s, currency.toString());
        if (dash >= 0) {
            bool ok = false;
            const uint lcid = inner.mid(dash + 1).toString().toUInt(&ok, 16);
            if (ok && (lcid & 0x3ff) == 0x09)
                s.english = true;
        }
        return true;
    }
    if (first == QLatin1Char('<') || first == QLatin1Char('>') || first == QLatin1Char('=')) {
        // The two-character operators are tested first, so "<=" is not read as "<" followed by
        // "=".
        int length = 1;
        if (first == QLatin1Char('<') && inner.size() > 1 && inner[1] == QLatin1Char('='))
            s.op = Op::LessEqual, length = 2;
        else if (first == QLatin1Char('<') && inner.size() > 1 && inner[1] == QLatin1Char('>'))
            s.op = Op::NotEqual, length = 2;
        else if (first == QLatin1Char('>') && inner.size() > 1 && inner[1] == QLatin1Char('='))
            s.op = Op::GreaterEqual, length = 2;
        else
            s.op = first == QLatin1Char('<')   ? Op::Less
                   : first == QLatin1Char('>') ? Op::Greater
                                               : Op::Equal;
        // The operand must read as a finite number; "[>]" with nothing after it fails the bracket.
        const auto number = NumberText::read(inner.mid(length));
        if (!number || !std::isfinite(*number))
            return false;
        s.operand = *number;
        return true;
    }
    // The whole content must equal a colour name in any letter case, so [Red] gives colour 3 and
    // [Reddish] is not a colour.
    for (int i = 0; i < 8; ++i) {
        if (inner.size() == static_cast<int>(std::strlen(color_names[i]))
            && starts_with_ci(inner, 0, color_names[i])) {
            s.color = i + 1;
            return true;
        }
    }
    // "color" plus one or two characters: [Color10] passes, while [Color] and [Color100] do not;
    // the first of them must be a digit, which turns away a sign that toInt would accept.
    if (starts_with_ci(inner, 0, "color") && inner.size() > 5 && inner.size() <= 7) {
        bool ok = false;
        const int n = inner.mid(5).toString().toInt(&ok);
        if (!ok || n < 1 || n > NumberFormat::palette_size || !inner[5].isDigit())
            return false;
        s.color = n;
        return true;
    }
    // Every character must be the same letter in any case: [hh] gives ElapsedHour with count 2,
    // and [hm] fails.
    const QChar unit = lower(first);
    if (unit == QLatin1Char('h') || unit == QLatin1Char('m') || unit == QLatin1Char('s')) {
        for (QChar c : inner) {
            if (lower(c) != unit)
                return false;
        }
        Token t(unit == QLatin1Char('h')   ? T::ElapsedHour
                : unit == QLatin1Char('m') ? T::ElapsedMinute
                                           : T::ElapsedSecond);
        t.count = static_cast<int>(inner.size());
        s.tokens.push_back(t);
        return true;
    }
    return false;
}

// The tokens of one section; false when the text cannot be read.
bool lex(QStringView text, Section &s)
{
    const int n = static_cast<int>(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        const QChar l = lower(c);
        // A missing closing quote fails the section; "" adds an empty literal.
        if (u == '"') {
            const int end = static_cast<int>(text.indexOf(QLatin1Char('"'), i + 1));
            if (end < 0)
                return false;
            add_literal(s, text.mid(i + 1, end - i - 1).toString());
            i = end;
        } else if (u == '\\' || u == '_' || u == '*') {
            if (i + 1 >= n)
                return false;
            ++i;
            if (u == '\\')
                add_literal(s, QString(text[i]));
            else if (u == '_')
                add_literal(s, QStringLiteral(" "));
            else {
                Token t(T::Fill);
                t.text = text[i];
                s.tokens.push_back(t);
            }
        } else if (u == '[') {
            // read_bracket may add tokens (a currency literal or an elapsed unit) or only set
            // section fields.
            const int end = static_cast<int>(text.indexOf(QLatin1Char(']'), i + 1));
            if (end < 0 || !read_bracket(text.mid(i + 1, end - i - 1), s))
                return false;
            i = end;
        } else if (u == '@') {
            s.tokens.push_back(Token(T::At));
        } else if (u == '0' || u == '#' || u == '?') {
            Token t(T::Digit);
            t.ch = static_cast<char>(u);
            s.tokens.push_back(t);
        } else if (u == '.') {
            s.tokens.push_back(Token(T::Point));
        } else if (u == ',') {
            s.tokens.push_back(Token(T::Comma));
        } else if (u == '%') {
            s.tokens.push_back(Token(T::Percent));
        } else if (l == QLatin1Char('e')) {
            if (i + 1 >= n || (text[i + 1] != QLatin1Char('+') && text[i + 1] != QLatin1Char('-')))
                return false;
            Token t(T::Exponent);
            t.ch = static_cast<char>(text[i + 1].unicode());
            t.upper = u == 'E';
            s.tokens.push_back(t);
            ++i;
        } else if (l == QLatin1Char('g')) {
            if (!starts_with_ci(text, i, "general"))
                return false;
            s.tokens.push_back(Token(T::General));
            i += 6;
        } else if (u == '/') {
            s.tokens.push_back(Token(T::Slash));
            int end = i + 1;
            if (end < n && text[end] >= QLatin1Char('1') && text[end] <= QLatin1Char('9')) {
                while (end < n && text[end].isDigit() && text[end].unicode() < 0x80)
                    ++end;
                Token t(T::FixedDenominator);
                t.text = text.mid(i + 1, end - i - 1).toString();
                s.tokens.push_back(t);
                i = end - 1;
            }
        } else if (l == QLatin1Char('a')
                   && (starts_with_ci(text, i, "am/pm") || starts_with_ci(text, i, "a/p"))) {
            const bool long_form = starts_with_ci(text, i, "am/pm");
            Token t(T::AmPm);
            // AM and PM always in capitals; A and P in the letter case of the code.
            t.text = long_form ? QStringLiteral("AM") : QString(text[i]);
            t.text2 = long_form ? QStringLiteral("PM") : QString(text[i + 2]);
            s.tokens.push_back(t);
            i += long_form ? 4 : 2;
        } else if (l == QLatin1Char('y') || l == QLatin1Char('m') || l == QLatin1Char('d')
                   || l == QLatin1Char('h') || l == QLatin1Char('s')) {
            int end = i;
            while (end < n && lower(text[end]) == l)
                ++end;
            Token t(l == QLatin1Char('y')   ? T::Year
                    : l == QLatin1Char('m') ? T::Month
                    : l == QLatin1Char('d') ? T::Day
                    : l == QLatin1Char('h') ? T::Hour
                                            : T::Second);
            t.count = end - i;
            s.tokens.push_back(t);
            i = end - 1;
        } else {
            add_literal(s, QString(c));
        }
    }
    return true;
}

// Minute is never produced by lex and SubSecond is made only after this test, so checking the
// kinds listed here is enough to classify a freshly lexed section.
bool is_date_token(T t)
{
    return t == T::Year || t == T::Month || t == T::Day || t == T::Hour || t == T::Minute
           || t == T::Second || t == T::AmPm || t == T::ElapsedHour || t == T::ElapsedMinute
           || t == T::ElapsedSecond;
}

// Turns the marks that mean nothing in a section of this kind into literal text.
void demote(Section &s, T type, const char *text)
{
    for (Token &t : s.tokens) {
        if (t.type == type) {
            // A fixed denominator keeps its own digits as text; the other kinds take the text
            // given.
            if (type != T::FixedDenominator)
                t.text = QString::fromLatin1(text);
            t.type = T::Literal;
        }
    }
}

// Needed after demote, because demoted tokens can now sit beside literals that add_literal could
// not merge during lexing.
void merge_literals(Section &s)
{
    std::vector<Token> merged;
    for (Token &t : s.tokens) {
        if (t.type == T::Literal && !merged.empty() && merged.back().type == T::Literal)
            merged.back().text += t.text;
        else
            merged.push_back(std::move(t));
    }
    s.tokens = std::move(merged);
}

// Runs its steps in order: sub-seconds, then rejection of number marks, then month or minute, then
// demotion, then flags, then merging. Fails when ".0" comes before any seconds or when
// placeholders remain.
bool resolve_date(Section &s)
{
    auto &tk = s.tokens;
    for (size_t i = 0; i < tk.size(); ++i) {
        Token &t = tk[i];
        // "ss.00" turns the point and its two zeros into one SubSecond with count 2; the zeros are
        // erased, and runs longer than three still count as 3. A point before # or ? stays, and
        // that placeholder then fails the section.
        if (t.type == T::Point && i + 1 < tk.size() && tk[i + 1].type == T::Digit
            && tk[i + 1].ch == '0') {
            bool after_seconds = false;
            for (size_t j = 0; j < i; ++j)
                after_seconds
                    = after_seconds || tk[j].type == T::Second || tk[j].type == T::ElapsedSecond;
            if (!after_seconds)
                return false;
            size_t end = i + 1;
            while (end < tk.size() && tk[end].type == T::Digit && tk[end].ch == '0')
                ++end;
            t.type = T::SubSecond;
            t.count = std::min<int>(static_cast<int>(end - i - 1), 3);
            tk.erase(tk.begin() + static_cast<long>(i) + 1, tk.begin() + static_cast<long>(end));
            s.subsecond_digits = std::max(s.subsecond_digits, t.count);
        }
    }
    // A leftover placeholder, @, exponent or General would mix a number into a date, so the
    // section fails.
    for (const Token &t : tk) {
        if (t.type == T::Digit || t.type == T::At || t.type == T::Exponent || t.type == T::General)
            return false;
    }
    // m is the minute next to an hour or a second, else the month.
    std::vector<size_t> dates;
    for (size_t i = 0; i < tk.size(); ++i) {
        if (is_date_token(tk[i].type))
            dates.push_back(i);
    }
    // The neighbours are the nearest date tokens on either side, skipping literals: in "h:mm" the
    // mm follows an hour and becomes Minute, in "mm:ss" it precedes a second, and in "yy-mm-dd" it
    // stays Month. "mmm" and longer are always month names.
    for (size_t k = 0; k < dates.size(); ++k) {
        Token &t = tk[dates[k]];
        if (t.type != T::Month || t.count > 2)
            continue;
        const T before = k > 0 ? tk[dates[k - 1]].type : T::Literal;
        const T after = k + 1 < dates.size() ? tk[dates[k + 1]].type : T::Literal;
        if (before == T::Hour || before == T::ElapsedHour || after == T::Second
            || after == T::ElapsedSecond)
            t.type = T::Minute;
    }
    // Points, commas, percent signs and slashes are plain text in a date, as in "dd.mm.yyyy".
    demote(s, T::Point, ".");
    demote(s, T::Comma, ",");
    demote(s, T::Percent, "%");
    demote(s, T::Slash, "/");
    // A fixed denominator keeps its digits, so "d/12" shows the day followed by "/12".
    demote(s, T::FixedDenominator, "");
    for (const Token &t : tk) {
        switch (t.type) {
        case T::Year:
        case T::Month:
            s.date_part = true;
            s.calendar = true;
            break;
        case T::Day:
            s.date_part = true;
            s.calendar = true;
            // Only d and dd set genitive; ddd and dddd are weekday names.
            s.genitive = s.genitive || t.count <= 2;
            break;
        case T::Hour:
        case T::AmPm:
            s.time_part = true;
            s.calendar = true;
            // One AM/PM token switches every hour in the section to 12-hour display.
            s.ampm = s.ampm || t.type == T::AmPm;
            break;
        case T::Minute:
        case T::Second:
            s.time_part = true;
            break;
        case T::ElapsedHour:
        case T::ElapsedMinute:
        case T::ElapsedSecond:
            s.time_part = true;
            if (s.elapsed == T::Literal)
                s.elapsed = t.type;
            break;
        default:
            break;
        }
    }
    // A section with no elapsed unit always gets the calendar range check, even "mm:ss"; an
    // elapsed section without a date or an hour skips it, so a negative duration can still render.
    if (s.elapsed == T::Literal)
        s.calendar = true;
    merge_literals(s);
    return true;
}

// Finds the single exponent and the first slash and counts percent signs, then takes one of three
// paths: no placeholders, a fraction, or a decimal or scientific number. It ends by numbering
// placeholders within their zones.
bool resolve_number(Section &s)
{
    auto &tk = s.tokens;
    const auto size = tk.size();
    size_t exponent = size;
    size_t slash = size;
    for (size_t i = 0; i < size; ++i) {
        if (tk[i].type == T::Exponent) {
            if (exponent != size)
                return false;
            exponent = i;
        }
        // s.digits is set by parse_section before this runs; without placeholders a slash is just
        // text.
        if (tk[i].type == T::Slash && s.digits && slash == size)
            slash = i;
    }
    for (const Token &t : tk) {
        if (t.type == T::Percent)
            ++s.percents;
    }
    // A section with no placeholders stays Number kind with only literal text; an exponent there
    // fails.
    if (!s.digits) {
        if (exponent != size)
            return false;
        demote(s, T::Point, ".");
        demote(s, T::Comma, ",");
        demote(s, T::Slash, "/");
        demote(s, T::FixedDenominator, "");
        merge_literals(s);
        return true;
    }
    // A fraction needs a placeholder right before the slash and no exponent. The run of
    // placeholders right before the slash is the numerator and earlier ones are the integer part:
    // in "# ?/?" a space ends the run, so # is integer, the first ? numerator and the last ?
    // denominator.
    if (slash != size) {
        if (exponent != size || slash == 0 || tk[slash - 1].type != T::Digit)
            return false;
        s.fraction = true;
        size_t start = slash;
        while (start > 0 && tk[start - 1].type == T::Digit)
            --start;
        for (size_t i = 0; i < size; ++i) {
            Token &t = tk[i];
            // A second slash fails the section.
            if (t.type == T::Slash && i != slash)
                return false;
            if (t.type != T::Digit)
                continue;
            if (i < start)
                t.zone = Zone::Integer;
            else if (i < slash)
                t.zone = Zone::Numerator;
            else if (i == slash + 1)
                t.zone = Zone::Denominator;
            else if (tk[i - 1].type == T::Digit && tk[i - 1].zone == Zone::Denominator)
                t.zone = Zone::Denominator;
            else
                return false;
            if (t.zone == Zone::Numerator && t.ch == '?')
                s.numerator_spaces = true;
        }
        // The denominator is either fixed or a placeholder right after the slash; "#/" alone
        // fails. left(9) keeps the number within long long.
        if (slash + 1 < size && tk[slash + 1].type == T::FixedDenominator) {
            s.denominator = tk[slash + 1].text.left(9).toLongLong();
            if (s.denominator <= 0)
                return false;
        } else if (slash + 1 >= size || tk[slash + 1].type != T::Digit) {
            return false;
        }
        // In a fraction, points and commas are plain text: there are no decimals and no grouping.
        demote(s, T::Point, ".");
        demote(s, T::Comma, ",");
    } else {
        // The first point before the exponent is the decimal point; later points and any after the
        // exponent become text. Placeholders take the Integer, Decimal or Exponent zone by
        // position.
        s.scientific = exponent != size;
        bool point = false;
        for (size_t i = 0; i < size; ++i) {
            Token &t = tk[i];
            if (t.type == T::Point) {
                if (point || i > exponent)
                    t.type = T::Literal, t.text = QStringLiteral(".");
                point = true;
            } else if (t.type == T::Digit) {
                t.zone = i > exponent ? Zone::Exponent : point ? Zone::Decimal : Zone::Integer;
            } else if (t.type == T::FixedDenominator) {
                t.type = T::Literal;
            }
        }
        // A comma between integer placeholders groups thousands; commas right after the last
        // placeholder divide by a thousand each.
        int last_digit = -1;
        // last_digit can be a decimal placeholder, so commas between the point and the decimals
        // never scale.
        for (size_t i = 0; i < std::min(size, exponent); ++i) {
            if (tk[i].type == T::Digit)
                last_digit = static_cast<int>(i);
        }
        // In "#,##0," the first comma sits between integer placeholders and groups, and the last
        // follows the last placeholder and scales once. In "0,.0" the comma neither groups nor
        // scales and stays ",", and a leading comma stays too.
        bool seen_digit = false;
        for (size_t i = 0; i < size; ++i) {
            if (tk[i].type == T::Digit && tk[i].zone != Zone::Exponent)
                seen_digit = true;
            if (tk[i].type != T::Comma)
                continue;
            size_t next = i;
            while (next < size && tk[next].type == T::Comma)
                ++next;
            const bool after_placeholder = i > 0 && tk[i - 1].type == T::Digit;
            const bool groups = seen_digit && i < exponent && next < size
                                && tk[next].type == T::Digit && tk[next].zone == Zone::Integer;
            const bool scales = !groups && seen_digit && static_cast<int>(i) > last_digit
                                && after_placeholder && i < exponent;
            // A run of commas is handled together, and i jumps to the end of the run.
            for (size_t j = i; j < next; ++j) {
                tk[j].type = T::Literal;
                tk[j].text = groups || scales ? QString() : QStringLiteral(",");
                if (scales)
                    ++s.scale_thousands;
            }
            s.grouping = s.grouping || groups;
            i = next - 1;
        }
    }
    // Percent signs were counted above and now show as "%" where they stand.
    for (size_t i = 0; i < size; ++i) {
        if (tk[i].type == T::Percent)
            tk[i].type = T::Literal, tk[i].text = QStringLiteral("%");
    }
    merge_literals(s);
    // Walks right to left: a literal is "between" when part of the fraction lies to its right and
    // no integer placeholder does. In "# ?/?" the space after # is between, while text before # or
    // after the denominator is not.
    if (s.fraction) {
        bool integer_after = false;
        bool fraction_after = false;
        for (size_t i = tk.size(); i-- > 0;) {
            Token &t = tk[i];
            if (t.type == T::Literal)
                t.between = !integer_after && fraction_after;
            integer_after = integer_after || (t.type == T::Digit && t.zone == Zone::Integer);
            fraction_after = fraction_after || t.zone == Zone::Numerator
                             || t.zone == Zone::Denominator || t.type == T::Slash
                             || t.type == T::FixedDenominator;
        }
    }
    // Numbers placeholders from the left within each zone: "#,##0" gives integer indices 0 to 3,
    // since the commas are literals by now, and zone_count[Integer] becomes 4.
    for (Token &t : tk) {
        if (t.type != T::Digit)
            continue;
        const int zone = static_cast<int>(t.zone);
        t.index = s.zone_count[zone]++;
        if (t.zone == Zone::Integer && t.ch != '#')
            s.integer_hashes_only = false;
    }
    // An exponent needs its digits.
    return !s.scientific || s.zone_count[static_cast<int>(Zone::Exponent)] > 0;
}

bool parse_section(QStringView text, Section &s)
{
    if (!lex(text, s))
        return false;
    bool date = false, at = false, general = false;
    for (const Token &t : s.tokens) {
        date = date || is_date_token(t.type);
        at = at || t.type == T::At;
        general = general || t.type == T::General;
        s.digits = s.digits || t.type == T::Digit;
    }
    if (int(date) + int(at) + int(general) > 1)
        return false;
    if (date) {
        s.kind = SectionKind::Date;
        return resolve_date(s);
    }
    // Text and General sections refuse placeholders, exponents and fixed denominators, and General
    // also refuses a slash; in a text section a slash becomes "/".
    if (at || general) {
        if (s.digits)
            return false;
        for (const Token &t : s.tokens) {
            if (t.type == T::Exponent || t.type == T::FixedDenominator
                || (t.type == T::Slash && !at))
                return false;
        }
        s.kind = at ? SectionKind::Text : SectionKind::General;
        demote(s, T::Point, ".");
        demote(s, T::Comma, ",");
        demote(s, T::Percent, "%");
        demote(s, T::Slash, "/");
        merge_literals(s);
        return true;
    }
    s.kind = SectionKind::Number;
    return resolve_number(s);
}

// A decimal number as digits: the integer part without leading zeros ("" for zero) and exactly
// the asked number of decimals.
struct Decimal
{
    std::string integer;
    std::string fraction;
};

// The first 15 significant digits of x > 0, rounded, and the power of ten of the first.
int fifteen_digits(double x, char *digits)
{
    char buffer[40];
    const char *end
        = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific, 14).ptr;
    digits[0] = buffer[0];
    std::memcpy(digits + 1, buffer + 2, 14);
    const char *exponent_text = buffer + 17; // past "d.dddddddddddddde"
    if (*exponent_text == '+')
        ++exponent_text;
    int exponent = 0;
    std::from_chars(exponent_text, end, exponent);
    return exponent;
}

// |x| times 10^shift, rounded half up to `decimals` places after rounding to the 15 significant
// digits that workbook programs keep.
Decimal round_decimal(double x, int decimals, int shift = 0)
{
    Decimal d;
    x = std::fabs(x);
    // Zero, infinities and NaN give an empty integer part and `decimals` zeros.
    if (x == 0 || !std::isfinite(x)) {
        d.fraction.assign(static_cast<size_t>(decimals), '0');
        return d;
    }
    std::string digits(15, '0');
    // point is how many of the digits stand before the decimal point: for 1234.5 with no decimals
    // it is 4, keep is 4, and digit '5' rounds up to "1235".
    int point = fifteen_digits(x, &digits[0]) + 1 + shift;
    int keep = point + decimals;
    // keep below zero means the first digit lies more than one place past the last kept one, so
    // the result is zero; with keep 0, 0.6 still rounds up to 1 through the carry below.
    if (keep < 0) {
        d.fraction.assign(static_cast<size_t>(decimals), '0');
        return d;
    }
    if (keep < static_cast<int>(digits.size())) {
        const bool up = digits[static_cast<size_t>(keep)] >= '5';
        digits.resize(static_cast<size_t>(keep));
        // Trailing nines become zeros; if all are nines a 1 is put in front: 99.96 to one decimal
        // gives "999" then "1000" with point 3, which is 100.0.
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits[static_cast<size_t>(i)] == '9')
                digits[static_cast<size_t>(i--)] = '0';
            if (i >= 0)
                ++digits[static_cast<size_t>(i)];
            else {
                digits.insert(digits.begin(), '1');
                ++point;
                ++keep;
            }
        }
    }
    // Pads when the kept places pass the 15 digits: 1e20 with no decimals gives 21 digits ending
    // in zeros.
    if (static_cast<int>(digits.size()) < keep)
        digits.append(static_cast<size_t>(keep) - digits.size(), '0');
    if (point > 0) {
        d.integer = digits.substr(0, static_cast<size_t>(point));
        d.fraction = digits.substr(static_cast<size_t>(point));
    } else {
        // A point at or below zero puts zeros after the decimal point: 0.05 to three decimals has
        // point -1 and digits "50", giving "050".
        d.fraction = std::string(static_cast<size_t>(-point), '0') + digits;
    }
    d.fraction.resize(static_cast<size_t>(decimals), '0');
    const size_t first = d.integer.find_first_not_of('0');
    // Leading zeros go, so a zero integer part is empty.
    d.integer.erase(0, first == std::string::npos ? d.integer.size() : first);
    return d;
}

// The integer digits of |x| rounded half up to a whole; "" when it rounds to zero.
std::string whole_digits(double x)
{
    return round_decimal(x, 0).integer;
}

// The thousands separator used when grouping.
const QChar no_break_space(0x00a0);

// Writes the digits that a placeholder of a right-aligned run shows (the integer part, the
// numerator, the exponent): the first placeholder takes every digit that the others leave.
void put_aligned(QString &out, const Token &t, int count, const std::string &digits, bool group)
{
    const int length = static_cast<int>(digits.size());
    // r is the placeholder's place from the right: 0 for the last one.
    const int r = count - 1 - t.index;
    auto put = [&](char digit, int position) {
        out += QLatin1Char(digit);
        // A separator follows each digit whose place from the right is a positive multiple of
        // three: 1234567 with "#,##0" gives "1 234 567" with no-break spaces.
        if (group && position > 0 && position % 3 == 0)
            out += no_break_space;
    };
    // When the number has more digits than placeholders, the first one writes the extra leading
    // digits along with its own.
    if (t.index == 0 && length > count) {
        for (int j = 0; j <= length - count; ++j)
            put(digits[static_cast<size_t>(j)], length - 1 - j);
        return;
    }
    // Otherwise the placeholder shows the digit at its place, when the number has one.
    if (r < length) {
        put(digits[static_cast<size_t>(length - 1 - r)], r);
        return;
    }
    // Beyond the number's digits a 0 shows a zero, a ? a space and a # nothing; grouping still
    // applies to padded zeros.
    if (t.ch == '0')
        put('0', r);
    else if (t.ch == '?')
        out += QLatin1Char(' ');
}

// Writes what a placeholder of a left-aligned run shows (decimals, the denominator).
void put_left(QString &out, const Token &t, int count, const std::string &digits, int significant)
{
    const int length = static_cast<int>(digits.size());
    // A digit shows when it exists and is either before the end of the significant digits or under
    // a 0: 1.5 with "0.0#" has fraction "50" and significant 1, giving "1.5".
    if (t.index < length && (t.index < significant || t.ch == '0')) {
        // The last placeholder writes every remaining digit, so "#/#" still shows a two-digit
        // denominator in full.
        if (t.index == count - 1)
            out += QString::fromLatin1(digits.data() + t.index, length - t.index);
        else
            out += QLatin1Char(digits[static_cast<size_t>(t.index)]);
    } else if (t.ch == '0') {
        out += QLatin1Char('0');
    } else if (t.ch == '?') {
        out += QLatin1Char(' ');
    }
}

// The fraction nearest to x whose denominator is at most `limit`, by continued fractions.
void nearest_fraction(double x, long long limit, double *numerator, long long *denominator)
{
    // p1/q1 is the latest convergent and p0/q0 the one before; the first step turns the seed 0/1,
    // 1/0 into the integer part of x.
    long double p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    long double rest = x;
    // Each step takes the integer part of the remainder and forms the next convergent; it stops
    // when that denominator would pass the limit, when the remainder is whole, or when it turns
    // infinite, with 64 steps at most.
    for (int step = 0; step < 64; ++step) {
        const long double a = std::floor(rest);
        const long double q2 = q0 + a * q1;
        if (q2 > limit)
            break;
        const long double p2 = p0 + a * p1;
        p0 = p1, q0 = q1, p1 = p2, q1 = q2;
        if (rest == a)
            break;
        rest = 1 / (rest - a);
        if (!std::isfinite(static_cast<double>(rest)))
            break;
    }
    if (q1 == 0) {
        *numerator = std::round(x);
        *denominator = 1;
        return;
    }
    // The largest k that keeps q0 + k*q1 within the limit gives a candidate between the last two
    // convergents, and the nearer of it and p1/q1 wins, with ties going to p1/q1. 0.3 with limit 9
    // gives 2/7 (about 0.2857), which is nearer than 1/3.
    const long double k = std::floor((limit - q0) / q1);
    const long double p_low = p0 + k * p1, q_low = q0 + k * q1;
    const long double x_long = x;
    if (q_low > 0 && std::fabs(p_low / q_low - x_long) < std::fabs(p1 / q1 - x_long)) {
        *numerator = static_cast<double>(p_low);
        *denominator = static_cast<long long>(q_low);
    } else {
        *numerator = static_cast<double>(p1);
        *denominator = static_cast<long long>(q1);
    }
}

// Indexed by month minus one.
const char *const months_ru_short[]
    = {"янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"};
const char *const months_ru[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                 "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
const char *const months_ru_genitive[]
    = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
       "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
// Indexed by weekday minus one, with weekday 1 picking Sunday.
const char *const days_ru_short[] = {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};
const char *const days_ru[]
    = {"воскресенье", "понедельник", "вторник", "среда", "четверг", "пятница", "суббота"};
const char *const months_en[]
    = {"January", "February", "March",     "April",   "May",      "June",
       "July",    "August",   "September", "October", "November", "December"};
const char *const days_en[]
    = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Pads with leading zeros to width and never cuts, so a year of four digits at width 2 keeps all
// four.
void put_padded(QString &out, long long value, int width)
{
    const QString digits = QString::number(value);
    for (int i = static_cast<int>(digits.size()); i < width; ++i)
        out += QLatin1Char('0');
    out += digits;
}

} // namespace

// The code, its validity, its sections and the kind taken from the first section, held by
// NumberFormat through a shared pointer.
struct NumberFormat::Parsed
{
    QString code;
    bool valid = true;
    std::vector<Section> sections;
    NumberFormat::Kind kind = NumberFormat::Kind::General;

    // The fallback rendering with no colour: used for invalid codes, non-finite values, values no
    // section takes, and overflow from percent signs.
    Shown general(double value) const
    {
        Shown shown;
        shown.text = NumberText::display(value);
        return shown;
    }
    Shown number(const Section &s, double value, bool minus) const;
    Shown date(const Section &s, double value, bool minus) const;
};

namespace {

// Splits at the semicolons that stand outside quotes, escapes and brackets.
std::vector<QStringView> split_sections(QStringView code)
{
    std::vector<QStringView> parts;
    int start = 0;
    bool quoted = false;
    bool bracket = false;
    for (int i = 0; i < code.size(); ++i) {
        const char16_t u = code[i].unicode();
        // Inside quotes everything up to the closing quote is skipped, and inside brackets
        // everything up to ']'; an escape character skips the next one, so "\;" does not split. An
        // empty code gives one empty part, and "0;" gives "0" and an empty part.
        if (quoted) {
            quoted = u != '"';
        } else if (bracket) {
            bracket = u != ']';
        } else if (u == '"') {
            quoted = true;
        } else if (u == '[') {
            bracket = true;
        } else if (u == '\\' || u == '_' || u == '*') {
            ++i;
        } else if (u == ';') {
            parts.push_back(code.mid(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(code.mid(start));
    return parts;
}

// Only the first section decides; a Number section with no tokens reports General.
NumberFormat::Kind kind_of(const Section &s)
{
    using Kind = NumberFormat::Kind;
    switch (s.kind) {
    case SectionKind::General:
        return Kind::General;
    case SectionKind::Text:
        return Kind::Text;
    case SectionKind::Date:
        return s.date_part && s.time_part ? Kind::DateTime : s.date_part ? Kind::Date : Kind::Time;
    case SectionKind::Number:
        if (s.fraction)
            return Kind::Fraction;
        if (s.scientific)
            return Kind::Scientific;
        if (s.percents > 0)
            return Kind::Percent;
        return s.tokens.empty() ? Kind::General : Kind::Number;
    }
    return Kind::General;
}

} // namespace

NumberFormat::Shown NumberFormat::Parsed::number(const Section &s, double value, bool minus) const
{
    Shown shown;
    shown.color = s.color;
    // The sign is handled through minus, which format works out; rendering uses |value|
    // throughout.
    double x = std::fabs(value);
    // Scaling comes before rounding: 0.125 with "0.0%" becomes 12.5 and shows "12.5%".
    for (int i = 0; i < s.percents; ++i)
        x *= 100;
    for (int i = 0; i < s.scale_thousands; ++i)
        x /= 1000;
    // So many percent signs that the number overflows: it shows in the General form.
    if (!std::isfinite(x))
        return general(value);
    const int integers = s.zone_count[static_cast<int>(Zone::Integer)];
    const int decimals = s.zone_count[static_cast<int>(Zone::Decimal)];
    const int numerators = s.zone_count[static_cast<int>(Zone::Numerator)];
    const int denominators = s.zone_count[static_cast<int>(Zone::Denominator)];
    const int exponents = s.zone_count[static_cast<int>(Zone::Exponent)];

    Decimal mantissa;
    long long exponent = 0;
    std::string numerator;
    std::string denominator;
    bool fraction_zero = false;
    // nonzero decides whether a minus is shown. With no placeholders any nonzero value counts;
    // otherwise only what survives rounding, so -0.004 with "0.00" shows "0.00" with no minus.
    bool nonzero = s.digits ? false : value != 0;
    if (s.scientific) {
        // The exponent is a multiple of the integer placeholder count: "##0.0E+0" has 3, so 12345
        // has exponent 3 and mantissa 12.3.
        const int step = std::max(1, integers);
        if (x != 0 && std::isfinite(x)) {
            char digits[15];
            const long long e = fifteen_digits(x, digits);
            // Floor division for negative exponents: e = -1 with step 3 gives -3, so 0.5 shows as
            // 500 times ten to the -3.
            exponent = (e >= 0 ? e / step : -((-e + step - 1) / step)) * step;
            mantissa = round_decimal(x, decimals, static_cast<int>(-exponent));
            // Rounding can add a digit: 9.99 with "0.0E+0" rounds to "10.0", so the exponent grows
            // by one step and rounding runs again, giving 1.0E+1.
            if (static_cast<int>(mantissa.integer.size()) > step) {
                exponent += step;
                mantissa = round_decimal(x, decimals, static_cast<int>(-exponent));
            }
        } else {
            mantissa = round_decimal(0, decimals);
        }
    } else if (s.fraction) {
        // With integer placeholders the whole part is split off; without them the whole value goes
        // into the fraction, so 1.5 with "?/?" shows 3/2.
        double whole = 0;
        double rest = x;
        if (integers > 0) {
            whole = std::floor(x);
            rest = x - whole;
        }
        double num = 0;
        long long den = 1;
        if (s.denominator > 0) {
            den = s.denominator;
            num = std::round(rest * static_cast<double>(den));
        } else {
            long long limit = 1;
            for (int i = 0; i < std::min(denominators, 9); ++i)
                limit *= 10;
            nearest_fraction(rest, std::max(1LL, limit - 1), &num, &den);
        }
        // A remainder that rounds to a whole carries into the whole part: 0.98 with "# ?/8" rounds
        // to 8/8 and becomes 1 with a zero numerator.
        if (integers > 0 && num >= static_cast<double>(den)) {
            whole += 1;
            num = 0;
        }
        // With an integer part, a zero numerator hides the fraction, and ? placeholders leave
        // spaces: 2 with "# ?/?" shows "2" followed by four spaces.
        fraction_zero = integers > 0 && num == 0;
        mantissa.integer = whole_digits(whole);
        // Without integer placeholders a zero still shows its numerator: 0 with "?/?" gives "0/1".
        numerator = num == 0 && integers == 0 ? std::string("0") : whole_digits(num);
        denominator = std::to_string(den);
        // When both parts are zero the integer part shows "0", so 0 with "# ?/?" is not blank.
        if (fraction_zero && mantissa.integer.empty())
            mantissa.integer = "0";
        nonzero = whole != 0 || num != 0;
    } else {
        mantissa = round_decimal(x, decimals);
    }
    if (!s.fraction) {
        nonzero = nonzero || !mantissa.integer.empty()
                  || mantissa.fraction.find_first_not_of('0') != std::string::npos;
    }
    // Decimal # placeholders past the last nonzero decimal show nothing; put_left compares indices
    // with this count.
    const int significant
        = static_cast<int>(mantissa.fraction.find_last_not_of('0') + 1); // npos + 1 == 0
    // A zero exponent has no digits, so its placeholders show only padding: 1.5 with "0.0E+00"
    // gives "1.5E+00".
    const std::string exponent_digits
        = exponent == 0 ? std::string() : std::to_string(std::llabs(exponent));

    QString &out = shown.text;
    out.reserve(static_cast<int>(s.tokens.size()) + 16);
    // In a fraction, what stands between the integer part and the numerator.
    const bool integer_empty = mantissa.integer.empty() && s.integer_hashes_only;
    for (size_t i = 0; i < s.tokens.size(); ++i) {
        const Token &t = s.tokens[i];
        // The between mark matters only when the section has integer placeholders.
        const bool in_fraction = t.between && integers > 0;
        switch (t.type) {
        case T::Literal:
            if (in_fraction) {
                // The text between the integer part and the numerator goes when the fraction is
                // hidden, or when the integer part is empty and no ? asks for alignment: 0.5 with
                // "# #/#" gives "1/2".
                if (fraction_zero || (integer_empty && !s.numerator_spaces)) {
                    // A hidden fraction with ? placeholders keeps the text's width as spaces.
                    if (s.numerator_spaces && fraction_zero)
                        out += QString(static_cast<int>(t.text.size()), QLatin1Char(' '));
                    break;
                }
            }
            out += t.text;
            break;
        case T::Fill:
            // Only the first fill counts; its position is where in the text the fill is later
            // repeated.
            if (shown.fill_position < 0) {
                shown.fill = t.text[0];
                shown.fill_position = static_cast<int>(out.size());
            }
            break;
        case T::Point:
            // With no integer placeholders the integer digits go right before the point: 12.5 with
            // ".00" gives "12.50".
            if (integers == 0)
                out += QString::fromLatin1(mantissa.integer.data(),
                                           static_cast<int>(mantissa.integer.size()));
            out += QLatin1Char('.');
            break;
        case T::Digit:
            switch (t.zone) {
            case Zone::Integer:
                put_aligned(out, t, integers, mantissa.integer, s.grouping);
                break;
            case Zone::Decimal:
                put_left(out, t, decimals, mantissa.fraction, significant);
                break;
            case Zone::Exponent:
                put_aligned(out, t, exponents, exponent_digits, false);
                break;
            case Zone::Numerator:
                if (fraction_zero)
                    out += t.ch == '?' ? QStringLiteral(" ") : QString();
                else
                    put_aligned(out, t, numerators, numerator, false);
                break;
            case Zone::Denominator:
                if (fraction_zero)
                    out += t.ch == '?' ? QStringLiteral(" ") : QString();
                else
                    put_left(out, t, denominators, denominator,
                             static_cast<int>(denominator.size()));
                break;
            case Zone::None:
                break;
            }
            break;
        case T::Exponent:
            out += QLatin1Char(t.upper ? 'E' : 'e');
            // A negative exponent always shows its minus; E+ adds a plus for the others, and E-
            // shows no sign for them.
            if (exponent < 0)
                out += QLatin1Char('-');
            else if (t.ch == '+')
                out += QLatin1Char('+');
            break;
        case T::Slash:
            // The slash shows unless the fraction is hidden; when hidden with ? placeholders it
            // becomes a space.
            if (!fraction_zero)
                out += QLatin1Char('/');
            else if (s.numerator_spaces)
                out += QLatin1Char(' ');
            break;
        case T::FixedDenominator:
            if (!fraction_zero)
                out += t.text;
            break;
        default:
            break;
        }
    }
    // The minus is put in front only when something nonzero shows, and the fill position moves
    // with it to stay on the same character.
    if (minus && nonzero) {
        out.prepend(QLatin1Char('-'));
        if (shown.fill_position >= 0)
            ++shown.fill_position;
    }
    return shown;
}

NumberFormat::Shown NumberFormat::Parsed::date(const Section &s, double value, bool minus) const
{
    Shown shown;
    shown.color = s.color;
    double x = value;
    // A section that needs the calendar accepts only values from 0 up to below 2958466; outside
    // that range it shows "###" with fits false.
    if (s.calendar && (x < 0 || x >= 2958466)) {
        shown.text = QStringLiteral("###");
        shown.fits = false;
        return shown;
    }
    // An elapsed-only section may be negative: it renders |x|, and format's minus supplies the
    // sign.
    x = std::fabs(x);
    // Time is counted in units of a tenth, hundredth or thousandth of a second when sub-seconds
    // are shown, else in seconds.
    long long scale = 1;
    for (int i = 0; i < s.subsecond_digits; ++i)
        scale *= 10;
    const double units_real = x * 86400.0 * static_cast<double>(scale);
    // The negated comparison also catches NaN; a count of 9e15 or more shows "###".
    if (!(units_real < 9e15)) {
        shown.text = QStringLiteral("###");
        shown.fits = false;
        return shown;
    }
    // Rounded to the nearest second, or to the fraction of a second shown, before the parts are
    // taken apart: 23:59:59.6 is the next day.
    const long long units = std::llround(units_real);
    // Days come from the rounded count, so a time that rounds up to a full day moves to the next
    // date with 00:00:00.
    const long long per_day = 86400LL * scale;
    const long long days = units / per_day;
    // seconds_total is the whole elapsed time that [h], [m] and [s] show; of_day is the seconds
    // within the day.
    const long long seconds_total = units / scale;
    const long long sub = units % scale;
    const long long of_day = seconds_total % 86400;
    const long long hour = of_day / 3600;
    const long long minute = of_day / 60 % 60;
    const long long second = of_day % 60;
    // Read only by year, month and day tokens, and each of those sets date_part, so the default
    // never shows.
    SerialDate::Date day{1900, 1, 0};
    int weekday = 1;
    if (s.date_part) {
        // Days are checked again after rounding, and SerialDate::date may refuse the serial;
        // either way the cell shows "###".
        if (days >= 2958466 || !SerialDate::date(static_cast<double>(days), &day)) {
            shown.text = QStringLiteral("###");
            shown.fits = false;
            return shown;
        }
        weekday = SerialDate::weekday(static_cast<double>(days));
    }
    QString &out = shown.text;
    out.reserve(static_cast<int>(s.tokens.size()) * 3 + 8);
    for (const Token &t : s.tokens) {
        switch (t.type) {
        case T::Literal:
            out += t.text;
            break;
        case T::Fill:
            if (shown.fill_position < 0) {
                shown.fill = t.text[0];
                shown.fill_position = static_cast<int>(out.size());
            }
            break;
        case T::Year:
            // y and yy show the last two digits of the year; yyy and longer show four.
            if (t.count <= 2)
                put_padded(out, day.year % 100, 2);
            else
                put_padded(out, day.year, 4);
            break;
        case T::Month:
            // m and mm show the month number, mmm a short name (the first three letters in
            // English), mmmm the full name (genitive in Russian when a day number is present), and
            // mmmmm the first letter.
            if (t.count <= 2)
                put_padded(out, day.month, t.count);
            else if (t.count == 3)
                out += s.english ? QString::fromUtf8(months_en[day.month - 1], 3)
                                 : QString::fromUtf8(months_ru_short[day.month - 1]);
            else if (t.count == 4)
                out += QString::fromUtf8(s.english    ? months_en[day.month - 1]
                                         : s.genitive ? months_ru_genitive[day.month - 1]
                                                      : months_ru[day.month - 1]);
            else
                out += QString::fromUtf8(s.english ? months_en[day.month - 1]
                                                   : months_ru[day.month - 1])
                           .left(1);
            break;
        case T::Day:
            // d and dd show the day number, ddd a short weekday and dddd or longer the full
            // weekday.
            if (t.count <= 2)
                put_padded(out, day.day, t.count);
            else if (t.count == 3)
                out += s.english ? QString::fromUtf8(days_en[weekday - 1], 3)
                                 : QString::fromUtf8(days_ru_short[weekday - 1]);
            else
                out += QString::fromUtf8(s.english ? days_en[weekday - 1] : days_ru[weekday - 1]);
            break;
        case T::Hour: {
            long long h = hour;
            // In 12-hour display 0 and 12 show as 12, and 13 shows as 1.
            if (s.ampm)
                h = h % 12 == 0 ? 12 : h % 12;
            // Hours, minutes and seconds pad to at most two digits, even for a longer run.
            put_padded(out, h, std::min(t.count, 2));
            break;
        }
        case T::Minute:
            put_padded(out, minute, std::min(t.count, 2));
            break;
        case T::Second:
            put_padded(out, second, std::min(t.count, 2));
            break;
        // The units are padded to the section's full sub-second width and then cut to this token:
        // with ".0" and ".000" in one section, 250 thousandths show ".2" and ".250".
        case T::SubSecond: {
            out += QLatin1Char('.');
            QString digits;
            put_padded(digits, sub, s.subsecond_digits);
            out += digits.left(t.count);
            break;
        }
        case T::AmPm:
            // Hours below 12 take the AM text, the rest the PM text.
            out += hour < 12 ? t.text : t.text2;
            break;
        case T::ElapsedHour:
            // Elapsed hours can pass 24: 1.5 days with [h] shows 36.
            put_padded(out, seconds_total / 3600, t.count);
            break;
        case T::ElapsedMinute:
            // [m] shows the minutes within the hour when [h] is the first elapsed unit, and total
            // minutes otherwise; [s] shows total seconds only when it is the first elapsed unit.
            put_padded(out, s.elapsed == T::ElapsedHour ? minute : seconds_total / 60, t.count);
            break;
        case T::ElapsedSecond:
            put_padded(out, s.elapsed == T::ElapsedSecond ? seconds_total : second, t.count);
            break;
        default:
            break;
        }
    }
    // No minus when the rounded time is zero.
    if (minus && units != 0) {
        out.prepend(QLatin1Char('-'));
        if (shown.fill_position >= 0)
            ++shown.fill_position;
    }
    return shown;
}

NumberFormat::NumberFormat()
    : NumberFormat(QStringLiteral("General"))
{}

NumberFormat::NumberFormat(const QString &code)
{
    auto parsed = std::make_shared<Parsed>();
    parsed->code = code;
    // A code longer than max_code_length is invalid and is not parsed.
    if (code.size() > max_code_length) {
        parsed->valid = false;
    } else {
        const std::vector<QStringView> parts = split_sections(code);
        // At most four sections are read and any more are ignored; one failing section makes the
        // whole code invalid.
        for (size_t i = 0; i < parts.size() && i < 4; ++i) {
            Section s;
            if (!parse_section(parts[i], s)) {
                parsed->valid = false;
                break;
            }
            parsed->sections.push_back(std::move(s));
        }
    }
    // An invalid code keeps no sections, so format falls back to the general form. An empty code
    // parses as one empty section while its kind stays General.
    if (!parsed->valid)
        parsed->sections.clear();
    else if (!code.isEmpty())
        parsed->kind = kind_of(parsed->sections.front());
    _parsed = std::move(parsed);
}

// An unknown id gives the General format.
NumberFormat NumberFormat::builtin(int id)
{
    const char *code = BuiltinFormatCodes::code(id);
    return NumberFormat(QString::fromLatin1(code ? code : "General"));
}

// An unknown id gives an empty string.
QString NumberFormat::builtin_code(int id)
{
    const char *code = BuiltinFormatCodes::code(id);
    return code ? QString::fromLatin1(code) : QString();
}

const QString &NumberFormat::code() const
{
    return _parsed->code;
}

bool NumberFormat::is_valid() const
{
    return _parsed->valid;
}

NumberFormat::Kind NumberFormat::kind() const
{
    return _parsed->kind;
}

bool NumberFormat::is_date_or_time() const
{
    const Kind k = kind();
    return k == Kind::Date || k == Kind::Time || k == Kind::DateTime;
}

NumberFormat::Shown NumberFormat::format(double value) const
{
    const Parsed &p = *_parsed;
    if (!p.valid || !std::isfinite(value))
        return p.general(value);
    // Turns -0.0 into 0, so the section choice and minus treat it as not negative.
    if (value == 0)
        value = 0; // no negative zero
    const auto &sections = p.sections;
    // Only the first three sections are for numbers; the fourth is for text.
    const size_t numeric = std::min<size_t>(sections.size(), 3);
    bool conditions = false;
    for (size_t i = 0; i < numeric; ++i)
        conditions = conditions || sections[i].op != Op::None;
    size_t chosen = numeric;
    if (!conditions) {
        // Without conditions one section takes every value; with two, the first takes zero and
        // positives and the second negatives; with three, positives, negatives and zero in that
        // order.
        if (numeric == 1 || (numeric == 2 && value >= 0) || value > 0)
            chosen = 0;
        else if (value < 0)
            chosen = 1;
        else
            chosen = 2;
    } else {
        // With conditions the first matching section wins; an unconditional section after the
        // first takes any value that reaches it, and an unconditional first section takes a value
        // only as it would without conditions. "[>100]0.0;0" sends 50 to the second section.
        for (size_t i = 0; i < numeric && chosen == numeric; ++i) {
            const Section &s = sections[i];
            if (s.op != Op::None) {
                if (matches(s, value))
                    chosen = i;
            } else if (i > 0) {
                chosen = i;
            } else if (numeric == 1 || value > 0 || (numeric == 2 && value >= 0)) {
                chosen = i;
            }
        }
    }
    // When nothing is chosen the value shows in the general form: "[>100]0" with 5.
    if (chosen == numeric)
        return p.general(value);
    const Section &s = sections[chosen];
    // Only the first section adds a minus, and not when its condition holds only for negatives;
    // "0;(0)" shows -5 as "(5)", while "0.0" shows "-5.0".
    const bool minus = chosen == 0 && value < 0 && !is_negative_condition(s);
    switch (s.kind) {
    // A number that reaches a text section shows in the general form, without colour or the
    // section's text.
    case SectionKind::Text: {
        Shown shown;
        shown.text = NumberText::display(value);
        return shown;
    }
    // Literal text around the general form of |value|, as in General" kg", with the minus added by
    // the sign rule.
    case SectionKind::General: {
        Shown shown;
        shown.color = s.color;
        for (const Token &t : s.tokens) {
            if (t.type == T::Literal)
                shown.text += t.text;
            else if (t.type == T::General)
                shown.text += NumberText::display(std::fabs(value));
            else if (t.type == T::Fill && shown.fill_position < 0) {
                shown.fill = t.text[0];
                shown.fill_position = static_cast<int>(shown.text.size());
            }
        }
        if (minus) {
            shown.text.prepend(QLatin1Char('-'));
            if (shown.fill_position >= 0)
                ++shown.fill_position;
        }
        return shown;
    }
    case SectionKind::Date:
        return p.date(s, value, minus);
    case SectionKind::Number:
        break;
    }
    return p.number(s, value, minus);
}

// Four sections use the fourth for text; fewer use the first text section; with neither, or an
// invalid code, the text shows unchanged and without colour.
NumberFormat::Shown NumberFormat::format_text(const QString &text) const
{
    const Parsed &p = *_parsed;
    Shown shown;
    const Section *section = nullptr;
    if (p.valid) {
        if (p.sections.size() >= 4)
            section = &p.sections[3];
        else {
            for (const Section &s : p.sections) {
                if (s.kind == SectionKind::Text) {
                    section = &s;
                    break;
                }
            }
        }
    }
    if (!section) {
        shown.text = text;
        return shown;
    }
    shown.color = section->color;
    // Each @ inserts the whole text, so "\"Name: \"@" puts the label before it.
    for (const Token &t : section->tokens) {
        if (t.type == T::Literal)
            shown.text += t.text;
        else if (t.type == T::At)
            shown.text += text;
        else if (t.type == T::Fill && shown.fill_position < 0) {
            shown.fill = t.text[0];
            shown.fill_position = static_cast<int>(shown.text.size());
        }
    }
    return shown;
}

// Indexes 1 to palette_size map onto the palette starting at first_replaceable; any other index
// gives 0.
std::uint32_t NumberFormat::palette_rgb(int index)
{
    if (index < 1 || index > palette_size)
        return 0;
    return LegacyPalette::rgb(LegacyPalette::first_replaceable + index - 1);
}
