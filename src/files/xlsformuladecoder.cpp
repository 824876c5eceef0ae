/*
 * Turns the token bytes of a legacy .xls formula into formula text. Decoding reads tokens in
 * postfix order through a BiffCursor: operands push a text piece on a stack, and operators and
 * function calls pop their operands and push the combined text, so a well-formed formula leaves
 * exactly one piece. Spacing attributes are held in three pending strings and placed into the next
 * piece built. Array constants, and the entries of some cached-area tokens, come from a separate
 * extra block, read by a second cursor in token order. The first reason for failure is kept, and
 * every failure makes run return false with it.
 */
#include "files/xlsformuladecoder.h"

#include "files/biffcursor.h"
#include "files/cellnumbertext.h"
#include "files/xlsfunctiontable.h"
#include "files/xlsxlimits.h"

#include <utility>
#include <vector>

namespace {
// Formula text beyond a cell's bound is not read: the cell keeps its value instead.
constexpr int max_formula_text = XlsxLimits::max_cell_text;

// A cell position after decoding: zero-based row and column, and whether each part is written
// without "$".
struct Reference
{
    int row = 0;
    int column = 0;
    bool row_relative = false;
    bool column_relative = false;
};

// The later form keeps a reference's two flags beside its column, the older beside its row.
void take_column_field(Reference &ref, int field)
{
    // The low 14 bits are the column, bit 15 marks the row relative and bit 14 the column
    // relative: 0xC002 gives column 2 (C) with both parts relative.
    ref.column = field & 0x3FFF;
    ref.row_relative = field & 0x8000;
    ref.column_relative = field & 0x4000;
}

void take_row_field(Reference &ref, int field)
{
    // The older form packs the same two flags above a 14-bit row; the column is then a byte of its
    // own.
    ref.row = field & 0x3FFF;
    ref.row_relative = field & 0x8000;
    ref.column_relative = field & 0x4000;
}

// One decoding of one formula: it holds references to the caller's bytes and the workbook, so it
// must not outlive the decode call that makes it.
class Decoding
{
public:
    // Versions 8 and later use the wider layout: 16-bit rows, and flags beside the column.
    Decoding(const XlsFormulaDecoder::Workbook &workbook,
             const QByteArray &tokens,
             const QByteArray &extra,
             int row,
             int column)
        : _workbook(workbook)
        , _tokens(tokens)
        , _extra(extra)
        , _extra_cursor(extra)
        , _row(row)
        , _column(column)
        , _later(workbook.version >= 8)
    {}

    bool run(QString *text, QString *problem, XlsFormulaDecoder::Pointer *pointer);

private:
    // Only the first reason is kept, so a failure deep in a token is not overwritten by a more
    // general one; returning false lets callers write `return fail(...)`.
    bool fail(const QString &why)
    {
        if (_problem.isEmpty())
            _problem = why;
        return false;
    }
    bool token(std::uint8_t ptg);
    // Spacing gathered from attribute tokens goes in front of the next operand and is then
    // cleared.
    void push(QString text)
    {
        _stack.push_back(_space_before + text);
        _space_before.clear();
    }
    // Popping an empty stack is a failure, not undefined behaviour, because malformed formulas can
    // reach it.
    bool pop(QString *text)
    {
        if (_stack.empty())
            return fail(QStringLiteral("не хватает операндов"));
        *text = std::move(_stack.back());
        _stack.pop_back();
        return true;
    }
    bool binary(const char *op);
    bool call(const QString &name, int count);
    bool attribute();
    bool array_constant();

    Reference reference(bool relative_form);
    std::pair<Reference, Reference> area(bool relative_form);
    // In the relative form the relative parts are offsets from the formula's cell.
    void resolve_offsets(Reference &ref) const;
    QString cell_text(const Reference &ref) const;
    QString area_text(const Reference &first, const Reference &last) const;
    // The prefix of a 3D reference, or false when it names another workbook.
    bool sheets_prefix(int first, int last, QString *prefix);
    bool span_prefix(int index, QString *prefix, bool *deleted);

