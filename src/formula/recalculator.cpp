/*
 * Recomputes the value of every formula cell across a workbook's sheets and writes each value back
 * as the cell's text. run chooses between two passes. A full pass collects each formula cell into
 * a node, links which formulas read which cells, orders the nodes by dependency and evaluates
 * them. An incremental pass covers only the cells noted as changed since the last run, plus every
 * formula that reads them directly, through a range or through other formulas. During evaluation
 * RunSource serves each formula's reads: formula cells come from the per-node arrays _done,
 * _values and _results, and other cells come through PlainCellCache. Model signals feed _note
 * between runs, while structural changes, too many changes or an unfinished run make the next run
 * full.
 */
#include "formula/recalculator.h"

#include "cells/arraypart.h"
#include "cells/keptvalue.h"
#include "cells/styledformulawidgetitem.h"
#include "formula/cellsource.h"
#include "formula/numbertext.h"
#include "formula/workbookcellsource.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QLatin1String>
#include <QTableWidget>

#include <algorithm>
#include <tuple>
#include <typeinfo>
#include <unordered_set>

namespace {

// More changed cells than this are read faster by reading every cell.
constexpr size_t most_changes = 65536;
// Ranges up to this many cells lead to their cells directly.
constexpr long long small_range = 16;
// Ranges up to this many columns wide are found through each of their columns.
constexpr int narrow_range = 32;

// The kinds of plain cells as kept: 0 not read yet, then the FormulaValue kind plus one; the bit
// below marks a cell whose number for arithmetic is kept too.
constexpr std::uint8_t kind_bits = 0x0f;
// Cleared by PlainCellCache::forget along with the kind, so a changed cell is read again by both
// value and cell.
constexpr std::uint8_t value_kept = 0x10;
// A kept number of a cell that holds an error: the number is its code.
constexpr std::uint8_t error_kept = 0x20;

// A formula node's state in a run: not computed yet, computed, or computed to an error (a cycle's
// formulas included).
constexpr std::uint8_t computed = 1;
// Zero in _done means not computed yet; RunSource reads such a node as 0 and _kinded_value reads
// it as a #VALUE! error.
constexpr std::uint8_t computed_error = 2;

// The items of a sheet are nearly all of one class: once a class is known to be a
// StyledFormulaWidgetItem or none, its items need no cast that searches the classes.
class ItemClass
{
public:
    // Keeps at most one styled and one other dynamic type. A third class overwrites one of the two
    // slots, so the result stays right and only the saving is lost. typeid(*item) needs a non-null
    // item; _collect skips null items before calling.
    StyledFormulaWidgetItem *styled(QTableWidgetItem *item)
    {
        const std::type_info *type = &typeid(*item);
        if (type == _styled)
            return static_cast<StyledFormulaWidgetItem *>(item);
        if (type == _other)
            return nullptr;
        auto *styled = dynamic_cast<StyledFormulaWidgetItem *>(item);
        (styled ? _styled : _other) = type;
        return styled;
    }

private:
    // Dynamic type last found to be a StyledFormulaWidgetItem, compared by address of its
    // type_info.
    const std::type_info *_styled = nullptr;
    // Dynamic type last found not to be one, so its items return nullptr without a cast.
    const std::type_info *_other = nullptr;
};

// Packs a cell into one key for the _added_readers multimap: row in the low bits, column from bit
// 28, sheet from bit 48. Keys stay distinct while rows stay below 2^28 and columns below 2^20. For
// example, sheet 1, row 5, column 2 gives (1 << 48) ^ (2 << 28) ^ 5.
std::uint64_t cell_key(int sheet, int row, int col)
{
    return (static_cast<std::uint64_t>(static_cast<unsigned>(sheet)) << 48)
           ^ (static_cast<std::uint64_t>(static_cast<unsigned>(col)) << 28)
           ^ static_cast<std::uint64_t>(static_cast<unsigned>(row));
}

} // namespace

// Reads cells for one formula of the run: formula cells give their fresh values.
class Recalculator::RunSource : public CellSource
{
public:
    // own is the formula's sheet index, and _own refers into _owner._layouts, so the layouts must
    // not be resized while a source lives; a source lives only for one _evaluate call.
    RunSource(Recalculator &owner, int own, int row, int col)
        : _owner(owner)
        , _own(owner._layouts[static_cast<size_t>(own)])
        , _own_index(own)
        , _row(row)
        , _col(col)
    {}

    // A negative sheet means the formula's own sheet, and out-of-bounds cells read as 0. A formula
    // cell gives its computed value, notes its error code if it ended in an error, or reads 0 if
    // not computed, as in a cycle. Other cells are read once per run and kept.
    double value(int sheet, int row, int col) override
    {
        const int index = sheet < 0 ? _own_index : sheet;
        const Layout &layout = _owner._layouts[static_cast<size_t>(index)];
        if (row < 0 || col < 0 || row >= layout.rows || col >= layout.columns)
            return 0.0;
        const int node = _owner._positions.at(index, row, col);
        if (node >= 0) {
            const auto at = static_cast<size_t>(node);
            const std::uint8_t done = _owner._done[at];
            if (done == computed)
                return _owner._values[at];
            if (done == computed_error)
                note_error(_owner._kinded_value(at).error_code());
            return 0.0;
        }
        PlainCellCache::Column &plain = _owner._plain.column(index, col);
        std::uint8_t &kind = plain.kind(row);
        // A number is already kept and the cell holds no error, so no item is touched.
        if ((kind & (value_kept | error_kept)) == value_kept)
            return plain.arithmetic(row);
        // The kept arithmetic slot holds the error code, so the error is noted again on each read.
        if (kind & error_kept) {
            note_error(static_cast<FormulaValue::Error>(plain.arithmetic(row)));
            return 0.0;
        }
        // First read of this plain cell since it was last forgotten.
        const QTableWidgetItem *item = layout.sheet->item(row, col);
        double value = WorkbookCellSource::text_value(item);
        // Only a text that is no number can be an error code.
        FormulaValue::Error code;
        if (value == 0.0 && item && item->text().startsWith(QLatin1Char('#'))
            && FormulaValue::error_from_text(item->text(), &code)) {
            note_error(code);
            kind |= error_kept;
            value = static_cast<double>(code);
        }
        // The arithmetic slot holds either the read number or, for an error cell, its code; the
        // value_kept bit marks it valid for the branches above.
        plain.arithmetic(row) = value;
        kind |= value_kept;
        return kind & error_kept ? 0.0 : value;
    }
    // Size of the sheet the formula sits on, not of the sheet being read.
    int row_count() const override { return _own.rows; }
    int column_count() const override { return _own.columns; }

