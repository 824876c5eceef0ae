#pragma once

#include "cells/tabledefinition.h"
#include "formula/formulatree.h"
#include "formula/formulavalue.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

// The tables of the workbook's sheets as formulas find them: by name ignoring letter case, or as
// the table a cell stands in; and the cells a structured reference names.
class WorkbookTables
{
public:
    struct Entry
    {
        // The sheet's index in the workbook's tab order.
        int sheet;
        TableDefinition table;
        // Column index by lower-cased name.
        QHash<QString, int> columns;
    };
    // A rectangle of a sheet; `sheet` the tab index.
    struct Cells
    {
        int sheet;
        int top;
        int left;
        int bottom;
        int right;
    };

    WorkbookTables() = default;
    // `tables` holds each sheet's tables, in tab order.
    explicit WorkbookTables(const QVector<QVector<TableDefinition>> &tables);

    bool isEmpty() const { return _entries.empty(); }
    const std::vector<Entry> &entries() const { return _entries; }
    // The table named so (lower-cased `key`), or null.
    const Entry *find(const QString &key) const;
    // The table that the cell at (sheet, row, col) stands in, or null.
    const Entry *containing(int sheet, int row, int col) const;

    // The cells a reference names for a formula at (sheet, row, col): the table that the
    // reference names, else the one the formula stands in. #REF! for no such table, column or
    // row; #VALUE! for this row of a formula outside the table's data rows.
    static bool resolve(const Entry &entry,
                        const FormulaTree::Structured &reference,
                        int row,
                        Cells *out,
                        FormulaValue::Error *error);
    bool resolve(const FormulaTree::Structured &reference,
                 int sheet,
                 int row,
                 int col,
                 Cells *out,
                 FormulaValue::Error *error) const;
    // The cells a reference may name wherever a formula stands: those of every table it may
    // mean, its row of this row being any data row. Nothing when it names no table.
    std::vector<Cells> reach(const FormulaTree::Structured &reference) const;

    // The tables as they were when last built: the same object while they stay the same, so
    // that formulas compiled against it stay valid.
    static std::shared_ptr<const WorkbookTables>
    current(const std::shared_ptr<const WorkbookTables> &previous,
            const QVector<QVector<TableDefinition>> &tables);

private:
    std::vector<Entry> _entries;
    QHash<QString, int> _by_name;
    QVector<QVector<TableDefinition>> _source;
};
