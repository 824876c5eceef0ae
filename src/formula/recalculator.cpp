#include "formula/recalculator.h"

#include "cells/styledformulawidgetitem.h"
#include "formula/cellsource.h"
#include "formula/numbertext.h"
#include "formula/workbookcellsource.h"

#include <QHash>
#include <QLatin1String>
#include <QTableWidget>

#include <algorithm>
#include <unordered_set>

// Reads cells for one formula of the run: formula cells give their fresh values.
class Recalculator::RunSource : public CellSource
{
public:
    RunSource(Recalculator &owner, int own, int row, int col)
        : _owner(owner)
        , _own(owner._layouts[static_cast<size_t>(own)])
        , _own_index(own)
        , _row(row)
        , _col(col)
    {}

    double value(int sheet, int row, int col) override
    {
        const Layout &layout = sheet < 0 ? _own : _owner._layouts[static_cast<size_t>(sheet)];
        if (row < 0 || col < 0 || row >= layout.rows || col >= layout.columns)
            return 0.0;
        const int node
            = _owner._cell_nodes[layout.offset
                                 + static_cast<size_t>(row) * static_cast<size_t>(layout.columns)
                                 + static_cast<size_t>(col)];
        if (node >= 0) {
            const auto index = static_cast<size_t>(node);
            return _owner._done[index] ? _owner._values[index] : 0.0;
        }
        return WorkbookCellSource::text_value(layout.sheet->item(row, col));
    }
    int row_count() const override { return _own.rows; }
    int column_count() const override { return _own.columns; }

    FormulaValue cell(int sheet, int row, int col) override
    {
        const Layout &layout = sheet < 0 ? _own : _owner._layouts[static_cast<size_t>(sheet)];
        if (row < 0 || col < 0 || row >= layout.rows || col >= layout.columns)
            return {};
        const int node
            = _owner._cell_nodes[layout.offset
                                 + static_cast<size_t>(row) * static_cast<size_t>(layout.columns)
                                 + static_cast<size_t>(col)];
        if (node >= 0)
            return _owner._kinded_value(static_cast<size_t>(node));
        auto &plain = _owner._plain;
        if (plain.size() != _owner._cell_nodes.size())
            plain.assign(_owner._cell_nodes.size(), PlainCell{0.0, 0});
        PlainCell &cached
            = plain[layout.offset + static_cast<size_t>(row) * static_cast<size_t>(layout.columns)
                    + static_cast<size_t>(col)];
        using Kind = FormulaValue::Kind;
        switch (cached.kind) {
        case 0:
            break;
        case static_cast<int>(Kind::Empty) + 1:
            return {};
        case static_cast<int>(Kind::Number) + 1:
            return FormulaValue::number(cached.number);
        case static_cast<int>(Kind::Boolean) + 1:
            return FormulaValue::boolean(cached.number != 0);
        case static_cast<int>(Kind::Error) + 1:
            return FormulaValue::error(static_cast<FormulaValue::Error>(cached.number));
        default:
            return FormulaValue::text(layout.sheet->item(row, col)->text());
        }
        const QTableWidgetItem *item = layout.sheet->item(row, col);
        FormulaValue value = item ? FormulaValue::from_cell_text(item->text()) : FormulaValue();
        cached.kind = static_cast<std::uint8_t>(static_cast<int>(value.kind()) + 1);
        cached.number
            = value.is_error() ? static_cast<double>(value.error_code()) : value.as_number();
        return value;
    }
    int sheet_rows(int sheet) const override
    {
        return sheet < 0 ? _own.rows : _owner._layouts[static_cast<size_t>(sheet)].rows;
    }
    int sheet_columns(int sheet) const override
    {
        return sheet < 0 ? _own.columns : _owner._layouts[static_cast<size_t>(sheet)].columns;
    }
    int find_sheet(QStringView name) const override { return _owner._sheets->find(name); }
    int own_sheet() const override { return _own_index; }
    int own_row() const override { return _row; }
    int own_column() const override { return _col; }
    bool holds_subtotal(int sheet, int row, int col) override
    {
        const Layout &layout = sheet < 0 ? _own : _owner._layouts[static_cast<size_t>(sheet)];
        if (row < 0 || col < 0 || row >= layout.rows || col >= layout.columns)
            return false;
        const int node
            = _owner._cell_nodes[layout.offset
                                 + static_cast<size_t>(row) * static_cast<size_t>(layout.columns)
                                 + static_cast<size_t>(col)];
        return node >= 0 && _owner._nodes[static_cast<size_t>(node)].formula->calls_subtotal();
    }
    LookupCache *lookups() override { return &_owner._lookups; }
    double now() const override { return _owner._now; }

private:
    Recalculator &_owner;
    const Layout &_own;
    int _own_index;
    int _row;
    int _col;
};