    // Reads the cell with its kind. Formula cells give their result through _kinded_value, and
    // plain cells keep their kind in the low four bits as kind plus one. Number, boolean and error
    // values are kept in the number slot. Text is never kept: it is read from the item again on
    // each call.
    FormulaValue cell(int sheet, int row, int col) override
    {
        const int index = sheet < 0 ? _own_index : sheet;
        const Layout &layout = _owner._layouts[static_cast<size_t>(index)];
        if (row < 0 || col < 0 || row >= layout.rows || col >= layout.columns)
            return {};
        const int node = _owner._positions.at(index, row, col);
        if (node >= 0)
            return _owner._kinded_value(static_cast<size_t>(node));
        PlainCellCache::Column &plain = _owner._plain.column(index, col);
        std::uint8_t &kind = plain.kind(row);
        using Kind = FormulaValue::Kind;
        switch (kind & kind_bits) {
        case 0:
            break;
        case static_cast<int>(Kind::Empty) + 1:
            return {};
        case static_cast<int>(Kind::Number) + 1:
            return FormulaValue::number(plain.number(row));
        case static_cast<int>(Kind::Boolean) + 1:
            return FormulaValue::boolean(plain.number(row) != 0);
        case static_cast<int>(Kind::Error) + 1:
            return FormulaValue::error(static_cast<FormulaValue::Error>(plain.number(row)));
        default:
            return FormulaValue::text(layout.sheet->item(row, col)->text());
        }
        const QTableWidgetItem *item = layout.sheet->item(row, col);
        FormulaValue value = item ? FormulaValue::from_cell_text(item->text()) : FormulaValue();
        // Keeps the value_kept and error_kept bits that value may already have set, so both caches
        // of a cell hold at once.
        kind = static_cast<std::uint8_t>((kind & (value_kept | error_kept))
                                         | (static_cast<int>(value.kind()) + 1));
        // An error keeps its code in the number slot so that the Error case above can rebuild it.
        plain.number(row)
            = value.is_error() ? static_cast<double>(value.error_code()) : value.as_number();
        return value;
    }
    double range_total(int sheet, int top, int left, int bottom, int right) override
    {
        // A few cells are added up faster than a total is looked up.
        if (static_cast<long long>(bottom - top + 1) * (right - left + 1) <= small_range)
            return _total(sheet, top, left, bottom, right);
        // The key uses the resolved sheet index, so formulas on the same sheet that read it by
        // own-sheet reference share one entry; entries last for one run, as run clears
        // _range_totals first.
        const RangeKey key{sheet < 0 ? _own_index : sheet, top, left, bottom, right};
        const auto found = _owner._range_totals.find(key);
        if (found != _owner._range_totals.end())
            return found->second;
        // For example, a 3 by 10 range is 30 cells, more than 16, so it is looked up and its total
        // kept for later formulas of the run.
        const double total = _total(key.sheet, top, left, bottom, right);
        // A range that holds an error keeps no total: each formula reading it must meet the error.
        if (!met_error())
            _owner._range_totals.emplace(key, total);
        return total;
    }
    // Like row_count, but for any sheet; a negative index means the formula's own sheet.
    int sheet_rows(int sheet) const override
    {
        return sheet < 0 ? _own.rows : _owner._layouts[static_cast<size_t>(sheet)].rows;
    }
    int sheet_columns(int sheet) const override
    {
        return sheet < 0 ? _own.columns : _owner._layouts[static_cast<size_t>(sheet)].columns;
    }
    // Name lookups go to the SheetDirectory the current run was given; _sheets is null outside a
    // run.
    int find_sheet(QStringView name) const override { return _owner._sheets->find(name); }
    int own_sheet() const override { return _own_index; }
    const FormulaTree *defined_name(QStringView name, QStringView qualifier) const override
    {
        return _owner._sheets->defined_name(name, qualifier, _own_index);
    }
    int own_row() const override { return _row; }
    int own_column() const override { return _col; }
    const WorkbookTables *tables() const override { return _owner._sheets->tables(); }
    // True only for an in-bounds formula cell whose compiled formula calls a subtotal; plain cells
    // and cells outside the sheet give false.
    bool holds_subtotal(int sheet, int row, int col) override
    {
        const int index = sheet < 0 ? _own_index : sheet;
        const Layout &layout = _owner._layouts[static_cast<size_t>(index)];
        if (row < 0 || col < 0 || row >= layout.rows || col >= layout.columns)
            return false;
        const int node = _owner._positions.at(index, row, col);
        return node >= 0 && _owner._nodes[static_cast<size_t>(node)].formula->calls_subtotal();
    }
    // A cell holds a formula exactly when _positions maps it to a node.
    bool holds_formula(int sheet, int row, int col) override
    {
        const int index = sheet < 0 ? _own_index : sheet;
        const Layout &layout = _owner._layouts[static_cast<size_t>(index)];
        if (row < 0 || col < 0 || row >= layout.rows || col >= layout.columns)
            return false;
        return _owner._positions.at(index, row, col) >= 0;
    }
    // One lookup cache shared by every formula of the run and cleared at the start of each run.
    LookupCache *lookups() override { return &_owner._lookups; }
    // One clock reading per run, so every formula of a run sees the same time.
    double now() const override { return _owner._now; }

private:
    // As CellSource adds up, cell by cell in the same order, without a virtual call per cell.
    double _total(int sheet, int top, int left, int bottom, int right)
    {
        // Rows outer, columns inner. The qualified call RunSource::value binds statically, so no
        // virtual dispatch happens per cell, and errors are noted exactly as single reads note
        // them.
        double total = 0.0;
        for (int row = top; row <= bottom; ++row) {
            for (int col = left; col <= right; ++col)
                total += RunSource::value(sheet, row, col);
        }
        return total;
    }

    // The recalculator whose nodes, caches and layouts this source reads and fills.
    Recalculator &_owner;
    // Layout of the formula's own sheet, used for row_count, column_count and negative sheet
    // indexes.
    const Layout &_own;
    // Index of the formula's own sheet, substituted wherever a read passes a negative sheet.
    int _own_index;
    // Row of the formula being evaluated, given back by own_row.
    int _row;
    int _col;
};

// FNV-1a over the five fields, mixing each whole int in one step instead of byte by byte.
size_t Recalculator::RangeKeyHash::operator()(const RangeKey &k) const
{
    size_t h = 1469598103934665603ULL;
    for (int v : {k.sheet, k.top, k.left, k.bottom, k.right})
        h = (h ^ static_cast<size_t>(static_cast<unsigned>(v))) * 1099511628211ULL;
    return h;
}

