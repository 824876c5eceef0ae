/*
 * Computes a parsed formula tree to one value, reading cells through a CellSource. The tree's
 * nodes are in postfix order, and value_of_tree runs them on a value stack. Literals and
 * references push values, operators pop their operands, calls hand their arguments to
 * FormulaFunctions, and defined names evaluate their own trees recursively under a depth limit. A
 * reference stays an area until an operator or conversion needs its cells. numeric, textual,
 * logical and scalar then read a range of several cells at the formula's own row or column. In
 * array context, and on arrays, operators are applied item by item. evaluate and
 * evaluate_array_element turn the final value into one cell's result.
 */
#include "formula/formulaevaluator.h"

#include "formula/cellsource.h"
#include "formula/definednames.h"
#include "formula/formulafunctions.h"
#include "formula/numbertext.h"
#include "formula/workbooktables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using Op = FormulaTree::Op;
using Error = FormulaValue::Error;

// Infinities and NaN from arithmetic become #NUM!, e.g. 1e308 * 10.
FormulaValue number_or_error(double value)
{
    if (!std::isfinite(value))
        return FormulaValue::error(Error::Num);
    return FormulaValue::number(value);
}

FormulaValue arithmetic(Op op, double a, double b)
{
    switch (op) {
    case Op::Add:
        return number_or_error(a + b);
    case Op::Subtract:
        return number_or_error(a - b);
    case Op::Multiply:
        return number_or_error(a * b);
    case Op::Divide:
        if (b == 0)
            return FormulaValue::error(Error::DivZero);
        return number_or_error(a / b);
    case Op::Power:
        // 0^0 is #NUM! and 0 to a negative power is #DIV/0!. A negative base with a fractional
        // power gives NaN from pow, which number_or_error turns into #NUM!.
        if (a == 0 && b == 0)
            return FormulaValue::error(Error::Num);
        if (a == 0 && b < 0)
            return FormulaValue::error(Error::DivZero);
        return number_or_error(std::pow(a, b));
    default:
        return FormulaValue::error(Error::Value);
    }
}

bool is_comparison(Op op)
{
    return op == Op::Equal || op == Op::NotEqual || op == Op::Less || op == Op::Greater
           || op == Op::LessEqual || op == Op::GreaterEqual;
}

// order is -1, 0 or 1 from compare. The default branch serves GreaterEqual, the only comparison
// left.
FormulaValue compared(Op op, int order)
{
    switch (op) {
    case Op::Equal:
        return FormulaValue::boolean(order == 0);
    case Op::NotEqual:
        return FormulaValue::boolean(order != 0);
    case Op::Less:
        return FormulaValue::boolean(order < 0);
    case Op::Greater:
        return FormulaValue::boolean(order > 0);
    case Op::LessEqual:
        return FormulaValue::boolean(order <= 0);
    default:
        return FormulaValue::boolean(order >= 0);
    }
}

// Two values combined by a binary operator. Arithmetic reads an operand that is a cell as a
// number; comparisons and & see its own kind.
FormulaValue binary(Op op, const FormulaValue &a, const FormulaValue &b, CellSource &source)
{
    // Comparisons return the left error before the right one. Otherwise they compare the values as
    // their own kinds, with no conversion.
    if (is_comparison(op)) {
        if (a.is_error())
            return a;
        if (b.is_error())
            return b;
        return compared(op, FormulaEvaluator::compare(a, b));
    }
    if (op == Op::Concat) {
        // Numbers join as general_text gives them: 1/3 & "" is "0.333333333333333".
        const FormulaValue left = FormulaEvaluator::textual(a, source);
        if (left.is_error())
            return left;
        const FormulaValue right = FormulaEvaluator::textual(b, source);
        if (right.is_error())
            return right;
        return FormulaValue::text(left.as_text() + right.as_text());
    }
    const FormulaValue left = FormulaEvaluator::numeric(a, source);
    if (left.is_error())
        return left;
    const FormulaValue right = FormulaEvaluator::numeric(b, source);
    if (right.is_error())
        return right;
    return arithmetic(op, left.as_number(), right.as_number());
}

