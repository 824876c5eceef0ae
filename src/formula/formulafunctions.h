#pragma once

#include "formula/formulavalue.h"

#include <QString>
#include <QStringView>

#include <vector>

class CellSource;

// The library of functions that formulas call, one row per function gathered from the families
// (MathFunctions, StatisticsFunctions, ...). A name is looked up once, when a formula is read;
// a call then goes straight to its function's code. Each function takes its arguments as the
// evaluator leaves them (references stay references) and gives one value; a wrong number of
// arguments is #VALUE!.
class FormulaFunctions
{
public:
    // How a cell that shows the function's value best shows it.
    enum class Shows { Nothing, Date, Time, DateTime };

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
    static Shows shows(int function);
    // Every name the library knows, as the user writes it.
    static std::vector<QString> names();

    static FormulaValue
    call(int function, std::vector<FormulaValue> &arguments, CellSource &source);
};
