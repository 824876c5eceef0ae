/*
 * Turns formula text, without its leading "=", into a FormulaTree. A Lexer cuts the text into
 * tokens one at a time, and a recursive-descent Parser keeps one token of lookahead and writes
 * nodes in postfix order: each node follows its operands, and its size counts itself plus every
 * node beneath it. The payloads that nodes point at by index (texts, references, structured
 * references, array items) go into side tables of the same tree. A parse fails on a Bad token, on
 * nesting deeper than FormulaParser::max_depth, or on tokens left over after one whole expression.
 * FormulaParser::is_plain_sheet_name decides whether a sheet name can be written without quotes.
 */
#include "formula/formulaparser.h"

#include "cells/sheetlimits.h"
#include "formula/formulafunctions.h"
#include "formula/numbertext.h"

#include <QChar>

#include <cmath>

namespace {

using Op = FormulaTree::Op;
using Reference = FormulaTree::Reference;

bool is_blank(ushort c)
{
    // The blanks that separate tokens include the no-break space 0xa0; between two references a
    // blank also makes the intersection operator.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xa0;
}

bool is_ascii_letter(ushort c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(ushort c)
{
    return c >= '0' && c <= '9';
}

// Characters that may continue a name, a function name or an unquoted sheet name.
bool is_name_char(ushort c)
{
    // Below 0x80 only a fixed set of characters continues a name; above it any Unicode letter or
    // digit does, and so does either surrogate half, so characters beyond the basic plane pass
    // too.
    if (c < 0x80)
        return is_ascii_letter(c) || is_digit(c) || c == '_' || c == '.' || c == '\\' || c == '?';
    return QChar(c).isLetterOrNumber() || QChar::isSurrogate(c);
}

bool is_name_start(ushort c)
{
    // A name may not begin with a digit, ".", or "?", although these may follow its first
    // character.
    if (c < 0x80)
        return is_ascii_letter(c) || c == '_' || c == '\\';
    return QChar(c).isLetter() || QChar::isSurrogate(c);
}

// One token. start and end are offsets into the lexed text, end one past the last character;
// number carries a Number's value, a Boolean's 1 or 0, or an Error's code.
struct Token
{
    enum class Type : std::uint8_t {
        End,
        Bad,
        Number,
        Text,
        Boolean,
        Error,
        Reference,
        Name,
        Function,
        Operator,
        Open,
        Close,
        Comma,
        Semicolon,
        OpenBrace,
        CloseBrace,
        Structured,
    };
    Type type = Type::End;
    Op op = Op::Add;
    int start = 0;
    int end = 0;
    double number = 0;
    QString text;
    // Name: the sheet written before it (Sheet!name), empty for none.
    QString qualifier;
    Reference reference;
    FormulaTree::Structured structured;
};

class Lexer
{
public:
    explicit Lexer(QStringView text)
        : _text(text)
        , _size(static_cast<int>(text.size()))
    {}

    Token next();

private:
    // Any position past the end reads as 0, which matches no character the lexer looks for, so
    // lookahead needs no bounds checks.
    ushort at(int i) const { return i < _size ? _text[i].unicode() : 0; }
    bool read_number(Token &token);
    bool read_text(Token &token);
    bool read_sheet(int &p, QString &sheet, QString *last_sheet = nullptr) const;
    bool read_column(int &p, int &col, bool &absolute) const;
    bool read_row(int &p, int &row, bool &absolute) const;
    bool read_reference(Token &token);
    // A structured reference whose "[" stands at p, after the table's name (empty for none).
    bool read_structured(int p, const QString &table, Token &token);
    // A name inside brackets up to its unescaped "]", which p is left on.
    bool read_bracketed_name(int &p, QString &name) const;
    // One bracketed part of a list: a special item or a column, or a span of columns.
    bool read_part(int &p, FormulaTree::Structured &reference, bool &has_column) const;
    // A cell must end its word, so "A1B" or "AB12C" is never taken for a cell.
    bool ends_word(int p) const { return p >= _size || !is_name_char(at(p)); }
    // Whether a colon follows p, blanks allowed on either side of it; p moves past them. Every
    // shape of range takes blanks alike, so a range never prints as a different reading.
    bool colon_after(int &p) const
    {
        int q = p;
        while (is_blank(at(q)))
            ++q;
        if (at(q) != ':')
            return false;
        ++q;
        while (is_blank(at(q)))
            ++q;
        p = q;
        return true;
    }

    QStringView _text;
    int _size;
    int _p = 0;
};

// Reads digits, an optional fraction and an optional exponent, moving _p only on success; "1.5e3"
// gives 1500. An "e" with no digit after it, as in "1e" or "1e+", is left unread for the next
// token.
bool Lexer::read_number(Token &token)
{
    int p = _p;
    while (is_digit(at(p)))
        ++p;
    if (at(p) == '.') {
        ++p;
        while (is_digit(at(p)))
            ++p;
    }
    // A lone point with no digit on either side is no number.
    if (p == _p + 1 && at(_p) == '.')
        return false;
    if (at(p) == 'e' || at(p) == 'E') {
        int e = p + 1;
        if (at(e) == '+' || at(e) == '-')
            ++e;
        if (is_digit(at(e))) {
            while (is_digit(at(e)))
                ++e;
            p = e;
        }
    }
    // The span holds only ASCII digits, a point, an "e" and a sign, so the Latin-1 copy loses
    // nothing.
    const QByteArray ascii = _text.mid(_p, p - _p).toLatin1();
    const auto value
        = NumberText::read_decimal(ascii.constData(), ascii.constData() + ascii.size());
    // A number too large for a double is no number of the language.
    if (!value || !std::isfinite(*value))
        return false;
    token.type = Token::Type::Number;
    token.number = *value;
    _p = p;
    return true;
}

// Text runs to its closing quote, and a doubled quote stands for one: "a""b" gives a"b. Unquoted
// runs are copied in chunks between quotes; text with no closing quote fails, and the caller makes
// it Bad.
bool Lexer::read_text(Token &token)
{
    QString text;
    int p = _p + 1;
    int chunk = p;
    for (;;) {
        if (p >= _size)
            return false;
        if (at(p) == '"') {
            text.append(_text.mid(chunk, p - chunk));
            if (at(p + 1) != '"')
                break;
            text.append(QLatin1Char('"'));
            p += 2;
            chunk = p;
            continue;
        }
        ++p;
    }
    token.type = Token::Type::Text;
    token.text = std::move(text);
    // Past the closing quote.
    _p = p + 1;
    return true;
}

// A sheet name and its "!" at p, quoted or plain; p moves past the "!". Where `last_sheet` is
// given, a span of sheets (Sheet1:Sheet3!, 'Sheet 1:Sheet 3'!) is read too, its end put there.
bool Lexer::read_sheet(int &p, QString &sheet, QString *last_sheet) const
{
    // A quoted sheet name follows the same rule with apostrophes: '' inside stands for one '.
    if (at(p) == '\'') {
        QString name;
        int q = p + 1;
        int chunk = q;
        for (;;) {
            if (q >= _size)
                return false;
            if (at(q) == '\'') {
                name.append(_text.mid(chunk, q - chunk));
                if (at(q + 1) != '\'')
                    break;
                name.append(QLatin1Char('\''));
                q += 2;
                chunk = q;
                continue;
            }
            ++q;
        }
        // The name must not be empty and "!" must follow the closing quote directly.
        if (at(q + 1) != '!' || name.isEmpty())
            return false;
        // No sheet's name holds a colon: one inside the quotes parts a span of sheets.
        const int colon = static_cast<int>(name.indexOf(QLatin1Char(':')));
        if (colon >= 0) {
            // A colon at either end, a second colon, or any colon where the caller takes no span
            // refuses the name. 'Sheet 1:Sheet 3'! gives sheet "Sheet 1" and last sheet "Sheet 3".
            if (!last_sheet || colon == 0 || colon == name.size() - 1
                || name.indexOf(QLatin1Char(':'), colon + 1) >= 0)
                return false;
            *last_sheet = name.mid(colon + 1);
            name.truncate(colon);
        }
        sheet = name;
        p = q + 2;
        return true;
    }
    if (!is_name_start(at(p)))
        return false;
    int q = p;
    while (q < _size && is_name_char(at(q)))
        ++q;
    // A plain span is taken only when the word after the colon runs straight into "!"; for "A1:B2"
    // no "!" follows, and the check below then fails too, so the text is left for reading as
    // cells.
    if (at(q) == ':' && last_sheet && is_name_start(at(q + 1))) {
        int r = q + 1;
        while (r < _size && is_name_char(at(r)))
            ++r;
        if (at(r) == '!') {
            sheet = _text.mid(p, q - p).toString();
            *last_sheet = _text.mid(q + 1, r - q - 1).toString();
            p = r + 1;
            return true;
        }
    }
    if (at(q) != '!')
        return false;
    sheet = _text.mid(p, q - p).toString();
    p = q + 1;
    return true;
}

// Up to three ASCII letters in either case, read in base 26 with A as 1 (the | 0x20 folds capitals
// to lower case): "AB" is 1*26+2 = 28, kept as zero-based column 27. The loop stops at a fourth
// letter, which refuses the word, and values above SheetLimits::max_columns fail.
bool Lexer::read_column(int &p, int &col, bool &absolute) const
{
    int q = p;
    absolute = at(q) == '$';
    if (absolute)
        ++q;
    int value = 0;
    int letters = 0;
    while (is_ascii_letter(at(q)) && letters < 4) {
        value = value * 26 + ((at(q) | 0x20) - 'a' + 1);
        ++q;
        ++letters;
    }
    if (letters == 0 || letters > 3 || value > SheetLimits::max_columns)
        return false;
    col = value - 1;
    p = q;
    return true;
}

bool Lexer::read_row(int &p, int &row, bool &absolute) const
{
    int q = p;
    absolute = at(q) == '$';
    if (absolute)
        ++q;
    // Digits stop adding once the value passes max_rows, so a long run of digits cannot overflow;
    // the value stays above the limit and is refused. Row 0 is refused and the row kept is
    // zero-based.
    qint64 value = 0;
    int digits = 0;
    while (is_digit(at(q))) {
        if (value <= SheetLimits::max_rows)
            value = value * 10 + (at(q) - '0');
        ++q;
        ++digits;
    }
    if (digits == 0 || value < 1 || value > SheetLimits::max_rows)
        return false;
    row = static_cast<int>(value - 1);
    p = q;
    return true;
}

// Tries, after an optional sheet prefix, a cell or rectangle, then whole columns, then whole rows,
// then Sheet!name and Sheet!#REF!. It returns false, leaving _p alone, only when no sheet prefix
// was read, so next() can try other readings; once a prefix is read, anything else it can't place
// becomes a Bad token.
bool Lexer::read_reference(Token &token)
{
    Reference ref;
    int p = _p;
    if (read_sheet(p, ref.sheet, &ref.last_sheet)) {
        ref.has_sheet = true;
    } else {
        // A failed prefix may have set a span's end before failing, so it is cleared with the
        // position.
        p = _p;
        ref.last_sheet.clear();
    }
    const int after_sheet = p;
    // A second end: "B2", or the same sheet once more, "Sheet!B2".
    auto second_end = [&](int q) {
        QString again;
        const int before = q;
        if (ref.has_sheet && read_sheet(q, again)) {
            if (again.compare(ref.sheet, Qt::CaseInsensitive) != 0)
                return -1;
            ref.sheet_on_both_ends = true;
        } else {
            q = before;
        }
        return q;
    };

    // A cell, and perhaps the other end of a rectangle.
    {
        int q = after_sheet;
        // A cell-shaped word followed by "(" is left to be read as a function name.
        if (read_column(q, ref.left, ref.left_absolute) && read_row(q, ref.top, ref.top_absolute)
            && ends_word(q) && at(q) != '(') {
            ref.right = ref.left;
            ref.bottom = ref.top;
            ref.right_absolute = ref.left_absolute;
            ref.bottom_absolute = ref.top_absolute;
            ref.shape = Reference::Shape::Cell;
            int r = q;
            // When the second end fails, the reference stays a single cell and the colon stays
            // unread, so it is lexed next as the Range operator.
            if (colon_after(r)) {
                int s = second_end(r);
                if (s >= 0 && read_column(s, ref.right, ref.right_absolute)
                    && read_row(s, ref.bottom, ref.bottom_absolute) && ends_word(s) && at(s) != '('
                    && at(s) != '!') {
                    ref.shape = Reference::Shape::Area;
                    q = s;
                } else {
                    // The fields the failed second end may have set are put back, so a plain cell
                    // is recorded.
                    ref.right = ref.left;
                    ref.bottom = ref.top;
                    ref.sheet_on_both_ends = false;
                }
            }
            token.type = Token::Type::Reference;
            token.reference = ref;
            _p = q;
            return true;
        }
    }
    // Whole columns, A:C.
    {
        int q = after_sheet;
        // "A:C" becomes the full height of the sheet; a word such as "C1" after the colon fails
        // ends_word and is not taken as columns.
        if (read_column(q, ref.left, ref.left_absolute) && colon_after(q)) {
            int s = second_end(q);
            if (s >= 0 && read_column(s, ref.right, ref.right_absolute) && ends_word(s)
                && at(s) != '(') {
                ref.shape = Reference::Shape::Columns;
                ref.top = 0;
                ref.bottom = SheetLimits::max_rows - 1;
                token.type = Token::Type::Reference;
                token.reference = ref;
                _p = s;
                return true;
            }
            // second_end may have set this before the column after it failed.
            ref.sheet_on_both_ends = false;
        }
    }
    // Whole rows, 1:3.
    {
        int q = after_sheet;
        // "1:3" becomes the full width of the sheet.
        if (read_row(q, ref.top, ref.top_absolute) && colon_after(q)) {
            int s = second_end(q);
            if (s >= 0 && read_row(s, ref.bottom, ref.bottom_absolute) && ends_word(s)) {
                ref.shape = Reference::Shape::Rows;
                ref.left = 0;
                ref.right = SheetLimits::max_columns - 1;
                token.type = Token::Type::Reference;
                token.reference = ref;
                _p = s;
                return true;
            }
            ref.sheet_on_both_ends = false;
        }
    }
    // A sheet-qualified name is read only for a single sheet, never a span, and only when neither
    // "(" nor "!" follows it.
    if (ref.has_sheet && ref.last_sheet.isEmpty() && is_name_start(at(after_sheet))) {
        // A name that belongs to a sheet, Sheet!name.
        int q = after_sheet;
        while (q < _size && is_name_char(at(q)))
            ++q;
        if (at(q) != '(' && at(q) != '!') {
            token.type = Token::Type::Name;
            token.text = _text.mid(after_sheet, q - after_sheet).toString();
            token.qualifier = ref.sheet;
            _p = q;
            return true;
        }
    }
    if (ref.has_sheet) {
        // Sheet!#REF! is what programs write once the cells a reference named are gone.
        if (_text.mid(after_sheet).startsWith(QLatin1String("#REF!"), Qt::CaseInsensitive)) {
            token.type = Token::Type::Error;
            token.number = static_cast<double>(FormulaValue::Error::Ref);
            // 5 is the length of "#REF!".
            _p = after_sheet + 5;
            return true;
        }
        // A sheet prefix followed by nothing this function can read.
        token.type = Token::Type::Bad;
        return true;
    }
    return false;
}

namespace structured {
using Structured = FormulaTree::Structured;

// The special item a "#" word names, ignoring letter case; 0 for none.
int item_of(QStringView word)
{
    // Each entry is compared as a whole word, so "#This Row" keeps its blank inside.
    static const struct
    {
        const char *name;
        int item;
    } items[] = {{"#All", Structured::All},
                 {"#Data", Structured::Data},
                 {"#Headers", Structured::Headers},
                 {"#Totals", Structured::Totals},
                 {"#This Row", Structured::ThisRow}};
    for (const auto &entry : items) {
        if (word.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.item;
    }
    return 0;
}
} // namespace structured

// An apostrophe makes the next character part of the name, so "Q']1" gives Q]1; an unescaped "["
// refuses the name. It succeeds only if the closing "]" is found.
bool Lexer::read_bracketed_name(int &p, QString &name) const
{
    name.clear();
    while (p < _size && at(p) != ']') {
        const ushort c = at(p);
        // A quote takes the next character as it is: '[ '] '# '' and the rest.
        if (c == '\'') {
            if (p + 1 >= _size)
                return false;
            ++p;
        } else if (c == '[') {
            return false;
        }
        name.append(_text[p]);
        ++p;
    }
    return p < _size;
}

bool Lexer::read_part(int &p, FormulaTree::Structured &reference, bool &has_column) const
{
    if (at(p) != '[')
        return false;
    ++p;
    // A special item runs to the first "]" with no escapes; an unknown word or one already in the
    // set, as in [#Data],[#Data], is refused.
    if (at(p) == '#') {
        int end = p;
        while (end < _size && at(end) != ']')
            ++end;
        const int item = structured::item_of(_text.mid(p, end - p));
        if (!item || end >= _size || (reference.items & item))
            return false;
        reference.items |= item;
        p = end + 1;
        return true;
    }
    // A reference holds at most one column or span of columns.
    if (has_column || !read_bracketed_name(p, reference.first_column))
        return false;
    // Past the "]" that read_bracketed_name leaves p on.
    ++p;
    has_column = true;
    int q = p;
    // "[A]:[C]" reads as a span, with blanks allowed around the colon. A colon not followed by "["
    // leaves p after the first name, where the caller's check for "," or "]" then fails.
    if (colon_after(q) && at(q) == '[') {
        ++q;
        if (!read_bracketed_name(q, reference.last_column))
            return false;
        p = q + 1;
    }
    return true;
}

// Reads the forms Table[@Col], Table[@[Col]], Table[@], Table[[#Headers],[A]:[C]], Table[#Data]
// and Table[Col], or any of them with no table name. p is the "[" after the table, and _p moves
// only on success.
bool Lexer::read_structured(int p, const QString &table, Token &token)
{
    FormulaTree::Structured reference;
    reference.table = table;
    ++p;
    bool has_column = false;
    const auto skip_blanks = [&] {
        while (is_blank(at(p)))
            ++p;
    };
    // "@" means this row: it may stand alone, be followed by a bare column name, or by one
    // bracketed column, but a bracketed special item is refused by the has_column check.
    if (at(p) == '@') {
        reference.items = FormulaTree::Structured::ThisRow;
        ++p;
        if (at(p) == '[') {
            if (!read_part(p, reference, has_column) || !has_column)
                return false;
        } else if (at(p) != ']') {
            if (!read_bracketed_name(p, reference.first_column))
                return false;
        }
        if (at(p) != ']')
            return false;
        ++p;
    } else {
        int q = p;
        while (is_blank(at(q)))
            ++q;
        // A "[" as the first non-blank opens a list of bracketed parts separated by commas.
        if (at(q) == '[') {
            p = q;
            for (;;) {
                skip_blanks();
                if (!read_part(p, reference, has_column))
                    return false;
                skip_blanks();
                if (at(p) == ',') {
                    ++p;
                    continue;
                }
                if (at(p) != ']')
                    return false;
                ++p;
                break;
            }
        } else if (at(p) == '#') {
            // Back onto the outer "[", so that it serves as the bracket of the single part.
            --p;
            // The single special item reads as a list of one: "[#Data]".
            if (!read_part(p, reference, has_column))
                return false;
        } else {
            // A bare column name, Table[Col]; ++p steps past its "]".
            if (!read_bracketed_name(p, reference.first_column))
                return false;
            ++p;
        }
    }
    // #All spans every row and #This Row is one: neither goes with another item.
    const int items = reference.items;
    // items & (items - 1) is non-zero only when more than one item bit is set: All with Data is
    // refused, while Headers with Data passes.
    if ((items & (FormulaTree::Structured::All | FormulaTree::Structured::ThisRow))
        && (items & (items - 1)))
        return false;
    // Lower-cased copies of the names are stored beside them, so names that differ only in letter
    // case give the same keys.
    reference.table_key = reference.table.toLower();
    reference.first_key = reference.first_column.toLower();
    reference.last_key = reference.last_column.toLower();
    token.type = Token::Type::Structured;
    token.structured = std::move(reference);
    _p = p;
    return true;
}

// Returns the next token and advances past it. The order of the default branch matters: references
// come before names, so "A1" is a cell; a "[" with no table opens a structured reference; and a
// name becomes a table, a function, a boolean or a plain name depending on what follows it.
Token Lexer::next()
{
    while (_p < _size && is_blank(at(_p)))
        ++_p;
    Token token;
    token.start = _p;
    if (_p >= _size) {
        token.type = Token::Type::End;
        token.end = _p;
        return token;
    }
    const ushort c = at(_p);
    auto single = [&](Token::Type type) {
        token.type = type;
        ++_p;
    };
    auto op = [&](Op value, int width) {
        token.type = Token::Type::Operator;
        token.op = value;
        _p += width;
    };
    switch (c) {
    case '(':
        single(Token::Type::Open);
        break;
    case ')':
        single(Token::Type::Close);
        break;
    case ',':
        single(Token::Type::Comma);
        break;
    case ';':
        single(Token::Type::Semicolon);
        break;
    case '{':
        single(Token::Type::OpenBrace);
        break;
    case '}':
        single(Token::Type::CloseBrace);
        break;
    case '+':
        op(Op::Add, 1);
        break;
    case '-':
        op(Op::Subtract, 1);
        break;
    case '*':
        op(Op::Multiply, 1);
        break;
    case '/':
        op(Op::Divide, 1);
        break;
    case '^':
        op(Op::Power, 1);
        break;
    case '&':
        op(Op::Concat, 1);
        break;
    case '%':
        op(Op::Percent, 1);
        break;
    case ':':
        op(Op::Range, 1);
        break;
    case '=':
        op(Op::Equal, 1);
        break;
    case '<':
        if (at(_p + 1) == '=')
            op(Op::LessEqual, 2);
        else if (at(_p + 1) == '>')
            op(Op::NotEqual, 2);
        else
            op(Op::Less, 1);
        break;
    case '>':
        if (at(_p + 1) == '=')
            op(Op::GreaterEqual, 2);
        else
            op(Op::Greater, 1);
        break;
    case '"':
        if (!read_text(token))
            token.type = Token::Type::Bad;
        break;
    case '#': {
        FormulaValue::Error code;
        bool found = false;
        // Error literals are matched against widths 4 to 14, shortest first, stopping at the first
        // width error_from_text accepts.
        for (int width = 4; width <= 14 && _p + width <= _size && !found; ++width) {
            if (FormulaValue::error_from_text(_text.mid(_p, width), &code)) {
                token.type = Token::Type::Error;
                token.number = static_cast<double>(code);
                _p += width;
                found = true;
            }
        }
        if (!found)
            token.type = Token::Type::Bad;
        break;
    }
    default:
        if (read_reference(token))
            break;
        if (c == '[') {
            if (!read_structured(_p, QString(), token))
                token.type = Token::Type::Bad;
            break;
        }
        // A number may begin with a point, as in ".5".
        if (is_digit(c) || (c == '.' && is_digit(at(_p + 1)))) {
            if (!read_number(token))
                token.type = Token::Type::Bad;
            break;
        }
        if (is_name_start(c)) {
            int q = _p;
            while (q < _size && is_name_char(at(q)))
                ++q;
            token.text = _text.mid(_p, q - _p).toString();
            _p = q;
            // A name directly followed by "[" is a table name; one directly followed by "(" is a
            // function, with no blank allowed between.
            if (at(q) == '[') {
                if (!read_structured(q, token.text, token))
                    token.type = Token::Type::Bad;
            } else if (at(q) == '(') {
                token.type = Token::Type::Function;
            } else if (token.text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0
                       || token.text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
                token.type = Token::Type::Boolean;
                // Only TRUE has four letters, so its length picks 1 over 0.
                token.number = token.text.size() == 4 ? 1 : 0;
            } else {
                token.type = Token::Type::Name;
            }
            break;
        }
        token.type = Token::Type::Bad;
        break;
    }
    // After a Bad token the lexer jumps to the end, so the following token is End and nothing past
    // the fault is read; the Bad token itself fails the parse, in primary or in parse_all.
    if (token.type == Token::Type::Bad)
        _p = _size;
    token.end = _p;
    return token;
}

class Parser
{
public:
    explicit Parser(QStringView text)
        : _lexer(text)
    {
        _token = _lexer.next();
    }

    // The whole text must form one expression with no token left over.
    bool parse_all()
    {
        if (!expression())
            return false;
        return _token.type == Token::Type::End;
    }

    FormulaTree tree;

private:
    void advance()
    {
        _previous_end = _token.end;
        _token = _lexer.next();
    }
    bool is_operator(Op op) const
    {
        return _token.type == Token::Type::Operator && _token.op == op;
    }

    // Appends a node after its operands, which must be the last subtrees emitted, and sums their
    // sizes by walking back from the end, last operand first. For "1+2", after the two leaves of
    // size 1 the Add gets size 1+1+1 = 3.
    void emit(FormulaTree::Node node, int operands)
    {
        node.size = 1;
        int at = static_cast<int>(tree.nodes.size());
        for (int i = 0; i < operands; ++i) {
            const int child_size = tree.nodes[static_cast<size_t>(at - 1)].size;
            node.size += child_size;
            at -= child_size;
        }
        tree.nodes.push_back(node);
    }
    void emit_op(Op op, int operands)
    {
        FormulaTree::Node node{};
        node.op = op;
        emit(node, operands);
    }

    bool expression();
    bool binary_level(int level);
    bool unary();
    bool range();
    bool primary();
    bool call();
    bool array();

    bool range_chain();

    Lexer _lexer;
    Token _token;
    // Where the token before the current one ended: blanks between the two make an intersection.
    int _previous_end = 0;
    // Counts nested expressions and calls; going past FormulaParser::max_depth fails the parse
    // instead of recursing further.
    int _depth = 0;
};

// Binary levels from the loosest: comparisons, &, + -, * /, ^.
bool level_has(int level, Op op)
{
    switch (level) {
    case 0:
        return op == Op::Equal || op == Op::NotEqual || op == Op::Less || op == Op::Greater
               || op == Op::LessEqual || op == Op::GreaterEqual;
    case 1:
        return op == Op::Concat;
    case 2:
        return op == Op::Add || op == Op::Subtract;
    case 3:
        return op == Op::Multiply || op == Op::Divide;
    case 4:
        return op == Op::Power;
    }
    return false;
}

bool Parser::expression()
{
    if (++_depth > FormulaParser::max_depth)
        return false;
    const bool ok = binary_level(0);
    --_depth;
    return ok;
}

// Levels 0 to 4 are binary, 5 is the unary level. Each level loops over its operators, so they
// associate to the left: 8-2-1 is (8-2)-1 = 5, and 2^3^2 is (2^3)^2 = 64.
bool Parser::binary_level(int level)
{
    if (level == 5)
        return unary();
    if (!binary_level(level + 1))
        return false;
    while (_token.type == Token::Type::Operator && level_has(level, _token.op)) {
        const Op op = _token.op;
        advance();
        if (!binary_level(level + 1))
            return false;
        emit_op(op, 2);
    }
    return true;
}

// Signs bind tighter than ^ (-2^2 is 4); % follows its operand.
bool Parser::unary()
{
    std::vector<Op> signs;
    while (is_operator(Op::Add) || is_operator(Op::Subtract)) {
        signs.push_back(_token.op == Op::Subtract ? Op::Negate : Op::Plus);
        advance();
    }
    if (!range())
        return false;
    // Signs are emitted from the innermost out: "-+A1" gives Plus first, then Negate around it.
    for (auto it = signs.rbegin(); it != signs.rend(); ++it)
        emit_op(*it, 1);
    // Each "%" wraps everything before it, signs included, so "50%%" takes two Percent nodes.
    while (is_operator(Op::Percent)) {
        advance();
        emit_op(Op::Percent, 1);
    }
    return true;
}

// Ranges joined by the blank that intersects them (A1:C3 B2:B4); the blank binds looser than
// the colon and tighter than any other operator.
bool Parser::range()
{
    // An intersection needs a token that can start a cell reference, at least one blank between it
    // and the token before, and a left side whose last node names cells. After a call such as
    // "SUM(A1) B1" the loop stops, and the leftover B1 then fails the parse.
    if (!range_chain())
        return false;
    const auto names_cells = [](Op op) {
        return op == Op::Reference || op == Op::Name || op == Op::Range || op == Op::Paren
               || op == Op::Intersect || op == Op::Structured;
    };
    while ((_token.type == Token::Type::Reference || _token.type == Token::Type::Name
            || _token.type == Token::Type::Open || _token.type == Token::Type::Structured)
           && _token.start > _previous_end && names_cells(tree.nodes.back().op)) {
        if (!range_chain())
            return false;
        emit_op(Op::Intersect, 2);
    }
    return true;
}

// Parses operands joined by ":"; each Range node takes the chain so far and the next primary, so
// the chain leans left.
bool Parser::range_chain()
{
    const std::size_t first = tree.nodes.size();
    if (!primary())
        return false;
    // References without a sheet that continue a range begun on a sheet point into that sheet,
    // as in other programs: Data!A1:B2:A3 spans A1:B3 of Data, and so does (Data!A1:B2):A3.
    int begun = -1;
    const Op start = tree.nodes.back().op;
    // Only a reference or a parenthesised group can carry a sheet into the rest of the chain; the
    // search looks only among the first operand's nodes and takes the first reference on a sheet.
    if (is_operator(Op::Range) && (start == Op::Reference || start == Op::Paren)) {
        for (std::size_t i = first; begun < 0 && i < tree.nodes.size(); ++i) {
            const FormulaTree::Node &node = tree.nodes[i];
            if (node.op == Op::Reference && tree.references[size_t(node.index)].has_sheet)
                begun = node.index;
        }
    }
    while (is_operator(Op::Range)) {
        advance();
        if (!primary())
            return false;
        const FormulaTree::Node &right = tree.nodes.back();
        // A later reference without a sheet gets the sheet of that first one, marked as implied:
        // in Data!A1:B2:A3 the lexer reads A1:B2 as one area on Data, and A3 is then put on Data
        // as well.
        if (begun >= 0 && right.op == Op::Reference) {
            FormulaTree::Reference &ref = tree.references[size_t(right.index)];
            if (!ref.has_sheet) {
                ref.has_sheet = true;
                ref.sheet_implied = true;
                ref.sheet = tree.references[size_t(begun)].sheet;
            }
        }
        emit_op(Op::Range, 2);
    }
    return true;
}

bool Parser::primary()
{
    FormulaTree::Node node{};
    // Every node records the span of its token in the parsed text.
    node.start = _token.start;
    node.length = _token.end - _token.start;
    switch (_token.type) {
    case Token::Type::Number:
        node.op = Op::Number;
        node.number = _token.number;
        break;
    case Token::Type::Boolean:
        node.op = Op::Boolean;
        node.number = _token.number;
        break;
    case Token::Type::Error:
        node.op = Op::Error;
        node.number = _token.number;
        break;
    case Token::Type::Text:
        node.op = Op::Text;
        node.index = static_cast<int>(tree.texts.size());
        tree.texts.push_back(_token.text);
        break;
    case Token::Type::Name:
        node.op = Op::Name;
        node.index = static_cast<int>(tree.texts.size());
        tree.texts.push_back(_token.text);
        // The qualifier's index is set only for a sheet-qualified name.
        if (!_token.qualifier.isEmpty()) {
            node.qualifier = static_cast<int>(tree.texts.size());
            tree.texts.push_back(_token.qualifier);
        }
        break;
    case Token::Type::Reference:
        node.op = Op::Reference;
        node.index = static_cast<int>(tree.references.size());
        tree.references.push_back(_token.reference);
        break;
    case Token::Type::Structured:
        node.op = Op::Structured;
        node.index = static_cast<int>(tree.structured.size());
        tree.structured.push_back(_token.structured);
        break;
    case Token::Type::Function:
        return call();
    case Token::Type::OpenBrace:
        return array();
    case Token::Type::Open: {
        advance();
        if (!expression())
            return false;
        // Commas inside parentheses of their own join references into one: (B1,B2:B3).
        int parts = 1;
        while (_token.type == Token::Type::Comma) {
            advance();
            if (!expression())
                return false;
            ++parts;
        }
        if (_token.type != Token::Type::Close)
            return false;
        advance();
        if (parts > 1) {
            FormulaTree::Node joined{};
            joined.op = Op::Union;
            joined.count = parts;
            emit(joined, parts);
        }
        emit_op(Op::Paren, 1);
        return true;
    }
    default:
        return false;
    }
    advance();
    emit(node, 0);
    return true;
}

// A function name is looked up once here; a name the library does not know gives -1 and still
// parses, its text kept in texts.
bool Parser::call()
{
    FormulaTree::Node node{};
    node.op = Op::Call;
    node.start = _token.start;
    node.length = _token.end - _token.start;
    node.index = static_cast<int>(tree.texts.size());
    node.function = FormulaFunctions::find(_token.text);
    tree.texts.push_back(_token.text);
    advance(); // the name
    // A Function token is made only when "(" directly follows the name, so this second token is
    // always that parenthesis.
    advance(); // the parenthesis that follows it
    if (++_depth > FormulaParser::max_depth)
        return false;
    int count = 0;
    if (_token.type == Token::Type::Close) {
        advance();
    } else {
        for (;;) {
            // An empty argument becomes a Missing node: "IF(A1,,2)" has three arguments, the
            // middle one Missing, and "F(1,)" has two, while "F()" has none.
            if (_token.type == Token::Type::Comma || _token.type == Token::Type::Close) {
                emit_op(Op::Missing, 0);
            } else if (!expression()) {
                return false;
            }
            ++count;
            if (_token.type == Token::Type::Comma) {
                advance();
                continue;
            }
            if (_token.type != Token::Type::Close)
                return false;
            advance();
            break;
        }
    }
    --_depth;
    node.count = count;
    emit(node, count);
    // Marks every node below the call, but not the call itself, as being in array context.
    if (FormulaFunctions::takes_arrays(node.function)) {
        // Nested calls of the kind mark their own parts too: each node is marked at most once
        // per enclosing call, and calls nest at most max_depth deep.
        const int size = tree.nodes.back().size;
        const size_t end = tree.nodes.size() - 1;
        // The call is the last node and spans size nodes, so its descendants run from end - size +
        // 1 up to end.
        for (size_t i = end - static_cast<size_t>(size) + 1; i < end; ++i)
            tree.nodes[i].array_context = true;
    }
    return true;
}

// Array constants hold only numbers, text, booleans and errors, row by row: commas part items and
// semicolons part rows. {1,2;3,4} gives 2 rows of 2 columns, stored row-major in array_items from
// node.index onward; an empty "{}" fails.
bool Parser::array()
{
    advance();
    FormulaTree::Node node{};
    node.op = Op::Array;
    node.index = static_cast<int>(tree.array_items.size());
    int rows = 0;
    int columns = 0;
    int in_row = 0;
    for (;;) {
        double sign = 1;
        bool signed_number = false;
        // Any run of signs may come before a number and folds into its value: "--1" is 1. A sign
        // before anything but a number fails below.
        while (is_operator(Op::Subtract) || is_operator(Op::Add)) {
            if (_token.op == Op::Subtract)
                sign = -sign;
            signed_number = true;
            advance();
        }
        switch (_token.type) {
        case Token::Type::Number:
            tree.array_items.push_back(FormulaValue::number(sign * _token.number));
            break;
        case Token::Type::Text:
            tree.array_items.push_back(FormulaValue::text(_token.text));
            break;
        case Token::Type::Boolean:
            tree.array_items.push_back(FormulaValue::boolean(_token.number != 0));
            break;
        case Token::Type::Error:
            tree.array_items.push_back(
                FormulaValue::error(static_cast<FormulaValue::Error>(_token.number)));
            break;
        default:
            return false;
        }
        if (signed_number && _token.type != Token::Type::Number)
            return false;
        advance();
        ++in_row;
        if (_token.type == Token::Type::Comma) {
            advance();
            continue;
        }
        if (_token.type != Token::Type::Semicolon && _token.type != Token::Type::CloseBrace)
            return false;
        // The first row fixes the width, and every later row must match it.
        if (rows == 0)
            columns = in_row;
        else if (in_row != columns)
            return false;
        ++rows;
        in_row = 0;
        const bool last = _token.type == Token::Type::CloseBrace;
        advance();
        if (last)
            break;
    }
    node.count = rows;
    node.columns = columns;
    // The array's items sit in array_items, so its node has no children.
    emit(node, 0);
    return true;
}

} // namespace

std::optional<FormulaTree> FormulaParser::parse(QStringView text)
{
    Parser parser(text);
    if (!parser.parse_all())
        return std::nullopt;
    return std::move(parser.tree);
}

// The text is trimmed and must begin with "="; the rest is parsed, so node offsets count from the
// character after the "=".
std::optional<FormulaTree> FormulaParser::parse_formula(QStringView formula)
{
    const QStringView trimmed = NumberText::trimmed(formula);
    if (!trimmed.startsWith(QLatin1Char('=')))
        return std::nullopt;
    return parse(trimmed.mid(1));
}

bool FormulaParser::is_plain_sheet_name(QStringView name)
{
    if (name.isEmpty() || !is_name_start(name[0].unicode()))
        return false;
    for (const QChar c : name) {
        // "?" and "\" may continue a name but always need quotes in a sheet name.
        if (!is_name_char(c.unicode()) || c == QLatin1Char('?') || c == QLatin1Char('\\'))
            return false;
    }
    // A name that reads as a cell, a column range end or a word of the language needs quotes.
    int i = 0;
    while (i < name.size() && is_ascii_letter(name[i].unicode()))
        ++i;
    int digits = i;
    while (digits < name.size() && is_digit(name[digits].unicode()))
        ++digits;
    // Any run of ASCII letters followed by digits to the very end, such as AB12, is refused.
    if (i > 0 && digits > i && digits == name.size())
        return false;
    // Nor may it read as a cell or a line of the R1C1 form: R, C, R2, C3, RC, R2C3.
    int r1c1 = 0;
    // Reads an optional "r" with its digits, then an optional "c" with its digits, in either
    // letter case; if that uses up the whole name it is refused. "RC" and "r2c3" are refused,
    // while "Rate" stops after one character and passes.
    for (const char letter : {'r', 'c'}) {
        if (r1c1 < name.size() && (name[r1c1].unicode() | 0x20) == letter) {
            ++r1c1;
            while (r1c1 < name.size() && is_digit(name[r1c1].unicode()))
                ++r1c1;
        }
    }
    if (r1c1 > 0 && r1c1 == name.size())
        return false;
    // TRUE and FALSE would read as booleans, so they need quotes too.
    return name.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) != 0
           && name.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) != 0;
}
