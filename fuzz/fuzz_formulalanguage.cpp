/*
 * Fuzzes the formula language. A parsed text must print to a form that parses to the same print
 * and an equal tree, and its file form must parse as well. The tree is evaluated against
 * MixedCells, a fixed grid of mixed cell kinds, and the result must be a plain value. The formula
 * is then rewritten for row insertions, row deletions and column shifts on its own sheet, and
 * every rewrite must still parse. same_tree and same_value compare two parse results field by
 * field, and any broken property aborts.
 */
#include "cells/rowchange.h"
#include "formula/cellsource.h"
#include "formula/formulaevaluator.h"
#include "formula/formulaparser.h"
#include "formula/lookupcache.h"
#include "formula/referencerewriter.h"

#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Two small sheets of every kind of cell, so that the functions meet numbers, texts, booleans,
// errors and empty cells.
class MixedCells : public CellSource
{
public:
    double value(int sheet, int row, int col) override
    {
        const FormulaValue v = cell(sheet, row, col);
        // Anything that is not a number reads as 0 here.
        return v.is_number() ? v.as_number() : 0.0;
    }
    int row_count() const override { return 40; }
    int column_count() const override { return 12; }
    FormulaValue cell(int sheet, int row, int col) override
    {
        // Cells outside the 40 × 12 grid are empty.
        if (row < 0 || col < 0 || row >= 40 || col >= 12)
            return {};
        // The kind cycles with the position. Row 3, column 2, sheet 0 gives 21 % 7 = 0, so the
        // formula's own cell is empty. Row 0, column 1 gives 3, an #N/A error. Row 1, column 0
        // gives 5, the number 1.
        switch ((row * 5 + col * 3 + sheet) % 7) {
        case 0:
            return {};
        case 1:
            return FormulaValue::text(QStringLiteral("кот"));
        case 2:
            return FormulaValue::boolean(row % 2 == 0);
        case 3:
            return FormulaValue::error(FormulaValue::Error::NA);
        default:
            return FormulaValue::number(row - col * 1.5);
        }
    }
    int sheet_rows(int) const override { return 40; }
    int sheet_columns(int) const override { return 12; }
    // Matches the two sheet names regardless of case; any other name is -1.
    int find_sheet(QStringView name) const override
    {
        if (name.compare(QStringLiteral("Лист1"), Qt::CaseInsensitive) == 0)
            return 0;
        if (name.compare(QStringLiteral("Лист 2"), Qt::CaseInsensitive) == 0)
            return 1;
        return -1;
    }
    int own_sheet() const override { return 0; }
    int own_row() const override { return 3; }
    int own_column() const override { return 2; }
    LookupCache *lookups() override { return &cache; }
    // A fixed clock makes time functions give the same result on every run.
    double now() const override { return 45000.5; }

    LookupCache cache;
};

bool same_value(const FormulaValue &a, const FormulaValue &b)
{
    // Values of different kinds never match, and kinds with no payload, such as empty, match on
    // kind alone.
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case FormulaValue::Kind::Number:
        return a.as_number() == b.as_number();
    case FormulaValue::Kind::Text:
        return a.as_text() == b.as_text();
    case FormulaValue::Kind::Boolean:
        return a.as_boolean() == b.as_boolean();
    case FormulaValue::Kind::Error:
        return a.error_code() == b.error_code();
    default:
        return true;
    }
}

// Whether two readings mean the same: the same operations on the same operands, wherever in the
// text they stood.
bool same_tree(const FormulaTree &a, const FormulaTree &b)
{
    if (a.nodes.size() != b.nodes.size() || a.texts != b.texts
        || a.references.size() != b.references.size()
        || a.array_items.size() != b.array_items.size())
        return false;
    for (size_t i = 0; i < a.nodes.size(); ++i) {
        const FormulaTree::Node &x = a.nodes[i];
        const FormulaTree::Node &y = b.nodes[i];
        // A NaN never equals itself, so two NaN numbers are counted as equal explicitly.
        if (x.op != y.op || x.count != y.count || x.columns != y.columns || x.index != y.index
            || x.function != y.function || x.size != y.size || x.array_context != y.array_context
            || !(x.number == y.number || (std::isnan(x.number) && std::isnan(y.number))))
            return false;
    }
    for (size_t i = 0; i < a.references.size(); ++i) {
        const FormulaTree::Reference &x = a.references[i];
        const FormulaTree::Reference &y = b.references[i];
        if (x.shape != y.shape || x.top != y.top || x.left != y.left || x.bottom != y.bottom
            || x.right != y.right || x.top_absolute != y.top_absolute
            || x.left_absolute != y.left_absolute || x.bottom_absolute != y.bottom_absolute
            || x.right_absolute != y.right_absolute || x.has_sheet != y.has_sheet
            || x.sheet_implied != y.sheet_implied || x.sheet != y.sheet)
            return false;
    }
    for (size_t i = 0; i < a.array_items.size(); ++i) {
        if (!same_value(a.array_items[i], b.array_items[i]))
            return false;
    }
    return true;
}

} // namespace

// Any text either is no formula or gives a value of one of the four kinds; a formula prints to a
// text that reads back to the same formula, and survives the rewriting of its references.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const auto tree = FormulaParser::parse(text);
    if (!tree)
        return 0;
    const QString printed = tree->print();
    const auto again = FormulaParser::parse(printed);
    if (!again || again->print() != printed || !same_tree(*tree, *again))
        std::abort();
    // The file form only has to parse; it is not compared with the display print.
    const auto file_form = FormulaParser::parse(tree->print(true));
    if (!file_form)
        std::abort();

    MixedCells cells;
    const FormulaValue value = FormulaEvaluator::evaluate(*tree, cells);
    // References and arrays must be resolved to a single value, and an empty result is not
    // allowed.
    if (value.is_reference() || value.is_array() || value.is_empty())
        std::abort();

    const QString formula = QLatin1Char('=') + text;
    // One insertion and two deletions, one of rows 4 to 6 and one of the separate rows 1 and 5,
    // all on the formula's own sheet.
    const RowChange row_changes[]
        = {RowChange::insertion(4, 2), RowChange::deletion({4, 5, 6}), RowChange::deletion({1, 5})};
    for (const RowChange &change : row_changes) {
        const auto rows = ReferenceRewriter::shift_rows(formula, QStringLiteral("Лист1"),
                                                        QStringLiteral("Лист1"), change);
        // The rewrite works on the text with its leading '=', unlike parse above, and must give a
        // formula that parses again.
        if (!rows || !FormulaParser::parse_formula(*rows))
            std::abort();
    }
    // Shifts from column 1 by two columns one way and three the other.
    for (const int count : {2, -3}) {
        const auto columns = ReferenceRewriter::shift_columns(formula, QStringLiteral("Лист1"),
                                                              QStringLiteral("Лист1"), 1, count);
        if (!columns || !FormulaParser::parse_formula(*columns))
            std::abort();
    }
    return 0;
}
