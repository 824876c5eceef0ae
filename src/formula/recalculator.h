#pragma once

#include "formula/compiledformula.h"
#include "formula/lookupcache.h"
#include "formula/sheetdirectory.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QTableWidget;
class StyledFormulaWidgetItem;

// Recomputes every formula cell of the workbook's tabs and shows each result as the cell's text.
// A formula that reads formula cells is evaluated after them and reads their fresh values; the
// formulas of a cycle (a formula naming its own cell included) show "#ERROR!". Each formula is
// evaluated exactly once per run, in an order found without recursion. A range of more than a few
// cells is one node of that order, shared by every formula that names it, and leads to the formula
// cells inside it, so a large table read by many formulas costs its size once per run. Formulas
// are read once and kept by their text until the sheets' names or order change.
class Recalculator
{
public:
    Recalculator();
    ~Recalculator();

    void run(const SheetDirectory &sheets);
    bool is_running() const { return _running; }

    // During a run: the fresh value of the formula cell at that position (0 until it is computed),
    // or nothing when the position holds no formula cell of this run.
    std::optional<double> formula_cell_value(const QTableWidget *sheet, int row, int col) const;
    // The same value with its kind: an error while it is not computed yet.
    std::optional<FormulaValue>
    formula_cell_kinded(const QTableWidget *sheet, int row, int col) const;

    // After a run: the value with its kind that the formula cell at that position computed, while
    // the cell still holds the same item and formula; nothing otherwise.
    std::optional<FormulaValue> last_value(const QTableWidget *sheet, int row, int col) const;

    // How many formula cells the last run evaluated.
    int evaluated_count() const { return static_cast<int>(_nodes.size()); }

private:
    struct Layout
    {
        QTableWidget *sheet;
        int rows;
        int columns;
        size_t offset;
    };
    struct Node
    {
        int sheet;
        int row;
        int col;
        StyledFormulaWidgetItem *item;
        const CompiledFormula *formula;
        // Keeps the text's storage alive, so that the same storage next run means the same text.
        QString text;
    };
    struct CacheEntry
    {
        std::unique_ptr<CompiledFormula> formula;
        std::uint64_t last_run;
    };
    struct TextHash
    {
        size_t operator()(const QString &text) const;
    };
    class RunSource;

    const CompiledFormula *_compiled(const QString &formula);
    void _collect(const SheetDirectory &sheets);
    void _link();
    void _order_and_evaluate();
    void _evaluate(int node);
    void _write();
    int _node_at(int sheet, int row, int col) const;
    int _layout_of(const QTableWidget *sheet) const;
    FormulaValue _kinded_value(size_t node) const;
    int _range_node(int sheet, int top, int left, int bottom, int right);

    bool _running = false;
    std::uint64_t _run = 0;
    const SheetDirectory *_sheets = nullptr;
    SheetDirectory _cache_sheets;
    std::unordered_map<QString, CacheEntry, TextHash> _cache;

    std::vector<Layout> _layouts;
    std::vector<int> _cell_nodes;
    std::vector<Node> _nodes;
    // The previous run's cells, to find an unchanged formula without hashing its text.
    std::vector<Layout> _previous_layouts;
    std::vector<int> _previous_cell_nodes;
    std::vector<Node> _previous_nodes;
    std::vector<int> _edge_begin;
    std::vector<int> _edges;
    std::vector<std::uint8_t> _self_reference;
    std::vector<std::uint8_t> _done;
    std::vector<double> _values;
    std::vector<CompiledFormula::Result> _results;
    // Per sheet and column, the rows that hold formula cells, in order, with their nodes.
    std::vector<std::vector<std::vector<std::pair<int, int>>>> _column_formulas;
    // Range nodes follow the formula nodes in the order's numbering; each leads to the formula
    // cells inside its rectangle.
    struct RangeKey
    {
        int sheet, top, left, bottom, right;
        bool operator==(const RangeKey &o) const
        {
            return sheet == o.sheet && top == o.top && left == o.left && bottom == o.bottom
                   && right == o.right;
        }
    };
    struct RangeKeyHash
    {
        size_t operator()(const RangeKey &k) const;
    };
    std::unordered_map<RangeKey, int, RangeKeyHash> _range_nodes;
    std::vector<std::vector<int>> _range_edges;
    LookupCache _lookups;
    double _now = 0;
    // The kinds of the cells without formulas that a run has read, each read from its item once
    // per run; texts are read again where they are needed, the rest is held here.
    struct PlainCell
    {
        double number;
        // 0 not read yet, then the FormulaValue kind plus one.
        std::uint8_t kind;
    };
    std::vector<PlainCell> _plain;
};