size_t Recalculator::RangeKeyHash::operator()(const RangeKey &k) const
{
    size_t h = 1469598103934665603ULL;
    for (int v : {k.sheet, k.top, k.left, k.bottom, k.right})
        h = (h ^ static_cast<size_t>(static_cast<unsigned>(v))) * 1099511628211ULL;
    return h;
}

size_t Recalculator::TextHash::operator()(const QString &text) const
{
    return qHash(text);
}

Recalculator::Recalculator() = default;
Recalculator::~Recalculator() = default;

void Recalculator::run(const SheetDirectory &sheets)
{
    _running = true;
    ++_run;
    _sheets = &sheets;
    if (sheets != _cache_sheets) {
        // Sheet prefixes were resolved against the old names and order.
        _cache.clear();
        _cache_sheets = sheets;
        _nodes.clear();
        _layouts.clear();
    }
    _lookups.clear();
    _plain.clear();
    _now = CellSource::now_default();
    _collect(sheets);
    _link();
    _order_and_evaluate();
    _write();
    _running = false;
    _sheets = nullptr;

    // Formulas no longer in any cell are dropped once they clearly outnumber the live ones.
    if (_cache.size() > 2 * _nodes.size() + 1024) {
        std::unordered_set<const CompiledFormula *> live;
        for (const Node &node : _nodes)
            live.insert(node.formula);
        for (auto it = _cache.begin(); it != _cache.end();) {
            if (!live.count(it->second.formula.get()))
                it = _cache.erase(it);
            else
                ++it;
        }
    }
}

std::optional<double>
Recalculator::formula_cell_value(const QTableWidget *sheet, int row, int col) const
{
    if (!_running)
        return std::nullopt;
    for (size_t s = 0; s < _layouts.size(); ++s) {
        if (_layouts[s].sheet != sheet)
            continue;
        const int node = _node_at(static_cast<int>(s), row, col);
        if (node < 0)
            return std::nullopt;
        const auto index = static_cast<size_t>(node);
        return _done[index] ? _values[index] : 0.0;
    }
    return std::nullopt;
}

std::optional<FormulaValue>
Recalculator::formula_cell_kinded(const QTableWidget *sheet, int row, int col) const
{
    if (!_running)
        return std::nullopt;
    const int layout = _layout_of(sheet);
    if (layout < 0)
        return std::nullopt;
    const int node = _node_at(layout, row, col);
    if (node < 0)
        return std::nullopt;
    return _kinded_value(static_cast<size_t>(node));
}

std::optional<FormulaValue>
Recalculator::last_value(const QTableWidget *sheet, int row, int col) const
{
    if (_running)
        return std::nullopt;
    const int layout = _layout_of(sheet);
    if (layout < 0)
        return std::nullopt;
    const int node = _node_at(layout, row, col);
    if (node < 0 || static_cast<size_t>(node) >= _done.size())
        return std::nullopt;
    const Node &entry = _nodes[static_cast<size_t>(node)];
    if (entry.item != sheet->item(row, col) || entry.item->formula != entry.text)
        return std::nullopt;
    return _kinded_value(static_cast<size_t>(node));
}

int Recalculator::_layout_of(const QTableWidget *sheet) const
{
    for (size_t s = 0; s < _layouts.size(); ++s) {
        if (_layouts[s].sheet == sheet)
            return static_cast<int>(s);
    }
    return -1;
}

