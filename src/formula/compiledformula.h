#pragma once

#include "formula/expressionevaluator.h"
#include "formula/formulatree.h"
#include "formula/formulavalue.h"
#include "formula/numbertext.h"

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CellSource;
class SheetDirectory;

// A formula read once: its SUM calls as lists of terms, its cell references as positions, and its
// expression as a program whose holes take the totals and the values. Where the values' texts could
// run together with the text around them, the formula keeps its expression and is evaluated by
// substituting the texts, exactly as written. Evaluating gives the same result either way.
// Where that reading fails and the formula is one of the full language, the formula's tree gives
// its value instead, of any kind. A formula that is only a reference gives the cell's value of
// any kind, and one that reads a cell holding an error is an error.
class CompiledFormula
{
public:
    enum class Kind { Empty, Constant, Failure, Program, Text };

    // A cell that the formula reads; sheet -1 is the formula's own sheet. A row of -1 marks a
    // name that names no cell, which reads 0.
    struct Target
    {
        int sheet;
        int row;
        int col;
    };
    struct SumTerm
    {
        enum class Kind : std::uint8_t { Range, Cell, Number };
        Kind kind;
        // -1 for the formula's own sheet.
        int sheet;
        int top;
        int left;
        int bottom;
        int right;
        double number;

        // The range between two corners given as (column, row), as cell names read.
        static SumTerm range(const std::pair<int, int> &first, const std::pair<int, int> &second)
        {
            return {Kind::Range,
                    -1,
                    std::min(first.second, second.second),
                    std::min(first.first, second.first),
                    std::max(first.second, second.second),
                    std::max(first.first, second.first),
                    0.0};
        }
        // The part of the term's cells inside a sheet of that size; top > bottom or left > right
        // when no cell of it is inside.
        SumTerm inside(int rows, int columns) const
        {
            return {kind,
                    sheet,
                    std::max(top, 0),
                    std::max(left, 0),
                    std::min(bottom, rows - 1),
                    std::min(right, columns - 1),
                    number};
        }
    };
    struct Result
    {
        // Value: computed from the tree, held by `kinded`.
        enum class Kind : std::uint8_t { Number, Failure, Empty, Value };
        Kind kind;
        double value;
        // Shared, so that the many results of a run that hold none stay small and cheap to copy.
        std::shared_ptr<const FormulaValue> kinded = {};
    };
    // A rectangle of cells the formula reads, on its own sheet (-1) or a sheet of the directory.
    struct Dependency
    {
        int sheet;
        int top;
        int left;
        int bottom;
        int right;
        // Only the row of the formula's own cell, where it lies inside top to bottom: a table's
        // this row.
        bool own_row = false;
    };

    // `program` false keeps the expression as text: a slower way that serves to check the fast one.
    static CompiledFormula
    compile(const QString &formula, const SheetDirectory &sheets, bool program = true);
    // The cell at offset (row, col) of an array formula's block: it reads what the formula reads
    // and shows its item of the formula's array result.
    static CompiledFormula
    compile_array_part(const QString &formula, const SheetDirectory &sheets, int row, int col);
    // A formula whose value is kept as given and never computed; it reads no cell.
    static CompiledFormula kept(const FormulaValue &value);

    // Reads a SUM argument into terms; the failure code ("#REF!", "#NAME?") when it cannot.
    static const char *parse_sum_argument(QStringView argument,
                                          const SheetDirectory &sheets,
                                          std::vector<SumTerm> &terms);
    // The total of SUM terms read through `source`, added in visiting order.
    static double sum_terms(const SumTerm *terms, int count, CellSource &source);

    Result evaluate(CellSource &source, const SheetDirectory &sheets) const;

    // The text a cell shows for a result: "#ERROR!" for a failure, "0.0" for an empty formula,
    // the display form of a number (its characters written into `buffer`). A value of the tree
    // needs shown().
    static QLatin1String shown_text(const Result &result,
                                    char (&buffer)[NumberText::max_display_length]);
    // The expression with every SUM call replaced by the number text of its total over the own
    // sheet of `source`. Throws FormulaError when an argument cannot be read.
    // The text a cell shows for any result: a value of the tree by its display form.
    static QString shown(const Result &result);
    static QString
    replace_sums(QStringView expression, const SheetDirectory &sheets, CellSource &source);

    Kind kind() const { return _kind; }
    // The cells the formula reads, for ordering the evaluation.
    const std::vector<Target> &references() const { return _references; }
    const std::vector<SumTerm> &terms() const { return _terms; }
    // Every cell and range that either reading of the formula names.
    const std::vector<Dependency> &dependencies() const { return _dependencies; }
    // The formula read by the full language, or null when it is none of it.
    const FormulaTree *tree() const;
    bool calls_subtotal() const { return _calls_subtotal; }
    // Whether the formula reads the clock, so that its value may change with no cell changed.
    bool is_volatile() const { return _volatile; }

private:
    struct SumCall
    {
        int start;
        int end;
        int first_term;
        int term_count;
    };

    static CompiledFormula
    _compile_substitution(QStringView formula, const SheetDirectory &sheets, bool program);
    Result _evaluate_substitution(CellSource &source, const SheetDirectory &sheets) const;
    Result _evaluate_text(CellSource &source, const SheetDirectory &sheets) const;
    Result _evaluate_reference(CellSource &source) const;
    void _set_tree_aside(const QString &formula);

    Kind _kind = Kind::Failure;
    bool _substitution_reads_cells = true;
    // The formula is one reference alone, with blanks and parentheses around it at most.
    bool _reference_only = false;
    bool _calls_subtotal = false;
    bool _volatile = false;
    double _constant = 0;
    // Next to the kind: every run reads both for every formula, so they share a cache line.
    std::vector<Dependency> _dependencies;
    QString _expression;
    std::vector<SumCall> _sums;
    std::vector<SumTerm> _terms;
    std::vector<Target> _references;
    ExpressionEvaluator::Program _program;
    // A formula that the SUM-and-references reading computes needs its tree only when the values
    // it reads make that reading fail, which most never do: until then it keeps its text instead,
    // shared with the cell's, and reads the tree again when first needed. The trees would be the
    // largest part of what a workbook's compiled formulas hold.
    mutable std::unique_ptr<const FormulaTree> _tree;
    QString _formula;
    // An array formula's cell: the tree with every operator taking whole ranges, and the cell's
    // offset in the block.
    std::shared_ptr<const FormulaTree> _array_tree;
    int _array_row = 0;
    int _array_col = 0;
    // A value kept as given.
    std::shared_ptr<const FormulaValue> _kept;
};
