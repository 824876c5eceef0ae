/*
 * Turns a parsed formula back into text. print() reads the nodes as a postfix sequence and keeps
 * one string per operand on a stack. Values and references push a string, unary operators change
 * the top entry, and binary operators, calls and unions replace their operands with the joined
 * text, so the last entry is the whole formula. file_text() keeps the text as written and replaces
 * only function names that differ from their file names and the structured references the file
 * format cannot hold. References, sheet names and structured references have their own printers,
 * which both paths share.
 */
#include "formula/formulatree.h"

#include "formula/formulafunctions.h"
#include "formula/formulaparser.h"
#include "formula/numbertext.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Gives the text of each binary operator; any other op gives an empty string, because print()
// writes those itself.
const char *operator_text(FormulaTree::Op op)
{
    using Op = FormulaTree::Op;
    switch (op) {
    case Op::Range:
        return ":";
    case Op::Power:
        return "^";
    case Op::Multiply:
        return "*";
    case Op::Divide:
        return "/";
    case Op::Add:
        return "+";
    case Op::Subtract:
        return "-";
    case Op::Concat:
        return "&";
    case Op::Equal:
        return "=";
    case Op::NotEqual:
        return "<>";
    case Op::Less:
        return "<";
    case Op::Greater:
        return ">";
    case Op::LessEqual:
        return "<=";
    case Op::GreaterEqual:
        return ">=";
    default:
        return "";
    }
}

QString print_number(double value)
{
    // Whole numbers as plain digits while those stay short; the rest in the round-trip form.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return NumberText::display(value);
    // Numbers that are not whole, such as 0.5, and large whole numbers, such as 1e20, go through
    // NumberText::format.
    return NumberText::format(value);
}

QString print_text(const QString &text)
{
    QString out = text;
    // Quotes inside the text are doubled, so He said "hi" prints as "He said ""hi""".
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString print_value(const FormulaValue &value)
{
    switch (value.kind()) {
    case FormulaValue::Kind::Number:
        return print_number(value.as_number());
    case FormulaValue::Kind::Text:
        return print_text(value.as_text());
    case FormulaValue::Kind::Boolean:
        return value.as_boolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case FormulaValue::Kind::Error:
        return FormulaValue::error_text(value.error_code());
    // Any other kind of value prints as an empty string.
    default:
        return QString();
    }
}

} // namespace

QString FormulaTree::column_letters(int col)
{
    QString letters;
    // Writes the column number plus one in bijective base 26: 0 gives A and 25 gives Z. 26 gives
    // AA, because 27 leaves 0 (A) and then 1 (A). 701 gives ZZ.
    for (int n = col + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar('A' + (n - 1) % 26));
    return letters;
}