FormulaValue unary(Op op, const FormulaValue &value, CellSource &source)
{
    // Every operand is read as a number first, so "abc"% is #VALUE!. Any operator other than
    // Negate divides by 100: 50% is 0.5.
    const FormulaValue number = FormulaEvaluator::numeric(value, source);
    if (number.is_error())
        return number;
    if (op == Op::Negate)
        return FormulaValue::number(-number.as_number());
    return FormulaValue::number(number.as_number() / 100);
}

// A reference as an array of its cells within the sheet: numbers as arithmetic reads them, or
// the cells' own values.
FormulaValue as_array(const FormulaValue &value, CellSource &source, bool for_arithmetic)
{
    // Values that are not references, arrays included, pass through unchanged.
    if (!value.is_reference())
        return value;
    const FormulaValue::Area &area = value.area();
    auto items = std::make_shared<FormulaValue::Array>();
    items->rows = area.rows();
    items->columns = area.columns();
    const int rows = source.sheet_rows(area.sheet);
    const int columns = source.sheet_columns(area.sheet);
    // A whole column of an ordinary sheet holds a million rows: the cells beyond the sheet are
    // empty and stay out of the array.
    items->rows = std::max(0, std::min(area.bottom, rows - 1) - area.top + 1);
    items->columns = std::max(0, std::min(area.right, columns - 1) - area.left + 1);
    items->items.reserve(static_cast<size_t>(items->rows) * static_cast<size_t>(items->columns));
    for (int r = 0; r < items->rows; ++r) {
        for (int c = 0; c < items->columns; ++c) {
            const int row = area.top + r;
            const int col = area.left + c;
            // Arithmetic wants the cells as arithmetic reads them. Comparisons and & want the
            // cells' own values.
            items->items.push_back(for_arithmetic ? source.arithmetic_value(area.sheet, row, col)
                                                  : source.cell(area.sheet, row, col));
        }
    }
    // An area lying wholly beyond the sheet gives #VALUE! rather than an empty array.
    if (items->rows == 0 || items->columns == 0)
        return FormulaValue::error(Error::Value);
    return FormulaValue::array(std::move(items));
}

// An operator applied item by item: arrays of different sizes give #N/A where one has no item.
template <typename Apply>
FormulaValue per_item(const FormulaValue &a, const FormulaValue &b, Apply apply)
{
    // A scalar counts as 1 by 1, and a single row or column repeats across the other dimension:
    // {1;2;3} + {10,20} gives 3 rows by 2 columns of a[r] + b[c]. {1,2} + {1,2,3} gives #N/A in
    // the third column.
    const int a_rows = a.is_array() ? a.items().rows : 1;
    const int a_cols = a.is_array() ? a.items().columns : 1;
    const int b_rows = b.is_array() ? b.items().rows : 1;
    const int b_cols = b.is_array() ? b.items().columns : 1;
    auto items = std::make_shared<FormulaValue::Array>();
    items->rows = std::max(a_rows, b_rows);
    items->columns = std::max(a_cols, b_cols);
    auto pick = [](const FormulaValue &v, int rows, int cols, int r, int c, bool *missing) {
        if (!v.is_array())
            return v;
        if (rows == 1)
            r = 0;
        if (cols == 1)
            c = 0;
        if (r >= rows || c >= cols) {
            *missing = true;
            // The empty value is never used, because missing turns the item into #N/A.
            return FormulaValue();
        }
        return v.items().at(r, c);
    };
    for (int r = 0; r < items->rows; ++r) {
        for (int c = 0; c < items->columns; ++c) {
            bool missing = false;
            const FormulaValue x = pick(a, a_rows, a_cols, r, c, &missing);
            const FormulaValue y = pick(b, b_rows, b_cols, r, c, &missing);
            items->items.push_back(missing ? FormulaValue::error(Error::NA) : apply(x, y));
        }
    }
    return FormulaValue::array(std::move(items));
}

FormulaValue range_of(const FormulaValue &a, const FormulaValue &b)
{
    if (a.is_error())
        return a;
    if (b.is_error())
        return b;
    if (!a.is_reference() || !b.is_reference())
        return FormulaValue::error(Error::Value);
    const FormulaValue::Area &x = a.area();
    const FormulaValue::Area &y = b.area();
    if (x.sheet != y.sheet)
        return FormulaValue::error(Error::Ref);
    // The smallest area holding both: B2:C3 with A5 gives A2:C5. Sheets compare equal because the
    // own sheet is always written as -1.
    return FormulaValue::reference({x.sheet, std::min(x.top, y.top), std::min(x.left, y.left),
                                    std::max(x.bottom, y.bottom), std::max(x.right, y.right)});
}