FormulaValue Recalculator::_kinded_value(size_t node) const
{
    if (!_done[node])
        return FormulaValue::error(FormulaValue::Error::Value);
    const CompiledFormula::Result &result = _results[node];
    switch (result.kind) {
    case CompiledFormula::Result::Kind::Number:
        return FormulaValue::number(result.value + 0.0);
    case CompiledFormula::Result::Kind::Empty:
        return FormulaValue::number(0);
    case CompiledFormula::Result::Kind::Value:
        return *result.kinded;
    case CompiledFormula::Result::Kind::Failure:
        break;
    }
    return FormulaValue::error(FormulaValue::Error::Value);
}

const CompiledFormula *Recalculator::_compiled(const QString &formula)
{
    auto it = _cache.find(formula);
    if (it == _cache.end()) {
        auto compiled
            = std::make_unique<CompiledFormula>(CompiledFormula::compile(formula, *_sheets));
        it = _cache.emplace(formula, CacheEntry{std::move(compiled), _run}).first;
    }
    it->second.last_run = _run;
    return it->second.formula.get();
}

int Recalculator::_node_at(int sheet, int row, int col) const
{
    const Layout &layout = _layouts[static_cast<size_t>(sheet)];
    if (row < 0 || col < 0 || row >= layout.rows || col >= layout.columns)
        return -1;
    return _cell_nodes[layout.offset
                       + static_cast<size_t>(row) * static_cast<size_t>(layout.columns)
                       + static_cast<size_t>(col)];
}

void Recalculator::_collect(const SheetDirectory &sheets)
{
    std::swap(_previous_layouts, _layouts);
    std::swap(_previous_cell_nodes, _cell_nodes);
    std::swap(_previous_nodes, _nodes);
    _layouts.clear();
    _nodes.clear();
    size_t cells = 0;
    for (int s = 0; s < sheets.size(); ++s) {
        QTableWidget *sheet = sheets.sheet(s);
        const int rows = sheet->rowCount();
        const int columns = sheet->columnCount();
        _layouts.push_back({sheet, rows, columns, cells});
        cells += static_cast<size_t>(rows) * static_cast<size_t>(columns);
    }
    _cell_nodes.assign(cells, -1);
    _column_formulas.resize(_layouts.size());
    for (size_t s = 0; s < _layouts.size(); ++s) {
        auto &columns = _column_formulas[s];
        columns.resize(static_cast<size_t>(_layouts[s].columns));
        for (auto &rows : columns)
            rows.clear();
    }

    for (int s = 0; s < sheets.size(); ++s) {
        const Layout &layout = _layouts[static_cast<size_t>(s)];
        int *cell_node = _cell_nodes.data() + layout.offset;
        const auto previous_sheet = static_cast<size_t>(s);
        const int *previous = nullptr;
        if (previous_sheet < _previous_layouts.size()
            && _previous_layouts[previous_sheet].sheet == layout.sheet
            && _previous_layouts[previous_sheet].rows == layout.rows
            && _previous_layouts[previous_sheet].columns == layout.columns)
            previous = _previous_cell_nodes.data() + _previous_layouts[previous_sheet].offset;
        for (int row = 0; row < layout.rows; ++row) {
            for (int col = 0; col < layout.columns; ++col, ++cell_node) {
                QTableWidgetItem *item = layout.sheet->item(row, col);
                if (!item)
                    continue;
                auto *styled = dynamic_cast<StyledFormulaWidgetItem *>(item);
                if (!styled || styled->formula.isEmpty())
                    continue;
                *cell_node = static_cast<int>(_nodes.size());
                const CompiledFormula *compiled = nullptr;
                if (previous) {
                    const int before = previous[cell_node - (_cell_nodes.data() + layout.offset)];
                    if (before >= 0) {
                        const Node &node = _previous_nodes[static_cast<size_t>(before)];
                        if (node.text.constData() == styled->formula.constData()
                            && node.text.size() == styled->formula.size())
                            compiled = node.formula;
                    }
                }
                if (!compiled)
                    compiled = _compiled(styled->formula);
                _column_formulas[static_cast<size_t>(s)][static_cast<size_t>(col)].emplace_back(
                    row, static_cast<int>(_nodes.size()));
                _nodes.push_back({s, row, col, styled, compiled, styled->formula});
            }
        }
    }
    _previous_nodes.clear();
}

