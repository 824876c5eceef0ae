/*
 * Sorts a condition value into a kind, a comparison and either a number or a case-folded text,
 * once, in the constructor. matches() then tests each cell against that: a cell of another kind is
 * refused, and otherwise a three-way order goes through compare(), which applies the operator.
 * Wildcards are used only for = and <> against text, through a matcher that never recurses.
 */
#include "formula/criteria.h"

#include "formula/numbertext.h"

Criteria::Criteria(const FormulaValue &criterion)
{
    switch (criterion.kind()) {
    case FormulaValue::Kind::Number:
        _kind = Kind::Number;
        _number = criterion.as_number();
        return;
    case FormulaValue::Kind::Boolean:
        _kind = Kind::Boolean;
        _number = criterion.as_boolean() ? 1 : 0;
        return;
    case FormulaValue::Kind::Error:
        _kind = Kind::Error;
        _number = static_cast<double>(criterion.error_code());
        return;
    case FormulaValue::Kind::Text:
        break;
    // Any other kind of condition, for example an empty one, becomes Kind::Empty with Equal, so it
    // matches only blank cells and empty texts.
    default:
        // An empty condition asks for cells equal to the empty text.
        _kind = Kind::Empty;
        return;
    }
    QStringView text = criterion.as_text();
    // The two-character operators come first so that "<=5" reads as LessEqual 5 and not as Less
    // with the text "=5"; the loop takes only the first prefix that matches.
    static const struct
    {
        const char *text;
        Compare compare;
    } prefixes[]
        = {{"<=", Compare::LessEqual}, {">=", Compare::GreaterEqual}, {"<>", Compare::NotEqual},
           {"<", Compare::Less},       {">", Compare::Greater},       {"=", Compare::Equal}};
    for (const auto &prefix : prefixes) {
        if (text.startsWith(QLatin1String(prefix.text))) {
            _compare = prefix.compare;
            text = text.mid(static_cast<qsizetype>(qstrlen(prefix.text)));
            break;
        }
    }
    // An operator with nothing after it compares against emptiness: "<>" matches every non-blank
    // cell, "=" matches blank cells, and "<" and the others match nothing.
    if (text.isEmpty()) {
        _kind = Kind::Empty;
        return;
    }
    if (const auto number = NumberText::read(text)) {
        _kind = Kind::Number;
        _number = *number;
        return;
    }
    if (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0
        || text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
        _kind = Kind::Boolean;
        // "TRUE" has four characters and "FALSE" has five, so the length alone gives 1 or 0.
        _number = text.size() == 4 ? 1 : 0;
        return;
    }
    FormulaValue::Error code;
    if (FormulaValue::error_from_text(text, &code)) {
        _kind = Kind::Error;
        _number = static_cast<double>(code);
        return;
    }
    _kind = Kind::Text;
    _text = text.toString().toCaseFolded();
    // With <, >, <= or >=, * and ? are ordinary characters, so "<a*" compares in order against the
    // literal text.
    _wildcards
        = (_compare == Compare::Equal || _compare == Compare::NotEqual) && has_wildcards(_text);
}

bool Criteria::compare(int order) const
{
    switch (_compare) {
    case Compare::Equal:
        return order == 0;
    case Compare::NotEqual:
        return order != 0;
    case Compare::Less:
        return order < 0;
    case Compare::Greater:
        return order > 0;
    case Compare::LessEqual:
        return order <= 0;
    case Compare::GreaterEqual:
        return order >= 0;
    }
    return false;
}

bool Criteria::matches(const FormulaValue &cell) const
{
    // A cell of another kind is never equal, so only "<>" takes it.
    const bool other = _compare == Compare::NotEqual;
    switch (_kind) {
    case Kind::Empty:
        if (_compare == Compare::NotEqual)
            return !cell.is_empty() && !(cell.is_text() && cell.as_text().isEmpty());
        if (_compare == Compare::Equal)
            return cell.is_empty() || (cell.is_text() && cell.as_text().isEmpty());
        return false;
    case Kind::Number:
        if (!cell.is_number())
            return other;
        // The two values reduce to -1, 0 or 1 so that compare() can apply the operator, for
        // example LessEqual 5 with a cell of 3 gives -1, which matches.
        return compare(cell.as_number() < _number ? -1 : (cell.as_number() > _number ? 1 : 0));
    case Kind::Boolean:
        if (!cell.is_boolean())
            return other;
        return compare(static_cast<int>(cell.as_number()) - static_cast<int>(_number));
    case Kind::Error:
        if (!cell.is_error())
            return other;
        // Error codes have no order: equal codes give 0, and any other code gives 1.
        return compare(static_cast<double>(cell.error_code()) == _number ? 0 : 1);
    case Kind::Text: {
        if (!cell.is_text())
            return other;
        // The cell's text is folded on every call, while the criterion's text was folded once in
        // the constructor.
        const QString folded = cell.as_text().toCaseFolded();
        if (_wildcards) {
            const bool match = wildcard_match(_text, folded);
            return _compare == Compare::Equal ? match : !match;
        }
        // QString::compare orders by UTF-16 code units, so the order is not a locale's.
        const int order = folded.compare(_text);
        return compare(order < 0 ? -1 : (order > 0 ? 1 : 0));
    }
    }
    return false;
}

bool Criteria::has_wildcards(QStringView text)
{
    for (const QChar c : text) {
        // '~' counts too, so a condition such as "~*" still goes to the matcher, where it stands
        // for a literal star.
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('~'))
            return true;
    }
    return false;
}

bool Criteria::wildcard_match(QStringView pattern, QStringView text)
{
    // Greedy matching that returns to the last * on a mismatch: time p·t at worst, no recursion.
    qsizetype p = 0;
    qsizetype t = 0;
    qsizetype star = -1;
    qsizetype star_text = 0;
    // Worked example, pattern "a*c" on "abbc": 'a' matches, the '*' sets star 2 and star_text 1,
    // 'c' fails on 'b' twice and each failure lets the star take one more character, then 'c'
    // matches 'c' and the pattern is used up.
    while (t < text.size()) {
        if (p < pattern.size()) {
            const QChar c = pattern[p];
            if (c == QLatin1Char('*')) {
                star = ++p;
                star_text = t;
                continue;
            }
            // A '~' as the pattern's last character fails this test and falls through to the
            // literal comparison below, so it matches only a '~' in the text.
            if (c == QLatin1Char('~') && p + 1 < pattern.size()) {
                if (pattern[p + 1] == text[t]) {
                    p += 2;
                    ++t;
                    continue;
                }
            } else if (c == QLatin1Char('?') || c == text[t]) {
                ++p;
                ++t;
                continue;
            }
        }
        if (star < 0)
            return false;
        // Returning to the character after the last '*' and moving star_text on by one lets the
        // star absorb one more character of the text.
        p = star;
        t = ++star_text;
    }
    // Stars left at the end of the pattern match the empty rest of the text.
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}
