#include "formula/referencerewriter.h"

#include "formula/formulaparser.h"
#include "formula/formulatree.h"

namespace {

// Moves the span [first, last] for an insertion or deletion; false when nothing of it is left or
// it would be pushed past the last row or column a sheet can have.
bool shift_span(int &first, int &last, int at, int count, int limit)
{
    if (count > 0) {
        if (first >= at)
            first += count;
        if (last >= at)
            last += count;
        return last < limit;
    }
    const int removed = -count;
    const int end = at + removed;
    const int new_first = first < at ? first : (first >= end ? first - removed : at);
    const int new_last = last < at ? last : (last >= end ? last - removed : at - 1);
    if (new_last < new_first)
        return false;
    first = new_first;
    last = new_last;
    return true;
}

} // namespace

std::optional<QString> ReferenceRewriter::shift_rows(
    QStringView formula, QStringView own_sheet, QStringView sheet, int at, int count)
{
    return _shift(formula, own_sheet, sheet, at, count, true);
}

std::optional<QString> ReferenceRewriter::shift_columns(
    QStringView formula, QStringView own_sheet, QStringView sheet, int at, int count)
{
    return _shift(formula, own_sheet, sheet, at, count, false);
}

std::optional<QString> ReferenceRewriter::_shift(
    QStringView formula, QStringView own_sheet, QStringView sheet, int at, int count, bool rows)
{
    // The tree's positions count from the first character after "=".
    qsizetype body = formula.indexOf(QLatin1Char('='));
    if (body < 0)
        return std::nullopt;
    ++body;
    const auto tree = FormulaParser::parse(formula.mid(body));
    if (!tree)
        return std::nullopt;
    QString out;
    qsizetype last = 0;
    for (const FormulaTree::Node &node : tree->nodes) {
        if (node.op != FormulaTree::Op::Reference)
            continue;
        FormulaTree::Reference ref = tree->references[static_cast<size_t>(node.index)];
        const QStringView named = ref.has_sheet ? QStringView(ref.sheet) : own_sheet;
        if (named.compare(sheet, Qt::CaseInsensitive) != 0 || count == 0)
            continue;
        using Shape = FormulaTree::Reference::Shape;
        bool kept = true;
        if (rows && ref.shape != Shape::Columns)
            kept = shift_span(ref.top, ref.bottom, at, count, FormulaTree::max_rows);
        else if (!rows && ref.shape != Shape::Rows)
            kept = shift_span(ref.left, ref.right, at, count, FormulaTree::max_columns);
        const QString text
            = kept ? FormulaTree::print_reference(ref)
                   : (ref.has_sheet ? FormulaTree::quote_sheet(ref.sheet) + QLatin1Char('!')
                                    : QString())
                         + QStringLiteral("#REF!");
        const qsizetype start = body + node.start;
        out.append(formula.mid(last, start - last));
        out.append(text);
        last = start + node.length;
    }
    out.append(formula.mid(last));
    return out;
}