// The cells two references have in common; #NULL! where they have none.
FormulaValue intersection_of(const FormulaValue &a, const FormulaValue &b)
{
    if (a.is_error())
        return a;
    if (b.is_error())
        return b;
    if (!a.is_reference() || !b.is_reference())
        return FormulaValue::error(Error::Value);
    const FormulaValue::Area &x = a.area();
    const FormulaValue::Area &y = b.area();
    const FormulaValue::Area common{x.sheet, std::max(x.top, y.top), std::max(x.left, y.left),
                                    std::min(x.bottom, y.bottom), std::min(x.right, y.right)};
    // Different sheets or disjoint areas, e.g. A1:B2 and C3, have no common cell.
    if (x.sheet != y.sheet || common.top > common.bottom || common.left > common.right)
        return FormulaValue::error(Error::Null);
    return FormulaValue::reference(common);
}

// References joined into one, for the functions that read all their values: one row of every
// cell's value in the order written. The first error among the parts is the value.
FormulaValue union_of(const FormulaValue *parts, int count, CellSource &source)
{
    auto items = std::make_shared<FormulaValue::Array>();
    for (int i = 0; i < count; ++i) {
        const FormulaValue &part = parts[i];
        if (part.is_error())
            return part;
        if (!part.is_reference())
            return FormulaValue::error(Error::Value);
        // for_each clips each part to its sheet, so cells beyond the last row add nothing.
        FormulaEvaluator::for_each(part, source, [&](const FormulaValue &value) {
            items->items.push_back(value);
            return true;
        });
    }
    items->rows = 1;
    items->columns = static_cast<int>(items->items.size());
    // Parts that hold no cell at all after clipping give #NULL!.
    if (items->columns == 0)
        return FormulaValue::error(Error::Null);
    return FormulaValue::array(std::move(items));
}

FormulaValue reference_of(const FormulaTree::Reference &ref, CellSource &source)
{
    // A span of sheets means something only to the functions that take it apart.
    if (!ref.last_sheet.isEmpty())
        return FormulaValue::error(Error::Ref);
    // -1 stands for the formula's own sheet. A reference that names its own sheet is stored the
    // same way, so both spellings compare equal in range_of and intersection_of.
    int sheet = -1;
    if (ref.has_sheet) {
        sheet = source.find_sheet(ref.sheet);
        if (sheet < 0)
            return FormulaValue::error(Error::Ref);
        if (sheet == source.own_sheet())
            sheet = -1;
    }
    // A range written upwards or leftwards (A4:A1) names the same cells as A1:A4.
    return FormulaValue::reference({sheet, std::min(ref.top, ref.bottom),
                                    std::min(ref.left, ref.right), std::max(ref.top, ref.bottom),
                                    std::max(ref.left, ref.right)});
}

// The cells of a table that a structured reference names, for the formula where it stands.
FormulaValue structured_of(const FormulaTree::Structured &ref, CellSource &source)
{
    const WorkbookTables *tables = source.tables();
    if (!tables)
        return FormulaValue::error(Error::Ref);
    WorkbookTables::Cells cells;
    Error error;
    // The formula's own sheet, row and column go along to resolve. On failure resolve reports
    // which error to give.
    if (!tables->resolve(ref, source.own_sheet(), source.own_row(), source.own_column(), &cells,
                         &error))
        return FormulaValue::error(error);
    return FormulaValue::reference({cells.sheet == source.own_sheet() ? -1 : cells.sheet, cells.top,
                                    cells.left, cells.bottom, cells.right});
}

} // namespace

