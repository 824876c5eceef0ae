/*
 * Finds the parts of a formula's text that later steps rewrite: SUM calls with their argument, the
 * comma-separated pieces of that argument, lone cell names, and cell references with an optional
 * sheet prefix. Each search walks the text once. find_references first fills two tables over the
 * text: where each letters-then-digits run ends, and which positions follow a number across
 * blanks. It then moves a cursor forward, trying a quoted prefix, an unquoted prefix and a bare
 * reference, in that order, at each position. All indexes count UTF-16 units, so a digit outside
 * the basic plane counts as two.
 */
#include "formula/formulascanner.h"

#include "formula/expressionevaluator.h"
#include "formula/numbertext.h"
#include "formula/sheetdirectory.h"

#include <QChar>
#include <QString>

#include <cstdint>
#include <utility>

namespace {

// Characters trimmed from both ends of a sheet prefix are blanks, apostrophes and exclamation
// marks, so 'Лист 1'! reduces to Лист 1 and Лист1! to Лист1; blanks inside a name stay.
bool is_trim_char(ushort c)
{
    return c == ' ' || c == '\'' || c == '!';
}

// Matches `lower` and its ASCII capital, which lies 32 below it: 'S' (83) plus 32 is 's' (115).
bool ascii_lower_equals(ushort c, char lower)
{
    return c == lower || c + 32 == lower;
}

// Whether the character before `index` is a decimal digit (of any script) or a decimal point.
bool follows_number(QStringView text, int index)
{
    if (index == 0)
        return false;
    const ushort c = text[index - 1].unicode();
    if (c == '.')
        return true;
    // A digit outside the basic plane ends in a low surrogate, so its width is checked from its
    // high half two units back and must be 2.
    if (QChar::isLowSurrogate(c) && index >= 2)
        return FormulaScanner::digit_width(text, index - 2) == 2;
    return FormulaScanner::digit_width(text, index - 1) == 1;
}

// The start s such that text[s, end) lower-cased code point by code point equals `lowered`, or -1.
int match_lowered_suffix(QStringView text, int end, const QString &lowered)
{
    // Walks back from `end` one code point at a time, using up `lowered` from its end, so a name
    // can be matched against the text just before an exclamation mark without knowing where the
    // name starts.
    int remaining = lowered.size();
    int i = end;
    while (remaining > 0 && i > 0) {
        int width = 1;
        char32_t code = text[i - 1].unicode();
        // A low surrogate with a high one before it is decoded as one code point and steps back
        // two units.
        if (QChar::isLowSurrogate(code) && i >= 2
            && QChar::isHighSurrogate(text[i - 2].unicode())) {
            code = QChar::surrogateToUcs4(text[i - 2].unicode(), static_cast<ushort>(code));
            width = 2;
        }
        // ASCII letters are lowered by hand. Other code points go through Qt's lowering, whose
        // result may be longer than one unit and must equal the tail of the same length of what is
        // left of `lowered`.
        if (code < 0x80) {
            const ushort c = (code >= 'A' && code <= 'Z') ? static_cast<ushort>(code + 32)
                                                          : static_cast<ushort>(code);
            if (lowered[remaining - 1].unicode() != c)
                return -1;
            remaining -= 1;
        } else {
            const QString one = QString::fromUcs4(&code, 1).toLower();
            if (one.size() > remaining
                || QStringView(lowered).mid(remaining - one.size(), one.size()) != one)
                return -1;
            remaining -= one.size();
        }
        i -= width;
    }
    // Running out of text before the name is used up means no match. For the name лист1, the text
    // =Лист1!A1 and end 6, the start is 1.
    return remaining == 0 ? i : -1;
}

} // namespace

int FormulaScanner::digit_width(QStringView text, int index)
{
    const ushort c = text[index].unicode();
    if (c >= '0' && c <= '9')
        return 1;
    if (c < 0x80)
        return 0;
    // A high surrogate counts only with a low one after it; a lone half, high or low, is never a
    // digit.
    if (QChar::isHighSurrogate(c)) {
        if (index + 1 < text.size() && QChar::isLowSurrogate(text[index + 1].unicode())) {
            const char32_t code = QChar::surrogateToUcs4(c, text[index + 1].unicode());
            return QChar::category(code) == QChar::Number_DecimalDigit ? 2 : 0;
        }
        return 0;
    }
    return QChar::category(static_cast<char32_t>(c)) == QChar::Number_DecimalDigit ? 1 : 0;
}