// Hash for the QString keys of the compiled-formula cache.
size_t Recalculator::TextHash::operator()(const QString &text) const
{
    return qHash(text);
}

Recalculator::Recalculator() = default;

// Breaks every model connection, since their lambdas capture this and would otherwise still call
// into a destroyed object.
Recalculator::~Recalculator()
{
    _disconnect();
}

void Recalculator::run(const SheetDirectory &sheets)
{
    // Guard whose destructor restores the idle state however run leaves, including by an exception
    // from evaluation.
    struct Running
    {
        Recalculator &owner;
        bool finished = false;
        ~Running()
        {
            owner._running = false;
            owner._sheets = nullptr;
            owner._dirty.clear();
            // A run cut short leaves its records half made: the next one starts over.
            owner._full = !finished;
        }
    } running{*this};
    // While set, cell_changed and the dataChanged handler ignore changes, so the run's own setText
    // calls in _write are not noted as edits.
    _running = true;
    // Stamps cache entries, through last_run, with the run that last used them.
    ++_run;
    _sheets = &sheets;
    // Clearing the layouts also leaves _collect no previous layout to match, so every formula is
    // compiled afresh against the new directory.
    if (sheets != _cache_sheets) {
        // Sheet prefixes were resolved against the old names and order.
        _cache.clear();
        _cache_sheets = sheets;
        _nodes.clear();
        _layouts.clear();
        _full = true;
    }
    // Stops early once a full run is due; any sheet resized since the last run forces one.
    for (size_t s = 0; s < _layouts.size() && !_full; ++s) {
        if (_layouts[s].rows != _layouts[s].sheet->rowCount()
            || _layouts[s].columns != _layouts[s].sheet->columnCount())
            _full = true;
    }
    if (_layouts.size() != static_cast<size_t>(sheets.size()))
        _full = true;
    // _stale counts generation bumps, each of which leaves dead reader entries behind. For
    // example, with 1,000 nodes a full run starts after more than 67,536 bumps, and it relinks
    // from scratch.
    if (_stale > 2 * _nodes.size() + most_changes)
        _full = true;
    // Lookups and range totals hold values of the previous run and would be wrong after any edit.
    _lookups.clear();
    _range_totals.clear();
    _now = CellSource::now_default();
    // Records which of the two passes this run took.
    _last_full = _full;
    if (_full)
        _run_everything(sheets);
    else
        _run_changes();
    running.finished = true;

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

// Notes one cell edited outside the model signals. It does nothing during a run, when a full run
// is already due, or for a sheet unknown since the last full run.
void Recalculator::cell_changed(const QTableWidget *sheet, int row, int col)
{
    if (_running || _full)
        return;
    const int layout = _layout_of(sheet);
    if (layout >= 0)
        _note(layout, row, col, row, col);
}

// Queues every cell of the rectangle after clamping it to the sheet. A rectangle wholly outside
// the sheet is dropped. Duplicates are allowed here and removed in _run_changes.
void Recalculator::_note(int sheet, int top, int left, int bottom, int right)
{
    const Layout &layout = _layouts[static_cast<size_t>(sheet)];
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, layout.rows - 1);
    right = std::min(right, layout.columns - 1);
    if (top > bottom || left > right)
        return;
    const auto cells
        = static_cast<size_t>(bottom - top + 1) * static_cast<size_t>(right - left + 1);
    // For example, a 300 by 300 paste is 90,000 cells, more than 65,536, so the list is dropped
    // and the next run reads everything.
    if (_dirty.size() + cells > most_changes) {
        _full = true;
        _dirty.clear();
        return;
    }
    for (int row = top; row <= bottom; ++row) {
        for (int col = left; col <= right; ++col)
            _dirty.push_back({sheet, row, col});
    }
}

// Reconnects each sheet's model after a full collection, capturing the sheet's index. Value edits
// are noted cell by cell, while any change of shape, order or existence forces a full run, since
// node positions and layouts would no longer match.
void Recalculator::_connect()
{
    _disconnect();
    for (size_t s = 0; s < _layouts.size(); ++s) {
        const QAbstractItemModel *model = _layouts[s].sheet->model();
        const int sheet = static_cast<int>(s);
        _connections.push_back(QObject::connect(
            model, &QAbstractItemModel::dataChanged,
            [this, sheet](const QModelIndex &first, const QModelIndex &last,
                          const QVector<int> &roles) {
                if (_running || _full)
                    return;
                // Fonts and colours change no value.
                if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole)
                    && !roles.contains(Qt::EditRole))
                    return;
                _note(sheet, first.row(), first.column(), last.row(), last.column());
            }));
        const auto everything = [this] { _full = true; };
        _connections.push_back(
            QObject::connect(model, &QAbstractItemModel::rowsInserted, everything));
        _connections.push_back(
            QObject::connect(model, &QAbstractItemModel::rowsRemoved, everything));
        _connections.push_back(QObject::connect(model, &QAbstractItemModel::rowsMoved, everything));
        _connections.push_back(
            QObject::connect(model, &QAbstractItemModel::columnsInserted, everything));
        _connections.push_back(
            QObject::connect(model, &QAbstractItemModel::columnsRemoved, everything));
        _connections.push_back(
            QObject::connect(model, &QAbstractItemModel::columnsMoved, everything));
        _connections.push_back(
            QObject::connect(model, &QAbstractItemModel::modelReset, everything));
        _connections.push_back(
            QObject::connect(model, &QAbstractItemModel::layoutChanged, everything));
        // A destroyed model leaves a layout pointing at a dead sheet, so the next run must collect
        // anew.
        _connections.push_back(QObject::connect(model, &QObject::destroyed, everything));
    }
}

void Recalculator::_disconnect()
{
    for (const QMetaObject::Connection &connection : _connections)
        QObject::disconnect(connection);
    _connections.clear();
}

// Maps a sheet widget and cell to its node, or -1 for an unknown sheet or a cell without a
// formula.
int Recalculator::_node_of(const QTableWidget *sheet, int row, int col) const
{
    const int layout = _layout_of(sheet);
    return layout < 0 ? -1 : _node_at(layout, row, col);
}

// Gives the value computed by the last run without recomputing. It gives nothing during a run or
// for a cell with no evaluated node.
std::optional<FormulaValue>
Recalculator::last_value(const QTableWidget *sheet, int row, int col) const
{
    const int node = _running ? -1 : _node_of(sheet, row, col);
    if (node < 0 || static_cast<size_t>(node) >= _done.size())
        return std::nullopt;
    const Node &entry = _nodes[static_cast<size_t>(node)];
    // The cell must still hold the same item with the same formula text the node was built from;
    // otherwise its value is out of date.
    if (entry.item != sheet->item(row, col) || entry.item->formula != entry.text)
        return std::nullopt;
    return _kinded_value(static_cast<size_t>(node));
}

