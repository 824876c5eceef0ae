#pragma once

#include "formula/formulatree.h"

#include <QStringView>

#include <optional>

// Reads the formula language of workbook files: numbers, texts, TRUE and FALSE, error codes,
// references with and without $ (cells, ranges, whole columns and rows, with a sheet quoted or
// not, on one or both ends), the operators with their usual precedence, calls of any function
// (with or without the _xlfn. and _xlws. prefixes) and array constants. One pass, time linear in
// the text; nesting deeper than max_depth is refused, so no text can exhaust the call stack.
class FormulaParser
{
public:
    static constexpr int max_depth = 200;

    // `text` is the formula without its "=". Nothing when the text is not a formula.
    static std::optional<FormulaTree> parse(QStringView text);
    // The same for a cell's formula: blanks around it trimmed and the "=" dropped first.
    static std::optional<FormulaTree> parse_formula(QStringView formula);

    // Whether a sheet name can stand in a reference without quotes.
    static bool is_plain_sheet_name(QStringView name);
};