std::vector<FormulaScanner::SumCall> FormulaScanner::find_sum_calls(QStringView text)
{
    std::vector<SumCall> calls;
    const int size = static_cast<int>(text.size());
    int close = 0;
    // The scan stops once fewer than five units remain, because "sum(" needs at least one unit
    // after it to have an argument.
    for (int p = 0; p + 4 < size;) {
        // The name is matched in any case and wherever it stands in the text.
        if (ascii_lower_equals(text[p].unicode(), 's')
            && ascii_lower_equals(text[p + 1].unicode(), 'u')
            && ascii_lower_equals(text[p + 2].unicode(), 'm') && text[p + 3] == QLatin1Char('(')) {
            if (close < p + 4)
                close = p + 4;
            // The argument runs to the first closing parenthesis after "sum(", so in SUM(SUM(A1))
            // the argument is SUM(A1.
            while (close < size && text[close] != QLatin1Char(')'))
                ++close;
            // With no closing parenthesis left, no later call can have one either.
            if (close == size)
                break;
            // SUM() with nothing inside is not taken as a call, and the scan moves on by one unit.
            // For =SUM(A1,B2)+1 the call found is {1, 11, 5, 10}.
            if (close > p + 4) {
                calls.push_back({p, close + 1, p + 4, close});
                p = close + 1;
                continue;
            }
        }
        ++p;
    }
    return calls;
}

std::vector<QStringView> FormulaScanner::split_arguments(QStringView argument)
{
    std::vector<QStringView> pieces;
    const int size = static_cast<int>(argument.size());
    int start = 0;
    // The argument is split at every comma, including commas inside parentheses or quotes. Blanks
    // after a comma are skipped and blanks before it stay: "A1, B2,,C3" gives A1, B2, an empty
    // piece and C3. An empty argument gives one empty piece.
    for (int i = 0; i < size; ++i) {
        if (argument[i] != QLatin1Char(','))
            continue;
        pieces.push_back(argument.mid(start, i - start));
        int next = i + 1;
        while (next < size && NumberText::is_space(argument[next].unicode()))
            ++next;
        start = next;
        // Setting `i` just before the next piece lets the loop's increment resume checking exactly
        // there.
        i = next - 1;
    }
    pieces.push_back(argument.mid(start));
    return pieces;
}

bool FormulaScanner::is_cell_name(QStringView piece)
{
    int size = static_cast<int>(piece.size());
    // One final line feed is ignored: B12 followed by a line feed is a cell name, but B12 followed
    // by a blank is not.
    if (size > 0 && piece[size - 1] == QLatin1Char('\n'))
        --size;
    int i = 0;
    while (i < size && is_ascii_letter(piece[i].unicode()))
        ++i;
    // A piece with no letters or no digits is rejected, so neither A nor 12 is a cell name.
    if (i == 0 || i == size)
        return false;
    while (i < size) {
        const int width = digit_width(piece.left(size), i);
        if (width == 0)
            return false;
        i += width;
    }
    return true;
}