QString FormulaTree::quote_sheet(const QString &name)
{
    // A name that needs quotes has its apostrophes doubled and is wrapped in apostrophes, so Bob's
    // becomes 'Bob''s'.
    if (FormulaParser::is_plain_sheet_name(name))
        return name;
    QString escaped = name;
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString FormulaTree::print_reference(const Reference &ref, bool file_form)
{
    // A sheet marked as implied prints no prefix, but a span of sheets on a reference that has a
    // sheet always prints one, set just below.
    QString prefix = ref.has_sheet && !ref.sheet_implied ? quote_sheet(ref.sheet) + QLatin1Char('!')
                                                         : QString();
    if (ref.has_sheet && !ref.last_sheet.isEmpty()) {
        // A span of sheets is quoted as a whole where either name needs quotes.
        const QString span = ref.sheet + QLatin1Char(':') + ref.last_sheet;
        // The span prints unquoted, as First:Last!, only when both names are plain. Otherwise the
        // whole span is wrapped in apostrophes, as 'First:Last'!.
        prefix = (FormulaParser::is_plain_sheet_name(ref.sheet)
                          && FormulaParser::is_plain_sheet_name(ref.last_sheet)
                      ? span
                      : quote_sheet(span))
                 + QLatin1Char('!');
    }
    // Rows and columns are stored from 0 and printed from 1, so left 0 and top 4, both absolute,
    // print as $A$5.
    auto column = [](int col, bool absolute) {
        return (absolute ? QStringLiteral("$") : QString()) + column_letters(col);
    };
    auto row = [](int r, bool absolute) {
        return (absolute ? QStringLiteral("$") : QString()) + QString::number(r + 1);
    };
    QString first;
    QString second;
    switch (ref.shape) {
    case Reference::Shape::Cell:
        // A single cell has no second half after a colon.
        return prefix + column(ref.left, ref.left_absolute) + row(ref.top, ref.top_absolute);
    case Reference::Shape::Area:
        first = column(ref.left, ref.left_absolute) + row(ref.top, ref.top_absolute);
        second = column(ref.right, ref.right_absolute) + row(ref.bottom, ref.bottom_absolute);
        break;
    case Reference::Shape::Columns:
        first = column(ref.left, ref.left_absolute);
        second = column(ref.right, ref.right_absolute);
        break;
    case Reference::Shape::Rows:
        first = row(ref.top, ref.top_absolute);
        second = row(ref.bottom, ref.bottom_absolute);
        break;
    }
    // The prefix is repeated after the colon, as in Лист1!A1:Лист1!B2, only when the reference had
    // it on both ends and the text is not meant for the file.
    return prefix + first + QLatin1Char(':')
           + (ref.sheet_on_both_ends && !file_form ? prefix : QString()) + second;
}

QString FormulaTree::file_text(QStringView written, const QString &own_table) const
{
    // `calls` pairs each node whose span gets replaced with that span's start in `written`.
    // `replaced` holds the new text of a structured reference, by node index.
    std::vector<std::pair<int, int>> calls;
    std::vector<QString> replaced(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node &node = nodes[i];
        // The format has no "@" and no reference without its table: those are spelt out.
        if (node.op == Op::Structured && node.start >= 0
            && node.start + node.length <= written.size()) {
            Structured reference = structured[static_cast<size_t>(node.index)];
            const QStringView text = written.mid(node.start, node.length);
            // A structured reference is spelt out in file form when it lacks a table and
            // `own_table` supplies one, or when its written text contains "@". Otherwise it stays
            // as written.
            if (reference.table.isEmpty() && !own_table.isEmpty())
                reference.table = own_table;
            else if (!text.contains(QLatin1Char('@')))
                continue;
            replaced[i] = print_structured(reference, true);
            calls.emplace_back(node.start, static_cast<int>(i));
            continue;
        }
        if (node.op != Op::Call || node.function < 0 || node.start < 0
            || node.start + node.length > written.size())
            continue;
        // A call is replaced only where its written span differs from its function's file name; a
        // call to no known function stays as typed.
        if (written.mid(node.start, node.length) != FormulaFunctions::file_name(node.function))
            calls.emplace_back(node.start, static_cast<int>(i));
    }
    // With nothing to replace, the text comes back exactly as written.
    if (calls.empty())
        return written.toString();
    // Once sorted by start, the spans are spliced in order, and the text between them is copied as
    // written.
    std::sort(calls.begin(), calls.end());
    QString out;
    int last = 0;
    for (const auto &call : calls) {
        const Node &node = nodes[static_cast<size_t>(call.second)];
        out.append(written.mid(last, node.start - last));
        if (node.op == Op::Structured)
            out.append(replaced[static_cast<size_t>(call.second)]);
        else
            out.append(FormulaFunctions::file_name(node.function));
        last = node.start + node.length;
    }
    out.append(written.mid(last));
    return out;
}

QString FormulaTree::print(bool file_form) const
{
    std::vector<QString> stack;
    // A whole number beside a range's colon would read back as a row (1:3 are whole rows): it
    // keeps a decimal point, as 1.0:3 does when typed.
    const auto keep_number = [&](size_t operand, QString &text) {
        if (nodes[operand].op != Op::Number)
            return;
        // Only a number printed in plain digits gets the point added; a text with any other
        // character, such as an exponent, stays as it is.
        for (const QChar c : text) {
            if (!c.isDigit())
                return;
        }
        text += QLatin1String(".0");
    };
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node &node = nodes[i];
        switch (node.op) {
        case Op::Number:
            stack.push_back(print_number(node.number));
            break;
        case Op::Text:
            stack.push_back(print_text(texts[static_cast<size_t>(node.index)]));
            break;
        case Op::Boolean:
            stack.push_back(node.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            break;
        case Op::Error:
            stack.push_back(
                FormulaValue::error_text(static_cast<FormulaValue::Error>(node.number)));
            break;
        case Op::Reference:
            stack.push_back(
                print_reference(references[static_cast<size_t>(node.index)], file_form));
            break;
        case Op::Name:
            stack.push_back(
                (node.qualifier >= 0
                     ? quote_sheet(texts[static_cast<size_t>(node.qualifier)]) + QLatin1Char('!')
                     : QString())
                + texts[static_cast<size_t>(node.index)]);
            break;
        case Op::Missing:
            stack.emplace_back();
            break;
        case Op::Array: {
            QString out = QStringLiteral("{");
            // Items are stored row by row starting at node.index, so row r and column c is item
            // index + r × columns + c. Rows are joined by ";" and the items in a row by ",".
            for (int r = 0; r < node.count; ++r) {
                if (r > 0)
                    out += QLatin1Char(';');
                for (int c = 0; c < node.columns; ++c) {
                    if (c > 0)
                        out += QLatin1Char(',');
                    out += print_value(
                        array_items[static_cast<size_t>(node.index + r * node.columns + c)]);
                }
            }
            stack.push_back(out + QLatin1Char('}'));
            break;
        }
        // Unary nodes change the text on top of the stack in place.
        case Op::Paren:
            stack.back() = QLatin1Char('(') + stack.back() + QLatin1Char(')');
            break;
        case Op::Negate:
            stack.back().prepend(QLatin1Char('-'));
            break;
        case Op::Plus:
            stack.back().prepend(QLatin1Char('+'));
            break;
        case Op::Percent:
            stack.back().append(QLatin1Char('%'));
            break;
        case Op::Call: {
            // In the file form a known function prints its file name; otherwise the call prints
            // the name kept in texts.
            QString out
                = (file_form && node.function >= 0 ? FormulaFunctions::file_name(node.function)
                                                   : texts[static_cast<size_t>(node.index)])
                  + QLatin1Char('(');
            // The last node.count stack entries are the arguments, in order, and a count of zero
            // gives F(). A Missing argument pushed an empty string, so F(1,,2) prints back as
            // typed.
            const size_t first = stack.size() - static_cast<size_t>(node.count);
            for (size_t i = first; i < stack.size(); ++i) {
                if (i > first)
                    out += QLatin1Char(',');
                out += stack[i];
            }
            stack.resize(first);
            stack.push_back(out + QLatin1Char(')'));
            break;
        }
        case Op::Union: {
            const size_t first = stack.size() - static_cast<size_t>(node.count);
            QString out;
            // A union's parts are joined by commas with no parentheses added; any parentheses
            // around it come from a Paren node.
            for (size_t k = first; k < stack.size(); ++k)
                out += (k > first ? QStringLiteral(",") : QString()) + stack[k];
            stack.resize(first);
            stack.push_back(out);
            break;
        }
        case Op::Structured:
            stack.push_back(print_structured(structured[static_cast<size_t>(node.index)]));
            break;
        case Op::Intersect: {
            // An intersection prints as its two operands with a blank between them.
            QString right = std::move(stack.back());
            stack.pop_back();
            stack.back() += QLatin1Char(' ') + right;
            break;
        }
        default: {
            QString right = std::move(stack.back());
            stack.pop_back();
            // The right operand ends at node i-1. The left operand ends just before the right
            // operand's nodes[i-1].size nodes, so both operands can be checked for whole numbers.
            if (node.op == Op::Range) {
                keep_number(i - 1, right);
                keep_number(i - 1 - static_cast<size_t>(nodes[i - 1].size), stack.back());
            }
            stack.back() += QLatin1String(operator_text(node.op)) + right;
            break;
        }
        }
    }
    // An empty tree prints as an empty string.
    return stack.empty() ? QString() : stack.back();
}

namespace {
// A column's name inside brackets: the characters that would end or open a part quoted.
QString escaped_column(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        // An apostrophe goes before each [, ], # and ' in a column name, so Q[1] becomes Q'[1'].
        if (c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('#')
            || c == QLatin1Char('\''))
            out += QLatin1Char('\'');
        out += c;
    }
    return out;
}

// Whether a name may stand alone in one pair of brackets (Table1[Sales], [@Sales]): the
// characters that would read as a list, a span or a special item need a pair of their own.
bool plain_column(const QString &name)
{
    // An empty name, or one with a leading or trailing blank, needs brackets of its own, as does a
    // name holding a comma, colon, @, line feed or tab.
    if (name.isEmpty() || name.startsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char(' ')))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char(',') || c == QLatin1Char(':') || c == QLatin1Char('@')
            || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            return false;
    }
    return true;
}
} // namespace

