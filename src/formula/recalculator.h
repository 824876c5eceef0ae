#pragma once

#include "formula/compiledformula.h"
#include "formula/formulapositions.h"
#include "formula/lookupcache.h"
#include "formula/plaincellcache.h"
#include "formula/sheetdirectory.h"

#include <QMetaObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QTableWidget;
class StyledFormulaWidgetItem;

// Recomputes the formula cells of the workbook's tabs and shows each result as the cell's text.
// A formula that reads formula cells is evaluated after them and reads their fresh values; the
// formulas of a cycle (a formula naming its own cell included) show "#ERROR!". Each formula is
// evaluated at most once per run, in an order found without recursion. A range of more than a few
// cells is one node of that order, shared by every formula that names it, and leads to the formula
// cells inside it; its total is added up once per run, however many formulas name it.
//
// The first run reads every cell. Later runs read only the cells whose sheets reported a change
// since (and the cells given to cell_changed), and compute only the formulas that read them,
// directly, through a range or through other formulas, plus those that read the clock: the values
// are those of a run over everything. A change of rows, columns, sheets or their names makes the
// next run read everything again, as does a change of more cells than recomputing all would cost.
class Recalculator
{
public:
    Recalculator();
    ~Recalculator();
    Recalculator(const Recalculator &) = delete;
    Recalculator &operator=(const Recalculator &) = delete;

    void run(const SheetDirectory &sheets);
    bool is_running() const { return _running; }

    // Told now and then while a run computes formulas how many it has computed and how many it
    // will. It may throw to stop the run; the next run then reads everything again.
    using Progress = std::function<void(std::int64_t done, std::int64_t total)>;
    void set_progress(Progress progress) { _progress = std::move(progress); }

    // A cell whose formula changed where its model may have reported nothing: the formula was set
    // under a text that stayed the same.
    void cell_changed(const QTableWidget *sheet, int row, int col);
    // The next run reads every cell again.
    void invalidate() { _full = true; }

    // After a run: the value with its kind that the formula cell at that position computed, while
    // the cell still holds the same item and formula; nothing otherwise.
    std::optional<FormulaValue> last_value(const QTableWidget *sheet, int row, int col) const;

    // How many formula cells the last run evaluated.
    int evaluated_count() const { return _evaluated; }
    // Whether the last run read every cell.
    bool last_run_was_full() const { return _last_full; }

private:
    struct Layout
    {
        QTableWidget *sheet;
        int rows;
        int columns;
    };
    struct Node
    {
        int sheet;
        int row;
        int col;
        // Null once the cell no longer holds a formula; the node's number is then free.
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
    struct RangeKey
    {
        int sheet, top, left, bottom, right;
        bool operator==(const RangeKey &o) const
        {
            return sheet == o.sheet && top == o.top && left == o.left && bottom == o.bottom
                   && right == o.right;
        }
        bool contains(int row, int col) const
        {
            return row >= top && row <= bottom && col >= left && col <= right;
        }
    };
    struct RangeKeyHash
    {
        size_t operator()(const RangeKey &k) const;
    };
    // A formula that reads a cell or range, as of one version of its formula: when the formula
    // changes its generation moves on and the entry no longer counts.
    struct Reader
    {
        int node;
        std::uint32_t generation;
    };
    struct Range
    {
        RangeKey key;
        std::vector<Reader> readers;
    };
    struct Position
    {
        int sheet;
        int row;
        int col;
    };
    class RunSource;