    const XlsFormulaDecoder::Workbook &_workbook;
    const QByteArray &_tokens;
    const QByteArray &_extra;
    // _tokens is declared before _cursor, so the reference is already bound when this initialiser
    // runs.
    BiffCursor _cursor{_tokens};
    BiffCursor _extra_cursor;
    int _row;
    int _column;
    bool _later;
    std::vector<QString> _stack;
    QString _space_before;
    QString _space_open;
    QString _space_close;
    QString _problem;
};

// Odd kinds give line feeds, even kinds spaces: spaces(1, 2) is two line feeds.
QString spaces(int kind, int count)
{
    return QString(count, kind & 1 ? QLatin1Char('\n') : QLatin1Char(' '));
}

} // namespace

XlsFormulaDecoder::XlsFormulaDecoder(const Workbook &workbook)
    : _workbook(workbook)
{}

// Each call builds a fresh Decoding, so nothing carries over between formulas.
bool XlsFormulaDecoder::decode(const QByteArray &tokens,
                               const QByteArray &extra,
                               int row,
                               int column,
                               QString *text,
                               QString *problem,
                               Pointer *pointer) const
{
    Decoding decoding(_workbook, tokens, extra, row, column);
    return decoding.run(text, problem, pointer);
}

// Bijective base 26: column 0 is A, 25 is Z, 26 is AA; for column 27, n = 28 gives B and then n =
// 1 gives A, so the result is "AB".
QString XlsFormulaDecoder::column_letters(int column)
{
    QString letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QLatin1Char(char('A' + (n - 1) % 26)));
    return letters;
}

// Sales stays as it is; My Sheet becomes 'My Sheet', Q1 becomes 'Q1' and It's becomes 'It''s'. A
// name starting with a digit is always quoted.
QString XlsFormulaDecoder::quote_sheet(const QString &name)
{
    bool plain = !name.isEmpty() && (name.at(0).isLetter() || name.at(0) == QLatin1Char('_'));
    bool letters_then_digits = true;
    bool seen_digit = false;
    for (const QChar c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('_') && c != QLatin1Char('.'))
            plain = false;
        if (c.isDigit())
            seen_digit = true;
        else if (seen_digit || c.unicode() > 127 || !c.isLetter())
            letters_then_digits = false;
    }
    // A name such as A1 or TRUE would read as a reference or a value.
    if (plain
        && ((letters_then_digits && seen_digit)
            || name.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0))
        plain = false;
    if (plain)
        return name;
    QString escaped = name;
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString XlsFormulaDecoder::error_text(int code)
{
    // Codes outside the seven listed give an empty text, which every caller treats as a failure.
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    case 0x2A:
        return QStringLiteral("#N/A");
    default:
        return QString();
    }
}

// Only the exponent letter changes: 1e+20 becomes 1E+20.
QString XlsFormulaDecoder::number_text(double value)
{
    QString text = CellNumberText::from_double(value);
    const int e = text.indexOf(QLatin1Char('e'));
    if (e >= 0)
        text[e] = QLatin1Char('E');
    return text;
}