QString FormulaTree::print_structured(const Structured &reference, bool file_form)
{
    QString columns;
    // The column part is [First], or [First]:[Last] for a span, and it stays empty when the
    // reference names no column.
    if (!reference.first_column.isEmpty() || !reference.last_column.isEmpty()) {
        columns = QLatin1Char('[') + escaped_column(reference.first_column) + QLatin1Char(']');
        if (!reference.last_column.isEmpty())
            columns
                += QLatin1String(":[") + escaped_column(reference.last_column) + QLatin1Char(']');
    }
    const bool one_column = !columns.isEmpty() && reference.last_column.isEmpty()
                            && plain_column(reference.first_column);
    QString out = reference.table + QLatin1Char('[');
    // In the file form, this row is written as the item [#This Row]: Table1[[#This Row],[Sales]],
    // or Table1[#This Row] without a column.
    if (reference.items == Structured::ThisRow && file_form) {
        if (columns.isEmpty())
            return out + QLatin1String("#This Row]");
        return out + QLatin1String("[#This Row],") + columns + QLatin1Char(']');
    }
    // Outside the file form, this row is written as @: Table1[@Sales], Table1[@[Sales]:[Cost]], or
    // Table1[@] with no column.
    if (reference.items == Structured::ThisRow) {
        out += QLatin1Char('@');
        if (one_column)
            out += escaped_column(reference.first_column);
        else
            out += columns;
        return out + QLatin1Char(']');
    }
    // With no special items the result is Table1[Sales], Table1[[Sales]:[Cost]], or Table1[] when
    // there is no column.
    if (reference.items == 0) {
        if (one_column)
            out += escaped_column(reference.first_column);
        else
            out += columns;
        return out + QLatin1Char(']');
    }
    static const struct
    {
        int item;
        const char *name;
    } items[] = {{Structured::All, "#All"},
                 {Structured::Headers, "#Headers"},
                 {Structured::Data, "#Data"},
                 {Structured::Totals, "#Totals"}};
    QStringList parts;
    for (const auto &entry : items) {
        // Each set item bit adds its part, always in the order All, Headers, Data, Totals, with
        // the columns after them.
        if (reference.items & entry.item)
            parts.append(QLatin1Char('[') + QLatin1String(entry.name) + QLatin1Char(']'));
    }
    if (!columns.isEmpty())
        parts.append(columns);
    // A lone special item needs no inner brackets: [#All] without its opening bracket gives
    // Table1[#All]. Several parts print as Table1[[#Headers],[#Data],[Sales]].
    if (parts.size() == 1 && columns.isEmpty())
        return out + parts.first().mid(1);
    return out + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}