    const CompiledFormula *_compiled(const QString &formula);
    // The compiled formula of a cell: its formula's, or for a part of an array formula or a
    // formula whose value is kept, one made for that cell's kind.
    const CompiledFormula *_compiled_for(const StyledFormulaWidgetItem *item);
    void _run_everything(const SheetDirectory &sheets);
    void _run_changes();
    void _connect();
    void _disconnect();
    void _note(int sheet, int top, int left, int bottom, int right);
    void _collect(const SheetDirectory &sheets);
    void _link();
    // Calls `visit(sheet, rectangle, large)` for each rectangle the formula reads, clipped to its
    // sheet; large rectangles are read as one range node.
    template <typename Visit> void _for_each_dependency(const Node &node, Visit &&visit) const;
    void _link_node(int node);
    int _range_id(const RangeKey &key);
    int _add_node(const Position &at, StyledFormulaWidgetItem *item, const QString &formula);
    void _remove_node(int node);
    bool _is_current(const Reader &reader) const;
    // Orders the first `formulas` entries of a graph (the rest are range nodes) and evaluates them;
    // `node_of` maps an entry to its formula node, null for the identity.
    void _order_and_evaluate(int formulas,
                             const std::vector<int> &edge_begin,
                             const std::vector<int> &edges,
                             const std::vector<std::uint8_t> &self_reference,
                             const std::vector<int> *node_of);
    void _evaluate(int node);
    void _write(int node, char (&buffer)[NumberText::max_display_length]);
    int _node_at(int sheet, int row, int col) const;
    int _layout_of(const QTableWidget *sheet) const;
    // The formula node at a position of a sheet, or -1.
    int _node_of(const QTableWidget *sheet, int row, int col) const;
    FormulaValue _kinded_value(size_t node) const;
    // The sheets' rows and columns, as the per-column records are sized.
    std::vector<std::pair<int, int>> _sizes() const;

    bool _running = false;
    bool _full = true;
    bool _last_full = false;
    int _evaluated = 0;
    std::uint64_t _run = 0;
    const SheetDirectory *_sheets = nullptr;
    SheetDirectory _cache_sheets;
    std::unordered_map<QString, CacheEntry, TextHash> _cache;
    std::vector<QMetaObject::Connection> _connections;
    Progress _progress;
    std::int64_t _computed = 0;
    std::int64_t _to_compute = 0;
    // Cells reported changed since the last run.
    std::vector<Position> _dirty;

    std::vector<Layout> _layouts;
    // The formula node of each formula cell, by position.
    FormulaPositions _positions;
    std::vector<Node> _nodes;
    std::vector<int> _free_nodes;
    std::vector<std::uint32_t> _generation;
    // Formulas that read the clock, computed in every run (some may since have changed).
    std::vector<int> _volatile;
    // Entries made since the last full run that no longer count; many of them call for one.
    size_t _stale = 0;
    // The previous run's cells, to find an unchanged formula without hashing its text.
    std::vector<Layout> _previous_layouts;
    FormulaPositions _previous_positions;
    std::vector<Node> _previous_nodes;
    std::vector<std::uint8_t> _done;
    std::vector<double> _values;
    std::vector<CompiledFormula::Result> _results;
    // Per sheet and column, the formulas that read single cells of it, by row, as the last full
    // run found them (what later runs linked is kept apart): the readers of a row start at
    // `begin[row]`; a column that no formula reads has no `begin`.
    struct ColumnReaders
    {
        std::vector<int> begin;
        std::vector<Reader> readers;
    };
    std::vector<std::vector<ColumnReaders>> _cell_readers;
    std::unordered_multimap<std::uint64_t, Reader> _added_readers;
    // Range nodes, kept from run to run; per sheet and column the narrow ones that cover it, and
    // per sheet the wide ones.
    std::vector<Range> _ranges;
    std::unordered_map<RangeKey, int, RangeKeyHash> _range_ids;
    std::vector<std::vector<std::vector<int>>> _column_ranges;
    std::vector<std::vector<int>> _wide_ranges;
    std::unordered_map<RangeKey, double, RangeKeyHash> _range_totals;
    // Per formula node: reached by the changes of this run, and its place in this run's order;
    // per range node: reached.
    std::vector<std::uint8_t> _reached;
    std::vector<int> _local;
    std::vector<std::uint8_t> _range_seen;
    LookupCache _lookups;
    double _now = 0;
    // The kinds and numbers of the cells without formulas that runs have read, each read from
    // its item once and kept until the cell changes.
    PlainCellCache _plain;
};
