#pragma once

#include "formula/formulavalue.h"

#include <QString>
#include <QStringView>

#include <vector>

class CellSource;

// The library of functions that formulas call: maths, logic and conditional sums, lookups,
// texts, dates and information. Each function takes its arguments as the evaluator leaves them
// (references stay references) and gives one value; a wrong number of arguments is #VALUE!.
class FormulaFunctions
{
public:
    // The function of a name in any letter case, with or without the _xlfn. or _xlws. prefix
    // that files put before newer names; -1 for a name the library does not know.
    static int find(QStringView name);
    // Whether the function reads its arguments as whole arrays, so that operators inside them
    // work item by item.
    static bool takes_arrays(int function);
    // The name as workbook files write it: upper case, with the _xlfn. prefix that files put
    // before the names of newer functions.
    static QString file_name(int function);
    static bool is_subtotal(int function);
    // Whether the function's value may differ from one run to the next with the same cells.
    static bool is_volatile(int function);

    static FormulaValue
    call(int function, std::vector<FormulaValue> &arguments, CellSource &source);
};
