#pragma once

#include "formula/formulatree.h"
#include "formula/formulavalue.h"

#include <functional>

class CellSource;

// Computes a parsed formula over the cells of a CellSource, in one pass over its postfix nodes
// with a stack of values. A reference stays a reference until an operator or a function needs its
// values. In arithmetic a cell reads as a number: its text read as one, an error as that error,
// 0 for anything else;
// comparisons, & and functions that take texts or booleans see the cell's own kind.
class FormulaEvaluator
{
public:
    // The value of the formula: a number, a text, a boolean or an error; an empty result is 0.
    static FormulaValue evaluate(const FormulaTree &tree, CellSource &source);

    // The value of an array formula's cell: the formula computed over whole ranges and arrays
    // (every operator element by element), and of its result the item at the cell's offset in
    // the block. A single row or column serves every row or column of the block, a single value
    // every cell; an offset beyond a larger result is #N/A.
    static FormulaValue
    evaluate_array_element(const FormulaTree &tree, CellSource &source, int row, int col);

    // One value where one is wanted: a cell of a reference picked by the formula's row or column
    // (the only cell of a one-cell reference), the first item of an array.
    static FormulaValue scalar(const FormulaValue &value, CellSource &source);
    // A number, or the error that stands in its place. References read as in arithmetic.
    static FormulaValue numeric(const FormulaValue &value, CellSource &source);
    // A number as spreadsheet programs turn it into text: fifteen significant digits, plain up to
    // twenty-one digits before the point and nine zeros after it, "1.5E+25" beyond.
    static QString general_text(double value);
    // A text, or an error: numbers by their general text, booleans TRUE and FALSE.
    static FormulaValue textual(const FormulaValue &value, CellSource &source);
    // A boolean, or an error: numbers other than 0 are TRUE, the texts TRUE and FALSE count.
    static FormulaValue logical(const FormulaValue &value, CellSource &source);

    // The cells a reference of the tree names, its sheet found by name; #REF! for no such sheet.
    static FormulaValue reference(const FormulaTree::Reference &ref, CellSource &source);
    // The area of a reference clipped to its sheet: false when nothing of it lies on the sheet.
    // `sheet` is the resolved sheet index, or -1 for the own sheet.
    static bool clip(const FormulaValue::Area &area, CellSource &source, FormulaValue::Area *out);
    // Every value an argument holds: each cell of a reference within its sheet (empty cells
    // included), each item of an array, or the value itself. The callback returns false to stop.
    static void for_each(const FormulaValue &value,
                         CellSource &source,
                         const std::function<bool(const FormulaValue &)> &visit);

    // The ordering of comparisons: -1, 0 or 1; texts ignore letter case; numbers come before
    // texts, texts before booleans; an empty value equals 0, the empty text and FALSE.
    static int compare(const FormulaValue &a, const FormulaValue &b);
};
