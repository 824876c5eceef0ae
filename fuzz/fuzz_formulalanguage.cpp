#include "formula/cellsource.h"
#include "formula/formulaevaluator.h"
#include "formula/formulaparser.h"
#include "formula/lookupcache.h"
#include "formula/referencerewriter.h"

#include <QString>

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
        return v.is_number() ? v.as_number() : 0.0;
    }
    int row_count() const override { return 40; }
    int column_count() const override { return 12; }
    FormulaValue cell(int sheet, int row, int col) override
    {
        if (row < 0 || col < 0 || row >= 40 || col >= 12)
            return {};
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
    double now() const override { return 45000.5; }

    LookupCache cache;
};

} // namespace

// Any text either is no formula or gives a value of one of the four kinds; a formula prints to a
// text that reads back to the same print, and survives the rewriting of its references.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const auto tree = FormulaParser::parse(text);
    if (!tree)
        return 0;
    const QString printed = tree->print();
    const auto again = FormulaParser::parse(printed);
    if (!again || again->print() != printed)
        std::abort();
    const auto file_form = FormulaParser::parse(tree->print(true));
    if (!file_form)
        std::abort();

    MixedCells cells;
    const FormulaValue value = FormulaEvaluator::evaluate(*tree, cells);
    if (value.is_reference() || value.is_array() || value.is_empty())
        std::abort();

    const QString formula = QLatin1Char('=') + text;
    for (const int count : {2, -3}) {
        const auto rows = ReferenceRewriter::shift_rows(formula, QStringLiteral("Лист1"),
                                                        QStringLiteral("Лист1"), 4, count);
        const auto columns = ReferenceRewriter::shift_columns(formula, QStringLiteral("Лист1"),
                                                              QStringLiteral("Лист1"), 1, count);
        if (!rows || !columns || !FormulaParser::parse_formula(*rows)
            || !FormulaParser::parse_formula(*columns))
            std::abort();
    }
    return 0;
}
