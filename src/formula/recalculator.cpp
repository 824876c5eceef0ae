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
    RunSource(const Recalculator &owner, int own)
        : _owner(owner)
        , _own(owner._layouts[static_cast<size_t>(own)])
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

private:
    const Recalculator &_owner;
    const Layout &_own;
};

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
                _nodes.push_back({s, row, col, styled, compiled, styled->formula});
            }
        }
    }
    _previous_nodes.clear();
}

void Recalculator::_link()
{
    const size_t count = _nodes.size();
    _edge_begin.assign(count + 1, 0);
    _edges.clear();
    _self_reference.assign(count, 0);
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
        for (const auto &target : node.formula->references()) {
            if (target.row >= 0)
                add(_node_at(target.sheet < 0 ? node.sheet : target.sheet, target.row, target.col));
        }
        const Layout &own = _layouts[static_cast<size_t>(node.sheet)];
        for (const auto &term : node.formula->terms()) {
            if (term.kind == CompiledFormula::SumTerm::Kind::Number)
                continue;
            const CompiledFormula::SumTerm inside = term.inside(own.rows, own.columns);
            for (int row = inside.top; row <= inside.bottom; ++row) {
                const int *cell_node
                    = _cell_nodes.data() + own.offset
                      + static_cast<size_t>(row) * static_cast<size_t>(own.columns);
                for (int col = inside.left; col <= inside.right; ++col)
                    add(cell_node[col]);
            }
        }
    }
    _edge_begin[count] = static_cast<int>(_edges.size());
}

void Recalculator::_order_and_evaluate()
{
    // Tarjan's strongly connected components with explicit stacks: a component is complete only
    // after every component it reads from, so evaluating components as they complete puts every
    // formula after the formula cells it reads. A chain of any length needs no call stack.
    const int count = static_cast<int>(_nodes.size());
    _done.assign(static_cast<size_t>(count), 0);
    _values.assign(static_cast<size_t>(count), 0.0);
    _results.assign(static_cast<size_t>(count), {CompiledFormula::Result::Kind::Failure, 0.0});
    std::vector<int> index(static_cast<size_t>(count), -1);
    std::vector<int> low(static_cast<size_t>(count), 0);
    std::vector<std::uint8_t> on_stack(static_cast<size_t>(count), 0);
    std::vector<int> component;
    std::vector<std::pair<int, int>> calls;
    int counter = 0;

    for (int start = 0; start < count; ++start) {
        if (index[static_cast<size_t>(start)] >= 0)
            continue;
        // Most formulas read no formula cell: they need no search at all.
        if (_edge_begin[static_cast<size_t>(start)]
            == _edge_begin[static_cast<size_t>(start) + 1]) {
            index[static_cast<size_t>(start)] = counter++;
            if (_self_reference[static_cast<size_t>(start)]) {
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
            if (component.back() == v && !_self_reference[vi]) {
                component.pop_back();
                on_stack[vi] = 0;
                _evaluate(v);
                continue;
            }
            // A cycle: its formulas read each other, so none of them has a value.
            int member;
            do {
                member = component.back();
                component.pop_back();
                on_stack[static_cast<size_t>(member)] = 0;
                _done[static_cast<size_t>(member)] = 1;
            } while (member != v);
        }
    }
}

void Recalculator::_evaluate(int node)
{
    const auto i = static_cast<size_t>(node);
    RunSource source(*this, _nodes[i].sheet);
    const auto result = _nodes[i].formula->evaluate(source, *_sheets);
    _results[i] = result;
    // The value that the cell's new text reads as: a failure shows "#ERROR!", which reads 0, and
    // the text of a whole negative zero is 0.
    _values[i] = result.kind == CompiledFormula::Result::Kind::Number ? result.value + 0.0 : 0.0;
    _done[i] = 1;
}

void Recalculator::_write()
{
    char buffer[NumberText::max_display_length];
    for (size_t i = 0; i < _nodes.size(); ++i) {
        const QLatin1String text = CompiledFormula::shown_text(_results[i], buffer);
        StyledFormulaWidgetItem *item = _nodes[i].item;
        // An unchanged text is not written: the sheet then has nothing to repaint or report.
        if (item->text() != text)
            item->setText(QString(text));
    }
}
