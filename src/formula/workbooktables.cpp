/*
 * Builds, from each sheet's table definitions, a flat list of entries with a lower-cased name
 * index and per-table lower-cased column indexes, and turns structured references into rectangles
 * of cells. resolve picks the table, the one named or else the one holding the formula's cell,
 * then narrows the columns by key and the rows by the item flags. reach lists every rectangle a
 * reference could name, with this row widened to all data rows. current keeps the earlier object
 * while the definitions compare equal.
 */
#include "formula/workbooktables.h"

#include <algorithm>

using Structured = FormulaTree::Structured;
using Error = FormulaValue::Error;

WorkbookTables::WorkbookTables(const QVector<QVector<TableDefinition>> &tables)
    : _source(tables)
{
    for (int sheet = 0; sheet < tables.size(); ++sheet) {
        for (const TableDefinition &table : tables.at(sheet)) {
            const QString key = table.name.toLower();
            // Of tables whose names differ only in letter case, the first in tab order wins; later
            // ones get no entry, so neither find nor containing sees them.
            if (_by_name.contains(key))
                continue;
            Entry entry{sheet, table, {}};
            for (int i = 0; i < table.columns.size(); ++i)
                entry.columns.insert(table.columns.at(i).name.toLower(), i);
            // The index is taken before push_back, so it is the new entry's position.
            _by_name.insert(key, static_cast<int>(_entries.size()));
            _entries.push_back(std::move(entry));
        }
    }
}

const WorkbookTables::Entry *WorkbookTables::find(const QString &key) const
{
    const auto found = _by_name.constFind(key);
    // The pointer stays valid for the object's life: _entries changes only in the constructor.
    return found == _by_name.constEnd() ? nullptr : &_entries[static_cast<size_t>(*found)];
}

const WorkbookTables::Entry *WorkbookTables::containing(int sheet, int row, int col) const
{
    // A linear scan; where tables overlap, the earlier entry wins.
    for (const Entry &entry : _entries) {
        if (entry.sheet == sheet && entry.table.contains(row, col))
            return &entry;
    }
    return nullptr;
}

bool WorkbookTables::resolve(
    const Entry &entry, const Structured &reference, int row, Cells *out, Error *error)
{
    const auto fail = [&](Error code) {
        *error = code;
        return false;
    };
    const TableDefinition &table = entry.table;
    int left = table.left;
    int right = table.right;
    // The keys are matched as given against lower-cased names, so they must come lower-cased.
    if (!reference.first_key.isEmpty() || !reference.last_key.isEmpty()) {
        const auto first = entry.columns.constFind(reference.first_key);
        if (first == entry.columns.constEnd())
            return fail(Error::Ref);
        // One key gives one column; with a last key the span covers both in either order: keys at
        // columns 3 and 1 of a table whose left is 2 give left 3, right 5.
        left = right = table.left + *first;
        if (!reference.last_key.isEmpty()) {
            const auto last = entry.columns.constFind(reference.last_key);
            if (last == entry.columns.constEnd())
                return fail(Error::Ref);
            left = std::min(left, table.left + *last);
            right = std::max(right, table.left + *last);
        }
    }
    int top = table.data_top();
    int bottom = table.data_bottom();
    // No item flags means the data rows.
    const int items = reference.items ? reference.items : int(Structured::Data);
    // ThisRow is tested first, then All, so either of them overrides any other flag.
    if (items & Structured::ThisRow) {
        // Outside the data rows no row is this row.
        if (row < table.data_top() || row > table.data_bottom())
            return fail(Error::Value);
        top = bottom = row;
    } else if (items & Structured::All) {
        top = table.top;
        bottom = table.bottom;
    } else {
        const bool headers = items & Structured::Headers;
        const bool data = items & Structured::Data;
        const bool totals = items & Structured::Totals;
        if ((headers && table.header_rows == 0) || (totals && table.totals_rows == 0))
            return fail(Error::Ref);
        // The header and totals rows alone are apart: no rectangle holds both without the data.
        if (headers && totals && !data)
            return fail(Error::Ref);
        // Headers alone give the top row and totals alone the bottom row; headers with data run
        // from the top to the last data row.
        top = headers ? table.top : data ? table.data_top() : table.bottom;
        bottom = totals ? table.bottom : data ? table.data_bottom() : table.top;
        // A span whose top lies below its bottom is #REF! rather than an empty rectangle.
        if (top > bottom)
            return fail(Error::Ref);
    }
    *out = {entry.sheet, top, left, bottom, right};
    return true;
}

bool WorkbookTables::resolve(
    const Structured &reference, int sheet, int row, int col, Cells *out, Error *error) const
{
    const Entry *entry
        = reference.table_key.isEmpty() ? containing(sheet, row, col) : find(reference.table_key);
    if (!entry) {
        *error = Error::Ref;
        return false;
    }
    return resolve(*entry, reference, row, out, error);
}

std::vector<WorkbookTables::Cells> WorkbookTables::reach(const Structured &reference) const
{
    std::vector<Cells> cells;
    const auto add = [&](const Entry &entry) {
        Structured rows = reference;
        // Any data row may be this row: the recalculation narrows it to the formula's own.
        if (rows.items == Structured::ThisRow)
            rows.items = Structured::Data;
        Cells out;
        Error error;
        // A failing resolve adds no rectangle; its error is dropped.
        if (resolve(entry, rows, -1, &out, &error))
            cells.push_back(out);
    };
    if (!reference.table_key.isEmpty()) {
        if (const Entry *entry = find(reference.table_key))
            add(*entry);
        return cells;
    }
    // With no table name, each table may be the one a formula stands in.
    for (const Entry &entry : _entries)
        add(entry);
    return cells;
}

std::shared_ptr<const WorkbookTables>
WorkbookTables::current(const std::shared_ptr<const WorkbookTables> &previous,
                        const QVector<QVector<TableDefinition>> &tables)
{
    // Equal definitions give back the same pointer; any difference builds a new object.
    if (previous && previous->_source == tables)
        return previous;
    return std::make_shared<const WorkbookTables>(tables);
}