bool Decoding::run(QString *text, QString *problem, XlsFormulaDecoder::Pointer *pointer)
{
    // The check needs the token byte plus two 16-bit fields, five bytes in all; pointer receives
    // the cell that holds the real formula.
    if (_tokens.size() >= 5 && (_tokens.at(0) == 0x01 || _tokens.at(0) == 0x02)) {
        // A lone tExp or tTbl: the formula is kept elsewhere.
        BiffCursor cursor(_tokens);
        const bool table = cursor.u8() == 0x02;
        const int row = cursor.u16();
        const int column = cursor.u16();
        if (pointer && cursor.ok()) {
            pointer->kind = table ? XlsFormulaDecoder::Pointer::Kind::table
                                  : XlsFormulaDecoder::Pointer::Kind::shared_or_array;
            pointer->row = row;
            pointer->column = column;
        }
        *problem = table ? QStringLiteral("таблица данных")
                         : QStringLiteral("ссылка на общую формулу, которой нет");
        return false;
    }
    // The cursor's ok() is checked after each token, so reading past the end fails here even when
    // the token itself succeeded.
    while (_cursor.remaining() > 0) {
        const std::uint8_t ptg = _cursor.u8();
        if (!token(ptg) || !_cursor.ok()) {
            *problem = _problem.isEmpty() ? QStringLiteral("запись формулы обрезана") : _problem;
            return false;
        }
        // Only the top piece is checked, since each token adds to it; text past the bound stops
        // the decoding early.
        if (!_stack.empty() && _stack.back().size() > max_formula_text) {
            *problem = QStringLiteral("формула длиннее %1 знаков").arg(max_formula_text);
            return false;
        }
    }
    // Zero pieces means an empty formula; more than one means operands no operator used.
    if (_stack.size() != 1) {
        *problem
            = _stack.empty() ? QStringLiteral("пустая формула") : QStringLiteral("лишние операнды");
        return false;
    }
    *text = std::move(_stack.back());
    return true;
}

// Right is popped before left: with "A1" and "2" on the stack, 0x03 leaves "A1+2", and pending
// spaces go before the operator.
bool Decoding::binary(const char *op)
{
    QString right;
    QString left;
    if (!pop(&right) || !pop(&left))
        return false;
    const QString before = _space_before;
    _space_before.clear();
    _stack.push_back(left + before + QLatin1String(op) + right);
    return true;
}

// The last `count` pieces are the arguments in order: SUM with 2 over "A1", "B1" becomes
// SUM(A1,B1).
bool Decoding::call(const QString &name, int count)
{
    // A count larger than the stack fails before any argument is taken.
    if (count < 0 || std::size_t(count) > _stack.size())
        return fail(QStringLiteral("не хватает аргументов функции %1").arg(name));
    QString text = _space_before + name + _space_open + QLatin1Char('(');
    _space_before.clear();
    _space_open.clear();
    const std::size_t first = _stack.size() - std::size_t(count);
    for (std::size_t i = first; i < _stack.size(); ++i) {
        if (i > first)
            text += QLatin1Char(',');
        text += _stack[i];
    }
    _stack.resize(first);
    text += _space_close + QLatin1Char(')');
    _space_close.clear();
    _stack.push_back(std::move(text));
    return true;
}

// The relative form is used for formulas shared by several cells: flagged parts are offsets,
// resolved against this formula's cell.
Reference Decoding::reference(bool relative_form)
{
    Reference ref;
    if (_later) {
        ref.row = _cursor.u16();
        take_column_field(ref, _cursor.u16());
    } else {
        take_row_field(ref, _cursor.u16());
        ref.column = _cursor.u8();
    }
    if (relative_form)
        resolve_offsets(ref);
    return ref;
}

std::pair<Reference, Reference> Decoding::area(bool relative_form)
{
    Reference first;
    Reference last;
    if (_later) {
        first.row = _cursor.u16();
        last.row = _cursor.u16();
        take_column_field(first, _cursor.u16());
        take_column_field(last, _cursor.u16());
    } else {
        take_row_field(first, _cursor.u16());
        take_row_field(last, _cursor.u16());
        first.column = _cursor.u8();
        last.column = _cursor.u8();
    }
    if (relative_form) {
        resolve_offsets(first);
        resolve_offsets(last);
    }
    return {first, last};
}

// In the later form a row is a signed 16-bit offset and a column the low byte as a signed 8-bit
// offset: at row 10, 0xFFFF gives row 9; at column 5, 0xFE gives 3.
void Decoding::resolve_offsets(Reference &ref) const
{
    if (_later) {
        if (ref.row_relative)
            ref.row = (_row + qint16(ref.row)) & 0xFFFF;
        if (ref.column_relative)
            ref.column = (_column + qint8(ref.column & 0xFF)) & 0xFF;
        return;
    }
    // The older 14-bit row is signed by bit 0x2000: 0x3FFE is −2, so a formula at row 10 points to
    // row 8.
    if (ref.row_relative) {
        const int offset = ref.row & 0x2000 ? ref.row - 0x4000 : ref.row;
        ref.row = (_row + offset) & 0x3FFF;
    }
    if (ref.column_relative)
        ref.column = (_column + qint8(ref.column)) & 0xFF;
}