int Recalculator::_range_node(int sheet, int top, int left, int bottom, int right)
{
    const RangeKey key{sheet, top, left, bottom, right};
    const auto found = _range_nodes.find(key);
    if (found != _range_nodes.end())
        return found->second;
    const int id = static_cast<int>(_range_edges.size());
    _range_nodes.emplace(key, id);
    std::vector<int> targets;
    const auto &columns = _column_formulas[static_cast<size_t>(sheet)];
    for (int col = left; col <= right; ++col) {
        const auto &rows = columns[static_cast<size_t>(col)];
        auto it = std::lower_bound(rows.begin(), rows.end(), std::make_pair(top, -1));
        for (; it != rows.end() && it->first <= bottom; ++it)
            targets.push_back(it->second);
    }
    _range_edges.push_back(std::move(targets));
    return id;
}

void Recalculator::_link()
{
    // Ranges up to this many cells lead to their formula cells directly.
    constexpr long long small_range = 16;
    const size_t count = _nodes.size();
    _edge_begin.assign(count + 1, 0);
    _edges.clear();
    _self_reference.assign(count, 0);
    _range_nodes.clear();
    _range_edges.clear();
    for (size_t i = 0; i < count; ++i) {
        const Node &node = _nodes[i];
        _edge_begin[i] = static_cast<int>(_edges.size());
        auto add = [&](int target) {
            if (target < 0)
                return;
            if (static_cast<size_t>(target) == i)
                _self_reference[i] = 1;
            else
                _edges.push_back(target);
        };
        for (const auto &dependency : node.formula->dependencies()) {
            const int sheet = dependency.sheet < 0 ? node.sheet : dependency.sheet;
            if (sheet >= static_cast<int>(_layouts.size()))
                continue;
            const Layout &layout = _layouts[static_cast<size_t>(sheet)];
            const int top = std::max(dependency.top, 0);
            const int bottom = std::min(dependency.bottom, layout.rows - 1);
            const int left = std::max(dependency.left, 0);
            const int right = std::min(dependency.right, layout.columns - 1);
            if (top > bottom || left > right)
                continue;
            const long long cells = static_cast<long long>(bottom - top + 1)
                                    * static_cast<long long>(right - left + 1);
            if (cells > small_range) {
                const int range = _range_node(sheet, top, left, bottom, right);
                _edges.push_back(static_cast<int>(count) + range);
                continue;
            }
            for (int row = top; row <= bottom; ++row) {
                const int *cell_node
                    = _cell_nodes.data() + layout.offset
                      + static_cast<size_t>(row) * static_cast<size_t>(layout.columns);
                for (int col = left; col <= right; ++col)
                    add(cell_node[col]);
            }
        }
    }
    _edge_begin[count] = static_cast<int>(_edges.size());
    _edge_begin.resize(count + _range_edges.size() + 1);
    for (size_t r = 0; r < _range_edges.size(); ++r) {
        _edge_begin[count + r] = static_cast<int>(_edges.size());
        _edges.insert(_edges.end(), _range_edges[r].begin(), _range_edges[r].end());
    }
    _edge_begin[count + _range_edges.size()] = static_cast<int>(_edges.size());
}

