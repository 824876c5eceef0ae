#pragma once

#include "formula/compiledformula.h"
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
// evaluated exactly once per run, in an order found without recursion. Formulas are read once and
// kept by their text until the sheets' names or order change.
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
};