// Linear search, since a workbook holds few sheets; returns -1 for a sheet not collected.
int Recalculator::_layout_of(const QTableWidget *sheet) const
{
    for (size_t s = 0; s < _layouts.size(); ++s) {
        if (_layouts[s].sheet == sheet)
            return static_cast<int>(s);
    }
    return -1;
}

// Rebuilds a node's result as a FormulaValue. A node not computed reads as #VALUE!, an empty
// result reads as the number 0, and adding 0.0 turns a negative zero into zero.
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

// Compiles each distinct formula text once and then shares it. Compiling resolves names against
// *_sheets, so it is called only during a run.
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

// Array parts and formulas with a kept value compile differently from the plain text, so they get
// their own cache keys, and make runs only on a cache miss. Other formulas go to _compiled.
const CompiledFormula *Recalculator::_compiled_for(const StyledFormulaWidgetItem *item)
{
    // Keys no formula text can equal: a formula begins with "=".
    QString key;
    std::function<CompiledFormula()> make;
    // Both outlive the branches: `make` reads them once the key is looked up.
    const std::optional<ArrayPart> part = ArrayPart::of(item, item->formula);
    const std::optional<KeptValue> kept = part ? std::nullopt : KeptValue::of(item, item->formula);
    if (part) {
        // The key holds the part's row and column as well as the formula, so each cell of one
        // array formula gets its own compiled part.
        key = QStringLiteral("\x01%1,%2\x01").arg(part->row).arg(part->col) + item->formula;
        make = [&] {
            return CompiledFormula::compile_array_part(item->formula, *_sheets, part->row,
                                                       part->col);
        };
    } else if (kept) {
        key = QString(QLatin1Char('\x02')) + QLatin1Char(char(kept->kind)) + kept->text
              + QLatin1Char('\x02') + item->formula;
        make = [&] {
            // The kept text stays text unless its kind says otherwise. An unreadable number
            // becomes 0, a boolean is true only for exactly "TRUE", and an error whose text does
            // not parse stays text.
            FormulaValue value = FormulaValue::text(kept->text);
            FormulaValue::Error code;
            if (kept->kind == KeptValue::Kind::number)
                value = FormulaValue::number(NumberText::read(kept->text).value_or(0.0));
            else if (kept->kind == KeptValue::Kind::boolean)
                value = FormulaValue::boolean(kept->text == QLatin1String("TRUE"));
            else if (kept->kind == KeptValue::Kind::error
                     && FormulaValue::error_from_text(kept->text, &code))
                value = FormulaValue::error(code);
            return CompiledFormula::kept(value);
        };
    } else {
        return _compiled(item->formula);
    }
    auto it = _cache.find(key);
    if (it == _cache.end())
        it = _cache.emplace(key, CacheEntry{std::make_unique<CompiledFormula>(make()), _run}).first;
    it->second.last_run = _run;
    return it->second.formula.get();
}

// Bounds-checked form of _positions.at: -1 outside the sheet or where no formula sits.
int Recalculator::_node_at(int sheet, int row, int col) const
{
    const Layout &layout = _layouts[static_cast<size_t>(sheet)];
    if (row < 0 || col < 0 || row >= layout.rows || col >= layout.columns)
        return -1;
    return _positions.at(sheet, row, col);
}

// Order matters here. _collect builds layouts and nodes, and only then can models be connected,
// plain storage sized and readers linked. The scratch arrays are then sized to the new node count,
// with every node not yet computed.
void Recalculator::_run_everything(const SheetDirectory &sheets)
{
    _collect(sheets);
    _connect();
    _plain.reset(_sizes());
    _link();
    const size_t count = _nodes.size();
    _reached.assign(count, 0);
    _local.assign(count, -1);
    _range_seen.assign(_ranges.size(), 0);
    _done.assign(count, 0);
    _values.assign(count, 0.0);
    _results.assign(count, {CompiledFormula::Result::Kind::Failure, 0.0});

    // The order's graph: formula nodes, then range nodes leading to the formula cells inside.
    std::vector<int> edge_begin(count + _ranges.size() + 1, 0);
    std::vector<int> edges;
    std::vector<std::uint8_t> self_reference(count, 0);
    for (size_t i = 0; i < count; ++i) {
        edge_begin[i] = static_cast<int>(edges.size());
        _for_each_dependency(_nodes[i], [&](int sheet, const RangeKey &rect, bool large) {
            if (large) {
                // Every large rectangle was given an id by _link's first pass, so at finds it.
                edges.push_back(static_cast<int>(count) + _range_ids.at(rect));
                return;
            }
            for (int row = rect.top; row <= rect.bottom; ++row) {
                for (int col = rect.left; col <= rect.right; ++col) {
                    const int target = _positions.at(sheet, row, col);
                    if (target < 0)
                        continue;
                    // A formula reading its own cell is marked apart, not given a loop edge, so
                    // that it alone still counts as a cycle.
                    if (static_cast<size_t>(target) == i)
                        self_reference[i] = 1;
                    else
                        edges.push_back(target);
                }
            }
        });
    }
    // A large range leads to the formula cells inside it. A formula inside a large range it reads
    // therefore closes a cycle through the range entry and is marked an error.
    for (size_t r = 0; r < _ranges.size(); ++r) {
        edge_begin[count + r] = static_cast<int>(edges.size());
        const RangeKey &key = _ranges[r].key;
        for (int col = key.left; col <= key.right; ++col) {
            const FormulaPositions::Rows &rows = _positions.rows(key.sheet, col);
            // Each column's rows are sorted (row, node) pairs, so (top, -1) finds the first
            // formula at or below top.
            auto it = std::lower_bound(rows.begin(), rows.end(), std::make_pair(key.top, -1));
            for (; it != rows.end() && it->first <= key.bottom; ++it)
                edges.push_back(it->second);
        }
    }
    edge_begin[count + _ranges.size()] = static_cast<int>(edges.size());
    // No node map: graph entries and node numbers coincide in a full run.
    _order_and_evaluate(static_cast<int>(count), edge_begin, edges, self_reference, nullptr);
    _evaluated = static_cast<int>(count);

    // One formatting buffer reused for every cell written.
    char buffer[NumberText::max_display_length];
    for (size_t i = 0; i < count; ++i)
        _write(static_cast<int>(i), buffer);
}