// Absolute parts get "$": column 27, row 4, both absolute, gives $AB$5.
QString Decoding::cell_text(const Reference &ref) const
{
    return (ref.column_relative ? QString() : QStringLiteral("$"))
           + XlsFormulaDecoder::column_letters(ref.column)
           + (ref.row_relative ? QString() : QStringLiteral("$")) + QString::number(ref.row + 1);
}

// Areas spanning all rows print as columns (A:C) and areas spanning all 256 columns as rows (1:3);
// anything else prints as two cells.
QString Decoding::area_text(const Reference &first, const Reference &last) const
{
    const int last_row = _later ? 0xFFFF : 0x3FFF;
    if (first.row == 0 && last.row == last_row)
        return (first.column_relative ? QString() : QStringLiteral("$"))
               + XlsFormulaDecoder::column_letters(first.column) + QLatin1Char(':')
               + (last.column_relative ? QString() : QStringLiteral("$"))
               + XlsFormulaDecoder::column_letters(last.column);
    if (first.column == 0 && last.column == 0xFF)
        return (first.row_relative ? QString() : QStringLiteral("$"))
               + QString::number(first.row + 1) + QLatin1Char(':')
               + (last.row_relative ? QString() : QStringLiteral("$"))
               + QString::number(last.row + 1);
    return cell_text(first) + QLatin1Char(':') + cell_text(last);
}

// Both indices must name sheets of this workbook.
bool Decoding::sheets_prefix(int first, int last, QString *prefix)
{
    const QStringList &sheets = _workbook.sheets;
    if (first < 0 || first >= sheets.size() || last < 0 || last >= sheets.size())
        return fail(QStringLiteral("ссылка на лист, которого нет"));
    // A span of several sheets is quoted as one unit, so the colon always forces quotes:
    // 'Jan:Mar'!.
    if (first == last)
        *prefix = XlsFormulaDecoder::quote_sheet(sheets.at(first)) + QLatin1Char('!');
    else
        *prefix
            = XlsFormulaDecoder::quote_sheet(sheets.at(first) + QLatin1Char(':') + sheets.at(last))
              + QLatin1Char('!');
    return true;
}

// In the later form the index selects a span, whose book must be this workbook. In the older form
// a negative signed index means this workbook, and the first and last sheets follow in the token.
bool Decoding::span_prefix(int index, QString *prefix, bool *deleted)
{
    *deleted = false;
    if (_later) {
        if (index < 0 || index >= _workbook.spans.size())
            return fail(QStringLiteral("ссылка на лист, которого нет"));
        const XlsFormulaDecoder::SheetSpan &span = _workbook.spans.at(index);
        if (span.book < 0 || span.book >= _workbook.books.size()
            || _workbook.books.at(span.book).kind != XlsFormulaDecoder::Book::Kind::self)
            return fail(QStringLiteral("ссылка на другую книгу"));
        // Sheets removed since the formula was written.
        if (span.first >= 0xFFFE || span.last >= 0xFFFE) {
            *deleted = true;
            return true;
        }
        return sheets_prefix(span.first, span.last, prefix);
    }
    // The older layout reads two more 16-bit fields from the token here, after the eight bytes
    // skipped by the caller.
    const int books = qint16(index);
    const int first = qint16(_cursor.u16());
    const int last = qint16(_cursor.u16());
    if (books >= 0)
        return fail(QStringLiteral("ссылка на другую книгу"));
    if (first < 0 || last < 0) {
        *deleted = true;
        return true;
    }
    return sheets_prefix(first, last, prefix);
}

