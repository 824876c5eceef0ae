#pragma once

#include <QString>
#include <QStringList>

// Decides whether a formula may go into a workbook file as a formula. Only what every spreadsheet
// program parses alike is let through: numbers, + - * / and parentheses, A1 references (with $),
// references into a sheet of the workbook (Sheet!A1, 'Sheet name'!A1) and SUM over references,
// ranges and expressions. Anything else is saved as text, so a file is never damaged by a formula
// another program cannot read.
class FormulaTokenizer
{
public:
    // body: the formula without its leading "=". sheet_names: the sheets of the workbook being
    // written; a reference into any other sheet is refused.
    static bool is_storable(const QString &body, const QStringList &sheet_names);

    // The longest formula the format holds, in characters, and the deepest nesting we let through.
    static constexpr int max_length = 8192;
    static constexpr int max_depth = 64;
};