// Rebuilds every node from the sheets' items. The previous layouts, positions and nodes are
// swapped aside so that compiled formulas can be reused, but only on a sheet whose widget and size
// are unchanged.
void Recalculator::_collect(const SheetDirectory &sheets)
{
    std::swap(_previous_layouts, _layouts);
    std::swap(_previous_positions, _positions);
    std::swap(_previous_nodes, _nodes);
    _layouts.clear();
    _nodes.clear();
    _free_nodes.clear();
    _volatile.clear();
    for (int s = 0; s < sheets.size(); ++s) {
        QTableWidget *sheet = sheets.sheet(s);
        _layouts.push_back({sheet, sheet->rowCount(), sheet->columnCount()});
    }
    _positions.reset(_sizes());

    ItemClass classes;
    for (int s = 0; s < sheets.size(); ++s) {
        if (!sheets.holds_formulas(s))
            continue;
        const Layout &layout = _layouts[static_cast<size_t>(s)];
        const auto previous_sheet = static_cast<size_t>(s);
        const bool previous = previous_sheet < _previous_layouts.size()
                              && _previous_layouts[previous_sheet].sheet == layout.sheet
                              && _previous_layouts[previous_sheet].rows == layout.rows
                              && _previous_layouts[previous_sheet].columns == layout.columns;
        for (int row = 0; row < layout.rows; ++row) {
            for (int col = 0; col < layout.columns; ++col) {
                QTableWidgetItem *item = layout.sheet->item(row, col);
                if (!item)
                    continue;
                StyledFormulaWidgetItem *styled = classes.styled(item);
                if (!styled || styled->formula.isEmpty())
                    continue;
                // Nodes are numbered in sheet, row and column order, which the incremental pass
                // relies on to order formulas as the cells lie.
                const int node = static_cast<int>(_nodes.size());
                const CompiledFormula *compiled = nullptr;
                if (previous) {
                    const int before = _previous_positions.at(s, row, col);
                    if (before >= 0 && static_cast<size_t>(before) < _previous_nodes.size()) {
                        const Node &entry = _previous_nodes[static_cast<size_t>(before)];
                        // A QString sharing the same data pointer and size holds the same text, so
                        // reuse skips hashing and comparing it.
                        if (entry.formula && entry.text.constData() == styled->formula.constData()
                            && entry.text.size() == styled->formula.size())
                            compiled = entry.formula;
                    }
                }
                if (!compiled)
                    compiled = _compiled_for(styled);
                if (compiled->is_volatile())
                    _volatile.push_back(node);
                _positions.append(s, row, col, node);
                _nodes.push_back({s, row, col, styled, compiled, styled->formula});
            }
        }
    }
    _positions.finish_appending();
    _previous_nodes.clear();
    _previous_positions.clear();
    // Every node starts at generation 0, matching the readers _link stamps.
    _generation.assign(_nodes.size(), 0);
}

std::vector<std::pair<int, int>> Recalculator::_sizes() const
{
    std::vector<std::pair<int, int>> sizes;
    sizes.reserve(_layouts.size());
    for (const Layout &layout : _layouts)
        sizes.emplace_back(layout.rows, layout.columns);
    return sizes;
}

// Resolves each dependency to a rectangle on a known sheet and clamps it to the sheet. A table's
// this-row dependency is narrowed to the formula's row, and rectangles left empty are skipped. For
// example, A1:D4 is 16 cells and counts as small, while A1:E4 is 20 cells and counts as large.
template <typename Visit>
void Recalculator::_for_each_dependency(const Node &node, Visit &&visit) const
{
    for (const auto &dependency : node.formula->dependencies()) {
        const int sheet = dependency.sheet < 0 ? node.sheet : dependency.sheet;
        if (sheet >= static_cast<int>(_layouts.size()))
            continue;
        const Layout &layout = _layouts[static_cast<size_t>(sheet)];
        RangeKey rect{sheet, std::max(dependency.top, 0), std::max(dependency.left, 0),
                      std::min(dependency.bottom, layout.rows - 1),
                      std::min(dependency.right, layout.columns - 1)};
        if (dependency.own_row) {
            // A table's this row: the formula's own row, where it is one of the table's.
            if (sheet != node.sheet || node.row < rect.top || node.row > rect.bottom)
                continue;
            rect.top = rect.bottom = node.row;
        }
        if (rect.top > rect.bottom || rect.left > rect.right)
            continue;
        const long long cells = static_cast<long long>(rect.bottom - rect.top + 1)
                                * static_cast<long long>(rect.right - rect.left + 1);
        visit(sheet, rect, cells > small_range);
    }
}

// Gives each large rectangle one id and lists it where the incremental search finds it. Ranges up
// to 32 columns wide are listed under each of their columns; wider ones are checked for every
// changed cell of the sheet. For example, left 1 and right 32 is 32 columns, so the range is
// narrow.
int Recalculator::_range_id(const RangeKey &key)
{
    const auto found = _range_ids.find(key);
    if (found != _range_ids.end())
        return found->second;
    const int id = static_cast<int>(_ranges.size());
    _range_ids.emplace(key, id);
    _ranges.push_back({key, {}});
    const auto sheet = static_cast<size_t>(key.sheet);
    if (key.right - key.left < narrow_range) {
        for (int col = key.left; col <= key.right; ++col)
            _column_ranges[sheet][static_cast<size_t>(col)].push_back(id);
    } else {
        _wide_ranges[sheet].push_back(id);
    }
    return id;
}

// Builds, for each column a formula reads, a compressed list of readers per row: begin has rows +
// 1 entries, and row r's readers lie at readers[begin[r], begin[r + 1]). Columns no formula reads
// keep an empty begin.
void Recalculator::_link()
{
    _ranges.clear();
    _range_ids.clear();
    // Every reader is now in the compressed lists, so incremental additions and the stale count
    // start over.
    _added_readers.clear();
    _stale = 0;
    _cell_readers.assign(_layouts.size(), {});
    _column_ranges.assign(_layouts.size(), {});
    _wide_ranges.assign(_layouts.size(), {});
    for (size_t s = 0; s < _layouts.size(); ++s) {
        _cell_readers[s].resize(static_cast<size_t>(_layouts[s].columns));
        _column_ranges[s].resize(static_cast<size_t>(_layouts[s].columns));
    }
    // Two passes over what the formulas read: the first counts the readers of each cell, the
    // second puts each formula at its place, in the order of the formulas.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < _nodes.size(); ++i) {
            const int node = static_cast<int>(i);
            _for_each_dependency(_nodes[i], [&](int sheet, const RangeKey &rect, bool large) {
                if (large) {
                    if (pass == 0)
                        _ranges[static_cast<size_t>(_range_id(rect))].readers.push_back({node, 0});
                    return;
                }
                auto &columns = _cell_readers[static_cast<size_t>(sheet)];
                for (int col = rect.left; col <= rect.right; ++col) {
                    ColumnReaders &column = columns[static_cast<size_t>(col)];
                    if (pass == 0) {
                        if (column.begin.empty())
                            column.begin.assign(
                                static_cast<size_t>(_layouts[static_cast<size_t>(sheet)].rows) + 1,
                                0);
                        for (int row = rect.top; row <= rect.bottom; ++row)
                            ++column.begin[static_cast<size_t>(row) + 1];
                    } else {
                        for (int row = rect.top; row <= rect.bottom; ++row)
                            column.readers[static_cast<size_t>(
                                column.begin[static_cast<size_t>(row)]++)]
                                = {node, 0};
                    }
                }
            });
        }
        for (auto &columns : _cell_readers) {
            for (ColumnReaders &column : columns) {
                if (column.begin.empty())
                    continue;
                if (pass == 0) {
                    // Counts become starts.
                    for (size_t row = 1; row < column.begin.size(); ++row)
                        column.begin[row] += column.begin[row - 1];
                    column.readers.resize(static_cast<size_t>(column.begin.back()));
                } else {
                    // Each start has moved on to the next one's: move them back.
                    for (size_t row = column.begin.size() - 1; row > 0; --row)
                        column.begin[row] = column.begin[row - 1];
                    column.begin[0] = 0;
                }
            }
        }
    }
}