// Attribute tokens carry a flag byte and a 16-bit value; only flags 0x04, 0x10 and 0x40 change the
// decoding, and any other flag just consumes those three bytes.
bool Decoding::attribute()
{
    const std::uint8_t flags = _cursor.u8();
    const int data = _cursor.u16();
    // Skips a table of data + 1 entries of two bytes each, which follows this token and holds
    // nothing for the text.
    if (flags & 0x04)
        _cursor.skip(std::int64_t(data + 1) * 2);
    // Wraps the top piece alone: "A1:A3" becomes SUM(A1:A3).
    if (flags & 0x10) {
        QString argument;
        if (!pop(&argument))
            return false;
        _stack.push_back(_space_before + QStringLiteral("SUM") + _space_open + QLatin1Char('(')
                         + argument + _space_close + QLatin1Char(')'));
        _space_before.clear();
        _space_open.clear();
        _space_close.clear();
    }
    // The low byte says where spacing goes, the high byte how many: 0x0300 adds three spaces
    // before the next piece.
    if (flags & 0x40) {
        const int kind = data & 0xFF;
        const int count = data >> 8;
        if (kind <= 1)
            _space_before += spaces(kind, count);
        else if (kind <= 3)
            _space_open += spaces(kind, count);
        else if (kind <= 5)
            _space_close += spaces(kind, count);
        // Kind 6, before the formula's "=", has no place in the text.
    }
    return true;
}

// Reads the constant's values from the extra block, which holds array constants in the order their
// tokens appear.
bool Decoding::array_constant()
{
    BiffCursor &extra = _extra_cursor;
    int columns = extra.u8();
    int rows = extra.u16();
    // The later form stores each count minus one; the older stores 0 for 256 columns.
    if (_later) {
        ++columns;
        ++rows;
    } else if (columns == 0) {
        columns = 256;
    }
    // Each value takes at least two bytes: a count beyond what the data holds is refused before
    // anything is made for it.
    if (!extra.ok() || std::int64_t(columns) * rows * 2 > extra.remaining())
        return fail(QStringLiteral("константа-массив обрезана"));
    QString text = QStringLiteral("{");
    for (int r = 0; r < rows; ++r) {
        if (r > 0)
            text += QLatin1Char(';');
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                text += QLatin1Char(',');
            // Every value begins with a type byte; values are written row by row, rows joined by
            // ";" and values within a row by ",", as in {1,2;3,4}.
            const int type = extra.u8();
            switch (type) {
            // An empty value takes eight bytes and adds no text.
            case 0x00:
                extra.skip(8);
                break;
            case 0x01:
                text += XlsFormulaDecoder::number_text(extra.f64());
                break;
            case 0x02: {
                QString value
                    = _later ? extra.unicode_string(2) : extra.byte_string(1, _workbook.codec);
                value.replace(QLatin1Char('"'), QLatin1String("\"\""));
                text += QLatin1Char('"') + value + QLatin1Char('"');
                break;
            }
            case 0x04:
                text += extra.u8() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                extra.skip(7);
                break;
            case 0x10: {
                const QString error = XlsFormulaDecoder::error_text(extra.u8());
                if (error.isEmpty())
                    return fail(QStringLiteral("неизвестная ошибка в константе-массиве"));
                text += error;
                extra.skip(7);
                break;
            }
            default:
                return fail(QStringLiteral("неизвестное значение в константе-массиве"));
            }
            if (!extra.ok() || text.size() > max_formula_text)
                return fail(QStringLiteral("константа-массив обрезана"));
        }
    }
    push(text + QLatin1Char('}'));
    return true;
}

