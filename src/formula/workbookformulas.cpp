/*
 * Holds the sheet directory built from the tabs; each call builds a WorkbookCellSource for the
 * sheet at hand, so cells are read as they stand at that call. evaluate_formula turns any
 * std::exception into "#ERROR!", while evaluate_functions, cell_value and cells_in_range let their
 * errors reach the caller.
 */
#include "formula/workbookformulas.h"

#include "cells/celladdress.h"
#include "formula/compiledformula.h"
#include "formula/formulaerror.h"
#include "formula/workbookcellsource.h"

#include <QTableWidget>

#include <exception>

WorkbookFormulas::WorkbookFormulas(const QTabWidget *tabs)
    : _sheets(tabs)
{}

QString WorkbookFormulas::evaluate_formula(const QString &formula, QTableWidget *sheet) const
{
    try {
        // Compiled anew on every call; nothing is kept between calls.
        const CompiledFormula compiled = CompiledFormula::compile(formula, _sheets);
        WorkbookCellSource source(_sheets, sheet);
        return CompiledFormula::shown(compiled.evaluate(source, _sheets));
    } catch (const std::exception &) {
        // Whatever goes wrong inside a formula shows as its value, never beyond it.
    }
    return QStringLiteral("#ERROR!");
}

QString WorkbookFormulas::evaluate_functions(const QString &expression, QTableWidget *sheet) const
{
    WorkbookCellSource source(_sheets, sheet);
    // Unlike evaluate_formula, nothing is caught here.
    return CompiledFormula::replace_sums(expression, _sheets, source);
}

double WorkbookFormulas::cell_value(const QString &cell,
                                    const QString &sheet_name,
                                    QTableWidget *sheet) const
{
    QTableWidget *target = sheet;
    if (!sheet_name.isEmpty()) {
        const int index = _sheets.find(sheet_name);
        // An unknown name throws rather than reading 0, so a bad reference stays apart from an
        // empty cell.
        if (index < 0)
            throw FormulaError("#REF!");
        target = _sheets.sheet(index);
    }
    const auto position = CellAddress::parse(cell);
    if (!target || !position)
        return 0.0;
    // The parsed position is (column, row), hence second before first.
    return WorkbookCellSource::read(target, position->second, position->first);
}

QVector<std::pair<int, int>> WorkbookFormulas::cells_in_range(const QString &start,
                                                              const QString &end,
                                                              const QTableWidget *sheet)
{
    const auto first = CellAddress::parse(start);
    const auto last = CellAddress::parse(end);
    if (!first || !last)
        throw CellAddressError();
    QVector<std::pair<int, int>> positions;
    // Both addresses are checked before this, so a bad address throws even without a sheet.
    if (!sheet)
        return positions;
    // Only the part inside the sheet is listed: the rest would read 0, however far it reaches.
    const CompiledFormula::SumTerm range = CompiledFormula::SumTerm::range(*first, *last)
                                               .inside(sheet->rowCount(), sheet->columnCount());
    // Row by row: a range clipped to rows 0..1 and columns 0..1 gives (0,0), (0,1), (1,0), (1,1).
    for (int row = range.top; row <= range.bottom; ++row) {
        for (int col = range.left; col <= range.right; ++col)
            positions.append({row, col});
    }
    return positions;
}