// Links one new or rewritten node without rebuilding the compressed lists. Small reads go into
// _added_readers by cell key and large ones into their range's readers, all stamped with the
// node's current generation. Volatile nodes may be appended twice; _run_changes removes repeats.
void Recalculator::_link_node(int node)
{
    const std::uint32_t generation = _generation[static_cast<size_t>(node)];
    if (_nodes[static_cast<size_t>(node)].formula->is_volatile())
        _volatile.push_back(node);
    _for_each_dependency(
        _nodes[static_cast<size_t>(node)], [&](int sheet, const RangeKey &rect, bool large) {
            if (large) {
                _ranges[static_cast<size_t>(_range_id(rect))].readers.push_back({node, generation});
                return;
            }
            for (int row = rect.top; row <= rect.bottom; ++row) {
                for (int col = rect.left; col <= rect.right; ++col)
                    _added_readers.emplace(cell_key(sheet, row, col), Reader{node, generation});
            }
        });
}

// A reader counts only while its node still holds a formula and has not been relinked since the
// entry was made, so old entries are skipped rather than deleted.
bool Recalculator::_is_current(const Reader &reader) const
{
    const auto node = static_cast<size_t>(reader.node);
    return _nodes[node].formula && _generation[node] == reader.generation;
}

// Reuses a freed slot when there is one. Its generation was already bumped when the node was
// removed, so earlier readers of that slot stay stale. Otherwise it appends to every per-node
// array so that they stay the same length.
int Recalculator::_add_node(const Position &at,
                            StyledFormulaWidgetItem *item,
                            const QString &formula)
{
    int node;
    if (!_free_nodes.empty()) {
        node = _free_nodes.back();
        _free_nodes.pop_back();
        _nodes[static_cast<size_t>(node)] = {at.sheet, at.row, at.col, item, nullptr, formula};
    } else {
        node = static_cast<int>(_nodes.size());
        _nodes.push_back({at.sheet, at.row, at.col, item, nullptr, formula});
        _generation.push_back(0);
        _done.push_back(0);
        _values.push_back(0.0);
        _results.push_back({CompiledFormula::Result::Kind::Failure, 0.0});
    }
    // The item's own compilation, with array-part and kept-value handling, applies only when the
    // item still holds this formula text.
    _nodes[static_cast<size_t>(node)].formula
        = item && item->formula == formula ? _compiled_for(item) : _compiled(formula);
    _positions.insert(at.sheet, at.row, at.col, node);
    return node;
}

// Frees the slot. A null formula marks it as free for _is_current, for reach and for cache
// pruning.
void Recalculator::_remove_node(int node)
{
    Node &entry = _nodes[static_cast<size_t>(node)];
    _positions.erase(entry.sheet, entry.row, entry.col);
    entry.item = nullptr;
    entry.formula = nullptr;
    entry.text = QString();
    _free_nodes.push_back(node);
}