std::vector<FormulaScanner::Reference> FormulaScanner::find_references(QStringView text,
                                                                       const SheetDirectory &sheets)
{
    std::vector<Reference> references;
    const int size = static_cast<int>(text.size());

    // End of the letters-then-digits run that starts at each letter, or -1; one forward pass.
    std::vector<int> reference_end(static_cast<size_t>(size) + 1, -1);
    for (int i = 0; i < size;) {
        if (!is_ascii_letter(text[i].unicode())) {
            ++i;
            continue;
        }
        const int letters_start = i;
        while (i < size && is_ascii_letter(text[i].unicode()))
            ++i;
        int end = i;
        while (end < size) {
            const int width = digit_width(text, end);
            if (width == 0)
                break;
            end += width;
        }
        if (end > i) {
            // Every letter of a run gets the same end, so a reference can also start inside a run.
            // In 1AB2 the A follows a digit and is skipped, and B2 is found from the B.
            for (int k = letters_start; k < i; ++k)
                reference_end[static_cast<size_t>(k)] = end;
        }
    }

    // Whether a digit or a decimal point stands before each position with nothing but blanks
    // between: no sheet-qualified reference starts there, so 2 Лист1!B2 is no product in disguise.
    std::vector<std::uint8_t> after_number(static_cast<size_t>(size) + 1, 0);
    for (int i = 0; i < size; ++i) {
        const ushort c = text[i].unicode();
        // A blank carries the flag of the position before it; any other unit sets the flag from
        // itself alone.
        after_number[static_cast<size_t>(i) + 1] = ExpressionEvaluator::is_blank(c)
                                                       ? after_number[static_cast<size_t>(i)]
                                                       : follows_number(text, i + 1);
    }

    // Pointers that only move forward keep every search linear.
    int next_bang = 0;
    int next_quote = 0;
    int next_untrimmed = 0;
    // For the exclamation mark in use: where its trimmed name ends and where each sheet's name
    // would start.
    int prepared_bang = -1;
    int name_end = 0;
    std::vector<std::pair<int, int>> name_starts;

    for (int p = 0; p < size;) {
        const ushort c = text[p].unicode();
        const bool may_qualify = !after_number[static_cast<size_t>(p)];
        // A quoted prefix is closed by the next apostrophe after this one. At least one unit must
        // stand between the two, followed by "!" and then a cell's letters.
        if (c == '\'' && may_qualify) {
            if (next_quote < p + 1)
                next_quote = p + 1;
            while (next_quote < size && text[next_quote] != QLatin1Char('\''))
                ++next_quote;
            const int q = next_quote;
            if (q < size && q >= p + 2 && q + 2 < size && text[q + 1] == QLatin1Char('!')
                && reference_end[static_cast<size_t>(q + 2)] >= 0) {
                int a = p;
                int b = q + 2;
                // Trimming takes off the quotes, the "!" and the blanks around the name, so 'Лист
                // 2'!B3 looks up Лист 2. A prefix that trims to nothing stands for the formula's
                // own sheet.
                while (a < b && is_trim_char(text[a].unicode()))
                    ++a;
                while (b > a && is_trim_char(text[b - 1].unicode()))
                    --b;
                const int sheet = a == b ? -1 : sheets.find(text.mid(a, b - a));
                // An unknown name leaves this apostrophe to the unquoted and bare checks below.
                if (a == b || sheet >= 0) {
                    const int end = reference_end[static_cast<size_t>(q + 2)];
                    references.push_back({p, end, q + 2, sheet});
                    p = end;
                    continue;
                }
            }
        }
        // For an unquoted prefix, the first "!" at or after `p` must be followed by a cell's
        // letters. The reference then starts at `p`, including any blanks or apostrophes before
        // the name.
        if (c != '!' && may_qualify) {
            if (next_bang < p)
                next_bang = p;
            while (next_bang < size && text[next_bang] != QLatin1Char('!'))
                ++next_bang;
            const int q = next_bang;
            if (q + 1 < size && reference_end[static_cast<size_t>(q + 1)] >= 0) {
                // The names that could end at this "!" are worked out once per "!", because every
                // `p` before it asks about the same one. For each sheet, the start is where its
                // name would begin if the text before the trimmed end spells it in any case.
                if (prepared_bang != q) {
                    prepared_bang = q;
                    name_end = q;
                    while (name_end > 0 && is_trim_char(text[name_end - 1].unicode()))
                        --name_end;
                    name_starts.clear();
                    for (int s = 0; s < sheets.size(); ++s) {
                        const int start
                            = match_lowered_suffix(text, name_end, sheets.lowered_name(s));
                        // A match must be non-empty and must not start on a trim character. Where
                        // two sheets match from the same start, the lower sheet index is kept.
                        if (start >= 0 && start < name_end
                            && !is_trim_char(text[start].unicode())) {
                            bool known = false;
                            for (const auto &entry : name_starts)
                                known = known || entry.first == start;
                            if (!known)
                                name_starts.emplace_back(start, s);
                        }
                    }
                }
                if (next_untrimmed < p)
                    next_untrimmed = p;
                while (next_untrimmed < size && is_trim_char(text[next_untrimmed].unicode()))
                    ++next_untrimmed;
                int sheet = -2;
                // If only trim characters stand between `p` and the name's end, the prefix is
                // empty and means the formula's own sheet (-1). Otherwise a sheet counts only if
                // its name starts at the first non-trim unit from `p`, and -2 means no prefix
                // starts here. In =Лист1!A1, `p` 0 gives -2, and `p` 1 gives {1, 9, 7, sheet}.
                if (next_untrimmed >= name_end) {
                    sheet = -1;
                } else {
                    for (const auto &entry : name_starts) {
                        if (entry.first == next_untrimmed)
                            sheet = entry.second;
                    }
                }
                if (sheet != -2) {
                    const int end = reference_end[static_cast<size_t>(q + 1)];
                    references.push_back({p, end, q + 1, sheet});
                    p = end;
                    continue;
                }
            }
        }
        const int end = reference_end[static_cast<size_t>(p)];
        // A bare reference only needs its first unit not to follow a digit or a point directly.
        // Blanks before it are allowed here, so in 2 Лист1!B2 the reference B2 is still found, but
        // without its prefix.
        if (end >= 0 && !follows_number(text, p)) {
            references.push_back({p, end, p, -1});
            p = end;
            continue;
        }
        ++p;
    }
    return references;
}