void Recalculator::_order_and_evaluate()
{
    // Tarjan's strongly connected components with explicit stacks: a component is complete only
    // after every component it reads from, so evaluating components as they complete puts every
    // formula after the formula cells it reads. A chain of any length needs no call stack.
    const int count = static_cast<int>(_nodes.size());
    const int total = static_cast<int>(_edge_begin.size()) - 1;
    _done.assign(static_cast<size_t>(count), 0);
    _values.assign(static_cast<size_t>(count), 0.0);
    _results.assign(static_cast<size_t>(count), {CompiledFormula::Result::Kind::Failure, 0.0});
    std::vector<int> index(static_cast<size_t>(total), -1);
    std::vector<int> low(static_cast<size_t>(total), 0);
    std::vector<std::uint8_t> on_stack(static_cast<size_t>(total), 0);
    std::vector<int> component;
    std::vector<std::pair<int, int>> calls;
    int counter = 0;

    for (int start = 0; start < total; ++start) {
        if (index[static_cast<size_t>(start)] >= 0)
            continue;
        // Most formulas read no formula cell: they need no search at all.
        if (_edge_begin[static_cast<size_t>(start)]
            == _edge_begin[static_cast<size_t>(start) + 1]) {
            index[static_cast<size_t>(start)] = counter++;
            if (start >= count) {
                continue;
            } else if (_self_reference[static_cast<size_t>(start)]) {
                _done[static_cast<size_t>(start)] = 1;
            } else {
                _evaluate(start);
            }
            continue;
        }
        calls.emplace_back(start, _edge_begin[static_cast<size_t>(start)]);
        index[static_cast<size_t>(start)] = low[static_cast<size_t>(start)] = counter++;
        component.push_back(start);
        on_stack[static_cast<size_t>(start)] = 1;
        while (!calls.empty()) {
            const int v = calls.back().first;
            const auto vi = static_cast<size_t>(v);
            if (calls.back().second < _edge_begin[vi + 1]) {
                const int w = _edges[static_cast<size_t>(calls.back().second++)];
                const auto wi = static_cast<size_t>(w);
                if (index[wi] < 0) {
                    index[wi] = low[wi] = counter++;
                    component.push_back(w);
                    on_stack[wi] = 1;
                    calls.emplace_back(w, _edge_begin[wi]);
                } else if (on_stack[wi]) {
                    low[vi] = std::min(low[vi], index[wi]);
                }
                continue;
            }
            calls.pop_back();
            if (!calls.empty()) {
                const auto parent = static_cast<size_t>(calls.back().first);
                low[parent] = std::min(low[parent], low[vi]);
            }
            if (low[vi] != index[vi])
                continue;
            if (component.back() == v && (v >= count || !_self_reference[vi])) {
                component.pop_back();
                on_stack[vi] = 0;
                if (v < count)
                    _evaluate(v);
                continue;
            }
            // A cycle: its formulas read each other, so none of them has a value.
            int member;
            do {
                member = component.back();
                component.pop_back();
                on_stack[static_cast<size_t>(member)] = 0;
                if (member < count)
                    _done[static_cast<size_t>(member)] = 1;
            } while (member != v);
        }
    }
}

void Recalculator::_evaluate(int node)
{
    const auto i = static_cast<size_t>(node);
    RunSource source(*this, _nodes[i].sheet, _nodes[i].row, _nodes[i].col);
    auto result = _nodes[i].formula->evaluate(source, *_sheets);
    // The value that the cell's new text reads as: a failure shows "#ERROR!", which reads 0, and
    // the text of a whole negative zero is 0.
    double value = 0.0;
    if (result.kind == CompiledFormula::Result::Kind::Number)
        value = result.value + 0.0;
    else if (result.kind == CompiledFormula::Result::Kind::Value && result.kinded->is_text())
        value = NumberText::read(result.kinded->as_text()).value_or(0.0);
    _results[i] = std::move(result);
    _values[i] = value;
    _done[i] = 1;
}

void Recalculator::_write()
{
    char buffer[NumberText::max_display_length];
    for (size_t i = 0; i < _nodes.size(); ++i) {
        if (_results[i].kind == CompiledFormula::Result::Kind::Value) {
            const QString shown = _results[i].kinded->display();
            if (_nodes[i].item->text() != shown)
                _nodes[i].item->setText(shown);
            continue;
        }
        const QLatin1String text = CompiledFormula::shown_text(_results[i], buffer);
        StyledFormulaWidgetItem *item = _nodes[i].item;
        // An unchanged text is not written: the sheet then has nothing to repaint or report.
        if (item->text() != text)
            item->setText(QString(text));
    }
}