// Recomputes only what the noted changes can affect, keeping the values of every formula they do
// not reach.
void Recalculator::_run_changes()
{
    std::sort(_dirty.begin(), _dirty.end(), [](const Position &a, const Position &b) {
        return std::tie(a.sheet, a.row, a.col) < std::tie(b.sheet, b.row, b.col);
    });
    _dirty.erase(std::unique(_dirty.begin(), _dirty.end(),
                             [](const Position &a, const Position &b) {
                                 return a.sheet == b.sheet && a.row == b.row && a.col == b.col;
                             }),
                 _dirty.end());

    // Read the changed cells again: their formulas, gone, new or rewritten, are linked anew.
    std::vector<int> changed_formulas;
    for (const Position &at : _dirty) {
        // The plain cache forgets the cell, so its next read takes its new text.
        _plain.forget(at.sheet, at.row, at.col);
        auto *styled = dynamic_cast<StyledFormulaWidgetItem *>(
            _layouts[static_cast<size_t>(at.sheet)].sheet->item(at.row, at.col));
        const QString *formula = styled && !styled->formula.isEmpty() ? &styled->formula : nullptr;
        int node = _positions.at(at.sheet, at.row, at.col);
        if (node >= 0) {
            Node &entry = _nodes[static_cast<size_t>(node)];
            // The same formula may now be a part of an array formula, or no longer one.
            const CompiledFormula *compiled = formula ? _compiled_for(styled) : nullptr;
            // An unchanged formula keeps its links, but its value and its readers are still
            // recomputed.
            if (formula && entry.item == styled && entry.text == *formula
                && entry.formula == compiled) {
                changed_formulas.push_back(node);
                continue;
            }
            // What the old formula read no longer leads to this cell.
            ++_generation[static_cast<size_t>(node)];
            ++_stale;
            if (!formula) {
                _remove_node(node);
                continue;
            }
            // A rewritten formula keeps its node number and is relinked below under its new
            // generation.
            entry.item = styled;
            entry.text = *formula;
            entry.formula = compiled;
        } else if (formula) {
            node = _add_node(at, styled, *formula);
        } else {
            // A plain cell that stays plain is still in the queue, so the formulas reading it are
            // reached.
            continue;
        }
        _link_node(node);
        changed_formulas.push_back(node);
    }

    // Everything that reads a changed cell, directly, through a range or through other formulas.
    const size_t count = _nodes.size();
    // Scratch kept from run to run, all clear between runs, so that a run costs what it reaches.
    _reached.resize(count, 0);
    _local.resize(count, -1);
    _range_seen.resize(_ranges.size(), 0);
    std::vector<int> ranges_seen;
    std::vector<int> order_nodes;
    // Breadth-first search over cells: it starts from the changed cells and adds the cell of each
    // formula reached, so its readers are reached in turn.
    std::vector<Position> queue(_dirty.begin(), _dirty.end());
    // Marks a formula for recomputing once; freed slots are skipped.
    const auto reach = [&](int node) {
        const auto at = static_cast<size_t>(node);
        if (_reached[at] || !_nodes[at].formula)
            return;
        _reached[at] = 1;
        order_nodes.push_back(node);
        queue.push_back({_nodes[at].sheet, _nodes[at].row, _nodes[at].col});
    };
    for (int node : changed_formulas)
        reach(node);
    // Cells that no longer read the clock leave the list here, as do repeats.
    std::sort(_volatile.begin(), _volatile.end());
    _volatile.erase(std::unique(_volatile.begin(), _volatile.end()), _volatile.end());
    // Compacts the volatile list in place; every volatile formula is recomputed on each
    // incremental run.
    size_t kept = 0;
    for (const int node : _volatile) {
        const CompiledFormula *formula = _nodes[static_cast<size_t>(node)].formula;
        if (!formula || !formula->is_volatile())
            continue;
        _volatile[kept++] = node;
        reach(node);
    }
    _volatile.resize(kept);
    // The queue grows while it is walked, so next is checked against the current size.
    for (size_t next = 0; next < queue.size(); ++next) {
        const Position at = queue[next];
        // Readers linked by the last full pass, from the compressed lists.
        const ColumnReaders &column
            = _cell_readers[static_cast<size_t>(at.sheet)][static_cast<size_t>(at.col)];
        if (!column.begin.empty()) {
            const int end = column.begin[static_cast<size_t>(at.row) + 1];
            for (int r = column.begin[static_cast<size_t>(at.row)]; r < end; ++r) {
                const Reader &reader = column.readers[static_cast<size_t>(r)];
                if (_is_current(reader))
                    reach(reader.node);
            }
        }
        // Readers linked since the last full pass.
        if (!_added_readers.empty()) {
            const auto added = _added_readers.equal_range(cell_key(at.sheet, at.row, at.col));
            for (auto a = added.first; a != added.second; ++a) {
                if (_is_current(a->second))
                    reach(a->second.node);
            }
        }
        const auto visit_range = [&](int id) {
            auto &range = _ranges[static_cast<size_t>(id)];
            // A range is visited once per run, however many of its cells are queued; ranges_seen
            // records which flags to clear.
            if (_range_seen[static_cast<size_t>(id)] || !range.key.contains(at.row, at.col))
                return;
            _range_seen[static_cast<size_t>(id)] = 1;
            ranges_seen.push_back(id);
            for (const Reader &reader : range.readers) {
                if (_is_current(reader))
                    reach(reader.node);
            }
        };
        for (int id : _column_ranges[static_cast<size_t>(at.sheet)][static_cast<size_t>(at.col)])
            visit_range(id);
        for (int id : _wide_ranges[static_cast<size_t>(at.sheet)])
            visit_range(id);
    }

    // In the order of the cells, whose formulas lie close together in memory.
    if (order_nodes.size() > count / 16) {
        order_nodes.clear();
        for (size_t node = 0; node < count; ++node) {
            if (_reached[node])
                order_nodes.push_back(static_cast<int>(node));
        }
    } else {
        std::sort(order_nodes.begin(), order_nodes.end());
    }

    // The order's graph over the reached formulas alone: the others keep their values.
    const int formulas = static_cast<int>(order_nodes.size());
    // _local maps a reached node to its graph entry; -1 for every other node.
    for (int i = 0; i < formulas; ++i)
        _local[static_cast<size_t>(order_nodes[static_cast<size_t>(i)])] = i;
    // Only ranges read by reached formulas get graph entries, numbered after the formulas.
    std::unordered_map<int, int> range_local;
    std::vector<int> ranges_used;
    std::vector<int> edge_begin;
    std::vector<int> edges;
    std::vector<std::uint8_t> self_reference(static_cast<size_t>(formulas), 0);
    edge_begin.reserve(static_cast<size_t>(formulas) + 1);
    for (int i = 0; i < formulas; ++i) {
        const int node = order_nodes[static_cast<size_t>(i)];
        edge_begin.push_back(static_cast<int>(edges.size()));
        _for_each_dependency(
            _nodes[static_cast<size_t>(node)], [&](int sheet, const RangeKey &rect, bool large) {
                if (large) {
                    // Every large rectangle was registered by _link or _link_node.
                    const int id = _range_ids.at(rect);
                    auto found = range_local.find(id);
                    if (found == range_local.end()) {
                        found = range_local.emplace(id, static_cast<int>(ranges_used.size())).first;
                        ranges_used.push_back(id);
                    }
                    edges.push_back(formulas + found->second);
                    return;
                }
                for (int row = rect.top; row <= rect.bottom; ++row) {
                    for (int col = rect.left; col <= rect.right; ++col) {
                        const int target = _positions.at(sheet, row, col);
                        // Formulas not reached keep their values, so reads of them need no edge.
                        if (target < 0 || !_reached[static_cast<size_t>(target)])
                            continue;
                        if (target == node)
                            self_reference[static_cast<size_t>(i)] = 1;
                        else
                            edges.push_back(_local[static_cast<size_t>(target)]);
                    }
                }
            });
    }
    for (int id : ranges_used) {
        edge_begin.push_back(static_cast<int>(edges.size()));
        const RangeKey &key = _ranges[static_cast<size_t>(id)].key;
        for (int col = key.left; col <= key.right; ++col) {
            const FormulaPositions::Rows &rows = _positions.rows(key.sheet, col);
            auto it = std::lower_bound(rows.begin(), rows.end(), std::make_pair(key.top, -1));
            for (; it != rows.end() && it->first <= key.bottom; ++it) {
                if (_reached[static_cast<size_t>(it->second)])
                    edges.push_back(_local[static_cast<size_t>(it->second)]);
            }
        }
    }
    edge_begin.push_back(static_cast<int>(edges.size()));

    // Restores the all-clear state of the scratch arrays for the next run.
    for (const int id : ranges_seen)
        _range_seen[static_cast<size_t>(id)] = 0;
    for (int node : order_nodes) {
        const auto at = static_cast<size_t>(node);
        _reached[at] = 0;
        _local[at] = -1;
        // Reached nodes count as not computed until evaluated, so no old value is read as new.
        _done[at] = 0;
        _values[at] = 0.0;
        _results[at] = {CompiledFormula::Result::Kind::Failure, 0.0};
    }
    // order_nodes turns graph entries back into node numbers.
    _order_and_evaluate(formulas, edge_begin, edges, self_reference, &order_nodes);
    _evaluated = formulas;

    char buffer[NumberText::max_display_length];
    for (int node : order_nodes)
        _write(node, buffer);
}