bool Decoding::token(std::uint8_t ptg)
{
    static const char *const operators[]
        = {"+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>", " ", ",", ":"};
    // Codes 0x03 to 0x11 map, in order, onto the table's binary operators; the last three are
    // intersection (a space), union and range.
    if (ptg >= 0x03 && ptg <= 0x11)
        return binary(operators[ptg - 0x03]);
    switch (ptg) {
    // Unary plus and minus put their sign in front of the operand.
    case 0x12:
    case 0x13: {
        QString operand;
        if (!pop(&operand))
            return false;
        push(QLatin1Char(ptg == 0x12 ? '+' : '-') + operand);
        return true;
    }
    // The percent sign follows its operand, with pending spaces between them.
    case 0x14: {
        QString operand;
        if (!pop(&operand))
            return false;
        _stack.push_back(operand + _space_before + QLatin1Char('%'));
        _space_before.clear();
        return true;
    }
    // Parentheses around the top piece take the spacing gathered for before, after the opening and
    // before the closing bracket.
    case 0x15: {
        QString operand;
        if (!pop(&operand))
            return false;
        _stack.push_back(_space_before + _space_open + QLatin1Char('(') + operand + _space_close
                         + QLatin1Char(')'));
        _space_before.clear();
        _space_open.clear();
        _space_close.clear();
        return true;
    }
    // A missing argument is an empty piece, so f(,1) keeps its empty first slot.
    case 0x16:
        push(QString());
        return true;
    case 0x17: {
        QString value
            = _later ? _cursor.unicode_string(1) : _cursor.byte_string(1, _workbook.codec);
        value.replace(QLatin1Char('"'), QLatin1String("\"\""));
        push(QLatin1Char('"') + value + QLatin1Char('"'));
        return true;
    }
    case 0x19:
        return attribute();
    case 0x1C: {
        const QString error = XlsFormulaDecoder::error_text(_cursor.u8());
        if (error.isEmpty())
            return fail(QStringLiteral("неизвестный код ошибки"));
        push(error);
        return true;
    }
    case 0x1D:
        push(_cursor.u8() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        return true;
    // A 16-bit unsigned integer, written in decimal.
    case 0x1E:
        push(QString::number(_cursor.u16()));
        return true;
    case 0x1F:
        push(XlsFormulaDecoder::number_text(_cursor.f64()));
        return true;
    default:
        break;
    }
    // Codes below 0x20 not handled above, and any code of 0x80 or more, are unknown.
    if (ptg < 0x20 || ptg >= 0x80)
        return fail(QStringLiteral("неизвестная лексема 0x%1").arg(ptg, 2, 16, QLatin1Char('0')));

    // The three operand classes share one meaning: 0x24, 0x44 and 0x64 all become 0x24.
    const int base = (ptg & 0x1F) | 0x20;
    switch (base) {
    case 0x20:
        _cursor.skip(7);
        return array_constant();
    // Calls with a fixed argument count, which the function table supplies.
    case 0x21: {
        const int number = _cursor.u16();
        const int count = XlsFunctionTable::fixed_arguments(number);
        if (count < 0)
            return fail(QStringLiteral("неизвестная функция № %1").arg(number));
        return call(XlsFunctionTable::name(number), count);
    }
    case 0x22: {
        // The low seven bits are the argument count; the top bit plays no part here.
        const int count = _cursor.u8() & 0x7F;
        const int number = _cursor.u16();
        if (number & 0x8000)
            return fail(QStringLiteral("команда макросов"));
        // The name is the first of the `count` pieces; it is removed and the rest become the
        // arguments.
        if (number == 0xFF) {
            // The function's name is the first argument, a name token of its own.
            if (count < 1 || std::size_t(count) > _stack.size())
                return fail(QStringLiteral("не хватает аргументов функции"));
            // Trimming drops spacing that attribute tokens may have put in front of the name
            // piece.
            QString name = _stack[_stack.size() - std::size_t(count)].trimmed();
            // Functions newer than the format travel as names with the prefix that marks them.
            if (name.startsWith(QLatin1String("_xlfn."), Qt::CaseInsensitive))
                name = name.mid(6);
            if (name.isEmpty())
                return fail(QStringLiteral("функция без имени"));
            // Removes only the name piece, leaving its count − 1 arguments on top of the stack.
            _stack.erase(_stack.end() - count);
            return call(name, count - 1);
        }
        const QString name = XlsFunctionTable::name(number);
        if (name.isEmpty())
            return fail(QStringLiteral("неизвестная функция № %1").arg(number));
        return call(name, count);
    }
    case 0x23: {
        const int index = _cursor.u16();
        // The rest of the token is skipped: two bytes in the later form, twelve in the older.
        _cursor.skip(_later ? 2 : 12);
        // Name indices count from 1: index 1 is names[0]; an empty entry counts as missing.
        if (index < 1 || index > _workbook.names.size() || _workbook.names.at(index - 1).isEmpty())
            return fail(QStringLiteral("ссылка на имя, которого нет"));
        push(_workbook.names.at(index - 1));
        return true;
    }
    case 0x24:
    case 0x2C:
        push(cell_text(reference(base == 0x2C)));
        return true;
    case 0x25:
    case 0x2D: {
        const auto [first, last] = area(base == 0x2D);
        push(area_text(first, last));
        return true;
    }
    // The same base also covers the ptgs 0x46 and 0x66; only they consume extra-block entries.
    case 0x26:
    case 0x27:
    case 0x28:
    case 0x2E:
    case 0x2F:
        // The cached outcome of the subexpression that follows; the tokens after it say the same.
        _cursor.skip(6);
        // Skipping this token's extra entries keeps the extra cursor aligned for array constants
        // that come later.
        if (base == 0x26) {
            const int count = _extra_cursor.u16();
            _extra_cursor.skip(std::int64_t(count) * (_later ? 8 : 6));
        }
        return true;
    // Two bytes skipped; the token adds nothing to the text.
    case 0x29:
        _cursor.skip(2);
        return true;
    // A reference to a deleted cell still carries its body, which is skipped before "#REF!" is
    // pushed.
    case 0x2A:
        _cursor.skip(_later ? 4 : 3);
        push(QStringLiteral("#REF!"));
        return true;
    case 0x2B:
        _cursor.skip(_later ? 8 : 6);
        push(QStringLiteral("#REF!"));
        return true;
    // Names resolved through a span: names of this workbook and of add-ins are found; those of any
    // other book fail.
    case 0x39: {
        if (!_later)
            return fail(QStringLiteral("имя из другой книги"));
        const int span = _cursor.u16();
        const int index = _cursor.u16();
        _cursor.skip(2);
        if (span < 0 || span >= _workbook.spans.size())
            return fail(QStringLiteral("ссылка на имя, которого нет"));
        const int book = _workbook.spans.at(span).book;
        if (book < 0 || book >= _workbook.books.size())
            return fail(QStringLiteral("ссылка на имя, которого нет"));
        const XlsFormulaDecoder::Book &entry = _workbook.books.at(book);
        QString name;
        if (entry.kind == XlsFormulaDecoder::Book::Kind::self && index >= 1
            && index <= _workbook.names.size())
            name = _workbook.names.at(index - 1);
        else if (entry.kind == XlsFormulaDecoder::Book::Kind::add_ins && index >= 1
                 && index <= entry.names.size())
            name = entry.names.at(index - 1);
        else
            return fail(QStringLiteral("имя из другой книги"));
        if (name.isEmpty())
            return fail(QStringLiteral("ссылка на имя, которого нет"));
        push(name);
        return true;
    }
    // References into other sheets: 0x3A and 0x3C are cells, 0x3B and 0x3D are areas.
    case 0x3A:
    case 0x3B:
    case 0x3C:
    case 0x3D: {
        const int span = _cursor.u16();
        // The older form has eight bytes between the index and the sheet numbers.
        if (!_later)
            _cursor.skip(8);
        QString prefix;
        bool deleted = false;
        if (!span_prefix(span, &prefix, &deleted))
            return false;
        QString text;
        if (base == 0x3A || base == 0x3C) {
            const Reference ref = reference(false);
            text = cell_text(ref);
        } else {
            const auto [first, last] = area(false);
            text = area_text(first, last);
        }
        // The body is read even when the result is "#REF!", so the cursor stays on the next token;
        // 0x3C and 0x3D always give "#REF!".
        if (deleted || base >= 0x3C)
            push(QStringLiteral("#REF!"));
        else
            push(prefix + text);
        return true;
    }
    default:
        return fail(QStringLiteral("неизвестная лексема 0x%1").arg(ptg, 2, 16, QLatin1Char('0')));
    }
}