QString FormulaEvaluator::general_text(double value)
{
    // Zero has no logarithm, so it is answered before the exponent is taken.
    if (value == 0)
        return QStringLiteral("0");
    // Fifteen significant digits, as spreadsheet programs turn numbers into text.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", value);
    // Reading back the 15-digit text rounds the value first, so the exponent reflects any carry
    // the rounding made.
    const double rounded = std::strtod(buffer, nullptr);
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(rounded))));
    // Values of 1e21 and above or below 1e-9 are written as a mantissa without trailing zeros and
    // a signed exponent of at least two digits: 1.5e25 gives "1.5E+25".
    if (exponent >= 21 || exponent < -9) {
        std::snprintf(buffer, sizeof buffer, "%.14E", rounded);
        QString text = QString::fromLatin1(buffer);
        const int e = text.indexOf(QLatin1Char('E'));
        QString mantissa = text.left(e);
        while (mantissa.endsWith(QLatin1Char('0')))
            mantissa.chop(1);
        if (mantissa.endsWith(QLatin1Char('.')))
            mantissa.chop(1);
        const int power = text.mid(e + 1).toInt();
        return mantissa + QStringLiteral("E")
               + (power < 0 ? QStringLiteral("-") : QStringLiteral("+"))
               + QStringLiteral("%1").arg(std::abs(power), 2, 10, QLatin1Char('0'));
    }
    // Otherwise 14 - exponent decimals keep 15 significant digits, and trailing zeros go: 0.1+0.2
    // gives "0.3".
    std::snprintf(buffer, sizeof buffer, "%.*f", std::max(0, 14 - exponent), rounded);
    QString text = QString::fromLatin1(buffer);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

FormulaValue FormulaEvaluator::scalar(const FormulaValue &value, CellSource &source)
{
    if (value.is_array()) {
        const auto &items = value.items();
        // An array stands for its first item. An empty array is #VALUE!.
        return items.items.empty() ? FormulaValue::error(Error::Value) : items.items.front();
    }
    if (!value.is_reference())
        return value;
    const FormulaValue::Area &area = value.area();
    int row = area.top;
    int col = area.left;
    // A range of one column is read at the formula's own row, and one of one row at its own
    // column. A formula in row 5 reading A1:A10 gets A5, while one in row 12 gets #VALUE!, as does
    // any block of several rows and columns.
    if (area.rows() > 1) {
        row = source.own_row();
        if (area.columns() > 1 || row < area.top || row > area.bottom)
            return FormulaValue::error(Error::Value);
    } else if (area.columns() > 1) {
        col = source.own_column();
        if (col < area.left || col > area.right)
            return FormulaValue::error(Error::Value);
    }
    return source.cell(area.sheet, row, col);
}

FormulaValue FormulaEvaluator::numeric(const FormulaValue &value, CellSource &source)
{
    switch (value.kind()) {
    case FormulaValue::Kind::Number:
        return value;
    case FormulaValue::Kind::Empty:
        return FormulaValue::number(0);
    case FormulaValue::Kind::Boolean:
        return FormulaValue::number(value.as_boolean() ? 1 : 0);
    case FormulaValue::Kind::Error:
        return value;
    case FormulaValue::Kind::Text: {
        const auto number = NumberText::read(value.as_text());
        if (!number)
            return FormulaValue::error(Error::Value);
        return FormulaValue::number(*number);
    }
    case FormulaValue::Kind::Reference: {
        // A cell reads in arithmetic as its text reads as a number, an error as itself: anything
        // else reads 0.
        const FormulaValue::Area &area = value.area();
        // A single cell is read directly.
        if (area.rows() == 1 && area.columns() == 1)
            return source.arithmetic_value(area.sheet, area.top, area.left);
        // scalar catches a position outside the range and an error in the cell. The same cell is
        // then read again the arithmetic way, so its text converts like a number.
        const FormulaValue cell = scalar(value, source);
        if (cell.is_error())
            return cell;
        int row = area.top;
        int col = area.left;
        if (area.rows() > 1)
            row = source.own_row();
        else
            col = source.own_column();
        return source.arithmetic_value(area.sheet, row, col);
    }
    case FormulaValue::Kind::Array:
        // An array reads as its first item converted the same way.
        return numeric(scalar(value, source), source);
    }
    return FormulaValue::error(Error::Value);
}

FormulaValue FormulaEvaluator::textual(const FormulaValue &value, CellSource &source)
{
    switch (value.kind()) {
    case FormulaValue::Kind::Text:
    case FormulaValue::Kind::Error:
        return value;
    case FormulaValue::Kind::Empty:
        return FormulaValue::text(QString());
    case FormulaValue::Kind::Number:
        return FormulaValue::text(general_text(value.as_number()));
    case FormulaValue::Kind::Boolean:
        // Booleans become text as they are displayed.
        return FormulaValue::text(value.display());
    case FormulaValue::Kind::Reference:
    case FormulaValue::Kind::Array:
        return textual(scalar(value, source), source);
    }
    return FormulaValue::error(Error::Value);
}