void Recalculator::_order_and_evaluate(int formulas,
                                       const std::vector<int> &edge_begin,
                                       const std::vector<int> &edges,
                                       const std::vector<std::uint8_t> &self_reference,
                                       const std::vector<int> *node_of)
{
    // Tarjan's strongly connected components with explicit stacks: a component is complete only
    // after every component it reads from, so evaluating components as they complete puts every
    // formula after the formula cells it reads. A chain of any length needs no call stack.
    const int count = formulas;
    // Formula entries plus range entries; range entries are ordered but never evaluated.
    const int total = static_cast<int>(edge_begin.size()) - 1;
    _computed = 0;
    _to_compute = count;
    // Maps a graph entry to its node number, or passes it through in a full run.
    const auto node
        = [&](int entry) { return node_of ? (*node_of)[static_cast<size_t>(entry)] : entry; };
    // index is the visit number, -1 for not visited; low is the least visit number reachable still
    // on the component stack.
    std::vector<int> index(static_cast<size_t>(total), -1);
    std::vector<int> low(static_cast<size_t>(total), 0);
    std::vector<std::uint8_t> on_stack(static_cast<size_t>(total), 0);
    std::vector<int> component;
    // The call stack as (entry, position of its next edge to follow).
    std::vector<std::pair<int, int>> calls;
    int counter = 0;

    for (int start = 0; start < total; ++start) {
        if (index[static_cast<size_t>(start)] >= 0)
            continue;
        // Most formulas read no formula cell: they need no search at all.
        if (edge_begin[static_cast<size_t>(start)] == edge_begin[static_cast<size_t>(start) + 1]) {
            // A range entry without edges is only marked visited. A formula without edges either
            // references itself, which is an error, or is evaluated at once.
            index[static_cast<size_t>(start)] = counter++;
            if (start >= count) {
                continue;
            } else if (self_reference[static_cast<size_t>(start)]) {
                _done[static_cast<size_t>(node(start))] = computed_error;
            } else {
                _evaluate(node(start));
            }
            continue;
        }
        // Starts a depth-first search from an entry that has edges.
        calls.emplace_back(start, edge_begin[static_cast<size_t>(start)]);
        index[static_cast<size_t>(start)] = low[static_cast<size_t>(start)] = counter++;
        component.push_back(start);
        on_stack[static_cast<size_t>(start)] = 1;
        while (!calls.empty()) {
            const int v = calls.back().first;
            const auto vi = static_cast<size_t>(v);
            if (calls.back().second < edge_begin[vi + 1]) {
                // Takes the next edge and advances the cursor, so that the entry resumes after it
                // once the child returns.
                const int w = edges[static_cast<size_t>(calls.back().second++)];
                const auto wi = static_cast<size_t>(w);
                if (index[wi] < 0) {
                    index[wi] = low[wi] = counter++;
                    component.push_back(w);
                    on_stack[wi] = 1;
                    calls.emplace_back(w, edge_begin[wi]);
                } else if (on_stack[wi]) {
                    low[vi] = std::min(low[vi], index[wi]);
                }
                continue;
            }
            // Every edge of v is done: its low passes to the caller.
            calls.pop_back();
            if (!calls.empty()) {
                const auto parent = static_cast<size_t>(calls.back().first);
                low[parent] = std::min(low[parent], low[vi]);
            }
            // v is not the root of its component, so it stays on the stack for its root to pop.
            if (low[vi] != index[vi])
                continue;
            // A component of one entry without a self-reference. A formula is evaluated at once,
            // since everything it reads has completed, and a range entry is dropped.
            if (component.back() == v && (v >= count || !self_reference[vi])) {
                component.pop_back();
                on_stack[vi] = 0;
                if (v < count)
                    _evaluate(node(v));
                continue;
            }
            // A cycle: its formulas read each other, so none of them has a value.
            int member;
            // Pops the component down to its root; its formulas become errors and its range
            // entries are dropped.
            do {
                member = component.back();
                component.pop_back();
                on_stack[static_cast<size_t>(member)] = 0;
                if (member < count)
                    _done[static_cast<size_t>(node(member))] = computed_error;
            } while (member != v);
        }
    }
}

void Recalculator::_evaluate(int node)
{
    const auto i = static_cast<size_t>(node);
    // A fresh source for each formula: its notes and error state belong to this evaluation only.
    RunSource source(*this, _nodes[i].sheet, _nodes[i].row, _nodes[i].col);
    auto result = _nodes[i].formula->evaluate(source, *_sheets);
    // The value that the cell's new text reads as: a failure shows "#ERROR!", which reads 0, and
    // the text of a whole negative zero is 0.
    double value = 0.0;
    // Adding 0.0 turns a negative zero into zero.
    if (result.kind == CompiledFormula::Result::Kind::Number)
        value = result.value + 0.0;
    else if (result.kind == CompiledFormula::Result::Kind::Value && result.kinded->is_text())
        value = NumberText::read(result.kinded->as_text()).value_or(0.0);
    // A failure or an error value marks the node computed_error, so formulas reading it meet the
    // error.
    const bool error
        = result.kind == CompiledFormula::Result::Kind::Failure
          || (result.kind == CompiledFormula::Result::Kind::Value && result.kinded->is_error());
    _results[i] = std::move(result);
    _values[i] = value;
    _done[i] = error ? computed_error : computed;
    // Often enough for a bar to move smoothly, seldom enough to cost nothing.
    if (_progress && (++_computed & 1023) == 0)
        _progress(_computed, _to_compute);
}

// Writes a node's result to its cell; freed nodes have no item and are skipped.
void Recalculator::_write(int node, char (&buffer)[NumberText::max_display_length])
{
    const auto i = static_cast<size_t>(node);
    StyledFormulaWidgetItem *item = _nodes[i].item;
    if (!item)
        return;
    // An unchanged text is not written: the sheet then has nothing to repaint or report.
    if (_results[i].kind == CompiledFormula::Result::Kind::Value) {
        // Kinded values show their own display text.
        const QString shown = _results[i].kinded->display();
        if (item->text() != shown)
            item->setText(shown);
        return;
    }
    // Numbers, empty results and failures are formatted into the buffer and shown from there.
    const QLatin1String text = CompiledFormula::shown_text(_results[i], buffer);
    if (item->text() != text)
        item->setText(QString(text));
}