FormulaValue FormulaEvaluator::logical(const FormulaValue &value, CellSource &source)
{
    switch (value.kind()) {
    case FormulaValue::Kind::Boolean:
    case FormulaValue::Kind::Error:
        return value;
    case FormulaValue::Kind::Empty:
        return FormulaValue::boolean(false);
    case FormulaValue::Kind::Number:
        return FormulaValue::boolean(value.as_number() != 0);
    case FormulaValue::Kind::Text:
        // Only the words TRUE and FALSE, in any case, become booleans. Any other text is #VALUE!.
        if (value.as_text().compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
            return FormulaValue::boolean(true);
        if (value.as_text().compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
            return FormulaValue::boolean(false);
        return FormulaValue::error(Error::Value);
    case FormulaValue::Kind::Reference:
    case FormulaValue::Kind::Array:
        return logical(scalar(value, source), source);
    }
    return FormulaValue::error(Error::Value);
}

FormulaValue FormulaEvaluator::reference(const FormulaTree::Reference &ref, CellSource &source)
{
    return reference_of(ref, source);
}

bool FormulaEvaluator::clip(const FormulaValue::Area &area,
                            CellSource &source,
                            FormulaValue::Area *out)
{
    *out = area;
    // Clamps the area to the sheet. False means nothing is left, e.g. an area wholly below the
    // last row.
    out->top = std::max(area.top, 0);
    out->left = std::max(area.left, 0);
    out->bottom = std::min(area.bottom, source.sheet_rows(area.sheet) - 1);
    out->right = std::min(area.right, source.sheet_columns(area.sheet) - 1);
    return out->top <= out->bottom && out->left <= out->right;
}

void FormulaEvaluator::for_each(const FormulaValue &value,
                                CellSource &source,
                                const std::function<bool(const FormulaValue &)> &visit)
{
    // References are visited row by row, left to right, after clipping. Arrays are visited in
    // stored order and anything else once. visit returning false stops the walk.
    if (value.is_reference()) {
        FormulaValue::Area area;
        if (!clip(value.area(), source, &area))
            return;
        for (int row = area.top; row <= area.bottom; ++row) {
            for (int col = area.left; col <= area.right; ++col) {
                if (!visit(source.cell(area.sheet, row, col)))
                    return;
            }
        }
        return;
    }
    if (value.is_array()) {
        for (const FormulaValue &item : value.items().items) {
            if (!visit(item))
                return;
        }
        return;
    }
    visit(value);
}

int FormulaEvaluator::compare(const FormulaValue &a, const FormulaValue &b)
{
    // Kinds order numbers before text before booleans before everything else, and the result is
    // -1, 0 or 1.
    auto rank = [](const FormulaValue &v) {
        switch (v.kind()) {
        case FormulaValue::Kind::Number:
            return 0;
        case FormulaValue::Kind::Text:
            return 1;
        case FormulaValue::Kind::Boolean:
            return 2;
        default:
            return 3;
        }
    };
    FormulaValue x = a;
    FormulaValue y = b;
    // An empty value takes the kind of the other side.
    if (x.is_empty() && y.is_empty())
        return 0;
    // An empty value takes the other side's kind, so it equals "", FALSE and 0 alike.
    if (x.is_empty())
        x = y.is_text() ? FormulaValue::text(QString())
                        : (y.is_boolean() ? FormulaValue::boolean(false) : FormulaValue::number(0));
    if (y.is_empty())
        y = x.is_text() ? FormulaValue::text(QString())
                        : (x.is_boolean() ? FormulaValue::boolean(false) : FormulaValue::number(0));
    const int rx = rank(x);
    const int ry = rank(y);
    if (rx != ry)
        return rx < ry ? -1 : 1;
    if (x.is_text()) {
        // Text compares without regard to case.
        const int order = x.as_text().compare(y.as_text(), Qt::CaseInsensitive);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    const double p = x.as_number();
    const double q = y.as_number();
    // Numbers that differ only in their last bits, as 0.1+0.2 and 0.3 do, are equal.
    if (p == q || std::fabs(p - q) <= std::max(std::fabs(p), std::fabs(q)) * 0x1p-48)
        return 0;
    return p < q ? -1 : 1;
}

namespace {

// name_value and value_of_tree call each other, so one must be declared ahead.
FormulaValue value_of_tree(const FormulaTree &tree, CellSource &source);

// The functions that read a span of sheets (Sheet1:Sheet3!A1) as the same cells of each sheet
// from the first to the last in tab order, one argument per sheet.
bool takes_sheet_spans(QString name)
{
    static const QStringList names
        = {QStringLiteral("SUM"),       QStringLiteral("AVERAGE"), QStringLiteral("AVERAGEA"),
           QStringLiteral("COUNT"),     QStringLiteral("COUNTA"),  QStringLiteral("MAX"),
           QStringLiteral("MAXA"),      QStringLiteral("MIN"),     QStringLiteral("MINA"),
           QStringLiteral("PRODUCT"),   QStringLiteral("SUMSQ"),   QStringLiteral("STDEV"),
           QStringLiteral("STDEVA"),    QStringLiteral("STDEVP"),  QStringLiteral("STDEVPA"),
           QStringLiteral("STDEV.S"),   QStringLiteral("STDEV.P"), QStringLiteral("VAR"),
           QStringLiteral("VARA"),      QStringLiteral("VARP"),    QStringLiteral("VARPA"),
           QStringLiteral("VAR.S"),     QStringLiteral("VAR.P"),   QStringLiteral("MEDIAN"),
           QStringLiteral("COUNTBLANK")};
    // A leading "_xlfn." is ignored, so _xlfn.STDEV.S matches STDEV.S.
    if (name.startsWith(QLatin1String("_xlfn."), Qt::CaseInsensitive))
        name = name.mid(6);
    return names.contains(name, Qt::CaseInsensitive);
}

// Each argument of the call at `call` written as a span of sheets becomes the references of
// its sheets, for the functions that take spans.
void spread_sheet_spans(const FormulaTree &tree,
                        size_t call,
                        std::vector<FormulaValue> &arguments,
                        CellSource &source)
{
    // Each node's size counts the nodes of its subtree. The last argument ends just before the
    // call, and each earlier one ends just before the subtree of the one after it, so roots holds
    // the arguments last first.
    const FormulaTree::Node &node = tree.nodes[call];
    // The arguments' last nodes, from the last argument back.
    std::vector<size_t> roots;
    size_t at = call;
    for (int i = 0; i < node.count; ++i) {
        roots.push_back(at - 1);
        at -= static_cast<size_t>(tree.nodes[at - 1].size);
    }
    bool any = false;
    for (const size_t root : roots) {
        const FormulaTree::Node &argument = tree.nodes[root];
        any = any
              || (argument.op == Op::Reference
                  && !tree.references[static_cast<size_t>(argument.index)].last_sheet.isEmpty());
    }
    // Other calls keep their arguments, so a span passed to them stays the #REF! that reference_of
    // gave it.
    if (!any || !takes_sheet_spans(tree.texts[static_cast<size_t>(node.index)]))
        return;
    std::vector<FormulaValue> spread;
    for (size_t k = 0; k < arguments.size(); ++k) {
        // roots is reversed against arguments. SUM(A1, Sheet1:Sheet3!B2) becomes A1 and then B2 on
        // each of the three sheets, in tab order, even when the span is written backwards.
        const FormulaTree::Node &argument = tree.nodes[roots[arguments.size() - 1 - k]];
        const FormulaTree::Reference *ref
            = argument.op == Op::Reference ? &tree.references[static_cast<size_t>(argument.index)]
                                           : nullptr;
        if (!ref || ref->last_sheet.isEmpty()) {
            spread.push_back(std::move(arguments[k]));
            continue;
        }
        const int from = source.find_sheet(ref->sheet);
        const int to = source.find_sheet(ref->last_sheet);
        // A span naming an unknown sheet becomes a single #REF! argument.
        if (from < 0 || to < 0) {
            spread.push_back(FormulaValue::error(Error::Ref));
            continue;
        }
        for (int sheet = std::min(from, to); sheet <= std::max(from, to); ++sheet) {
            spread.push_back(FormulaValue::reference(
                {sheet == source.own_sheet() ? -1 : sheet, std::min(ref->top, ref->bottom),
                 std::min(ref->left, ref->right), std::max(ref->top, ref->bottom),
                 std::max(ref->left, ref->right)}));
        }
    }
    arguments = std::move(spread);
}

// A defined name's value as its formula gives it: a range stays a range, for the function or
// operator that takes it.
FormulaValue name_value(const FormulaTree &tree, const FormulaTree::Node &node, CellSource &source)
{
    const QString &name = tree.texts[static_cast<size_t>(node.index)];
    // The qualifier, when present, is passed with the name to defined_name.
    const QStringView qualifier = node.qualifier >= 0
                                      ? QStringView(tree.texts[static_cast<size_t>(node.qualifier)])
                                      : QStringView();
    const FormulaTree *definition = source.defined_name(name, qualifier);
    // A table's name alone is its data, where no defined name is spelt so.
    if (!definition && qualifier.isEmpty() && source.tables()) {
        FormulaTree::Structured data;
        // Tables are found by their lowercased name.
        data.table_key = name.toLower();
        if (source.tables()->find(data.table_key))
            return structured_of(data, source);
    }
    // Names that use each other in a circle never end: the depth stops them.
    static thread_local int depth = 0;
    if (!definition || depth >= DefinedNames::max_depth)
        return FormulaValue::error(Error::Name);
    ++depth;
    FormulaValue value = value_of_tree(*definition, source);
    --depth;
    return value;
}

FormulaValue value_of_tree(const FormulaTree &tree, CellSource &source)
{
    // Every node pops the operands it needs from the top and pushes its result, so one value
    // remains at the end of a whole expression.
    std::vector<FormulaValue> stack;
    stack.reserve(16);
    std::vector<FormulaValue> arguments;
    for (const FormulaTree::Node &node : tree.nodes) {
        switch (node.op) {
        case Op::Number:
            stack.push_back(FormulaValue::number(node.number));
            break;
        case Op::Text:
            stack.push_back(FormulaValue::text(tree.texts[static_cast<size_t>(node.index)]));
            break;
        case Op::Boolean:
            stack.push_back(FormulaValue::boolean(node.number != 0));
            break;
        case Op::Error:
            // An error literal keeps its Error code in the number field.
            stack.push_back(FormulaValue::error(static_cast<Error>(node.number)));
            break;
        case Op::Reference:
            stack.push_back(reference_of(tree.references[static_cast<size_t>(node.index)], source));
            break;
        case Op::Name:
            stack.push_back(name_value(tree, node, source));
            break;
        case Op::Structured:
            stack.push_back(
                structured_of(tree.structured[static_cast<size_t>(node.index)], source));
            break;
        case Op::Missing:
            // An omitted argument is an empty value.
            stack.emplace_back();
            break;
        case Op::Array: {
            auto items = std::make_shared<FormulaValue::Array>();
            items->rows = node.count;
            items->columns = node.columns;
            const auto first = tree.array_items.begin() + node.index;
            // An array literal has node.count rows and node.columns columns, taken from
            // array_items starting at node.index.
            items->items.assign(first, first + node.count * node.columns);
            stack.push_back(FormulaValue::array(std::move(items)));
            break;
        }
        case Op::Paren:
        case Op::Plus:
            // Parentheses and unary plus leave the value as it is. Unary plus does not even make
            // it a number.
            break;
        case Op::Negate:
        case Op::Percent: {
            FormulaValue &top = stack.back();
            // In array context a reference becomes an array of arithmetic values and each item is
            // negated or divided by 100. An area wholly off the sheet stays as the #VALUE! that
            // as_array gives.
            if (node.array_context && (top.is_reference() || top.is_array())) {
                const FormulaValue items = as_array(top, source, true);
                top = items.is_array() ? per_item(items, FormulaValue(),
                                                  [&](const FormulaValue &x, const FormulaValue &) {
                                                      return unary(node.op, x, source);
                                                  })
                                       : items;
            } else if (top.is_array()) {
                top = per_item(top, FormulaValue(),
                               [&](const FormulaValue &x, const FormulaValue &) {
                                   return unary(node.op, x, source);
                               });
            } else {
                // Outside array context a reference reads one cell through numeric.
                top = unary(node.op, top, source);
            }
            break;
        }
        case Op::Range: {
            // Range and intersection pop the right operand and put the result in the left one's
            // place.
            FormulaValue right = std::move(stack.back());
            stack.pop_back();
            stack.back() = range_of(stack.back(), right);
            break;
        }
        case Op::Intersect: {
            FormulaValue right = std::move(stack.back());
            stack.pop_back();
            stack.back() = intersection_of(stack.back(), right);
            break;
        }
        case Op::Union: {
            // A union takes node.count operands off the stack.
            const size_t first = stack.size() - static_cast<size_t>(node.count);
            FormulaValue joined = union_of(stack.data() + first, node.count, source);
            stack.resize(first);
            stack.push_back(std::move(joined));
            break;
        }
        case Op::Call: {
            const size_t first = stack.size() - static_cast<size_t>(node.count);
            // The arguments are moved into one vector reused across calls, and the stack is cut
            // back to below them.
            arguments.assign(std::make_move_iterator(stack.begin() + static_cast<long>(first)),
                             std::make_move_iterator(stack.end()));
            stack.resize(first);
            spread_sheet_spans(tree, static_cast<size_t>(&node - tree.nodes.data()), arguments,
                               source);
            // A negative function index marks a name with no function, which gives #NAME?.
            if (node.function < 0)
                stack.push_back(FormulaValue::error(Error::Name));
            else
                stack.push_back(FormulaFunctions::call(node.function, arguments, source));
            break;
        }
        default: {
            FormulaValue right = std::move(stack.back());
            stack.pop_back();
            FormulaValue &left = stack.back();
            // Arithmetic reads referenced cells as numbers. Comparisons and & read them as they
            // are.
            const bool arithmetic_op = !is_comparison(node.op) && node.op != Op::Concat;
            if (node.array_context && (left.is_reference() || right.is_reference())) {
                left = as_array(left, source, arithmetic_op);
                right = as_array(right, source, arithmetic_op);
                // When the left side becomes a bare error, that error is left as the operator's
                // result.
                if (left.is_error() && !left.is_array()) {
                    break;
                }
            }
            if (left.is_array() || right.is_array()) {
                const Op op = node.op;
                left = per_item(left, right, [&](const FormulaValue &x, const FormulaValue &y) {
                    return binary(op, x, y, source);
                });
            } else {
                // Comparisons and & need plain values, so a reference is first read at the
                // formula's own row or column. Arithmetic leaves references to numeric.
                if (!arithmetic_op) {
                    left = FormulaEvaluator::scalar(left, source);
                    right = FormulaEvaluator::scalar(right, source);
                }
                left = binary(node.op, left, right, source);
            }
            break;
        }
        }
    }
    // An empty tree is worth 0.
    if (stack.empty())
        return FormulaValue::number(0);
    return std::move(stack.back());
}

} // namespace

FormulaValue FormulaEvaluator::evaluate(const FormulaTree &tree, CellSource &source)
{
    // A result that is a range or array shrinks to one cell as scalar reads it. An empty result
    // shows as 0, and an infinite or NaN number as #NUM!.
    FormulaValue result = scalar(value_of_tree(tree, source), source);
    if (result.is_empty())
        return FormulaValue::number(0);
    if (result.is_number() && !std::isfinite(result.as_number()))
        return FormulaValue::error(Error::Num);
    return result;
}

FormulaValue FormulaEvaluator::evaluate_array_element(const FormulaTree &tree,
                                                      CellSource &source,
                                                      int row,
                                                      int col)
{
    FormulaValue result = value_of_tree(tree, source);
    // References become arrays of the cells' own values before the position is picked.
    if (result.is_reference())
        result = as_array(result, source, false);
    FormulaValue item;
    if (!result.is_array()) {
        item = result;
    } else {
        const FormulaValue::Array &items = result.items();
        // A single row or column serves every row or column of the target area: {1,2,3} gives 3 at
        // row 1, column 2. A position beyond a larger result is #N/A.
        const int r = items.rows == 1 ? 0 : row;
        const int c = items.columns == 1 ? 0 : col;
        if (r >= items.rows || c >= items.columns)
            return FormulaValue::error(Error::NA);
        item = items.at(r, c);
    }
    if (item.is_empty())
        return FormulaValue::number(0);
    if (item.is_number() && !std::isfinite(item.as_number()))
        return FormulaValue::error(Error::Num);
    return item;
}
