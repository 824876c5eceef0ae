#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/styledformulawidgetitem.h"
#include "formula/recalculator.h"

#include <QSignalBlocker>

#include <benchmark/benchmark.h>

namespace {

// A table Sales of Qty, Price and Total over `rows` data rows under its header, each Total a
// formula of its own row: [@Qty]*[@Price] or, for comparison, the same as plain references.
void fill_sales(SheetWidget *sheet, int rows, bool structured)
{
    sheet->setColumnCount(3);
    sheet->setRowCount(rows + 1);
    TableDefinition table;
    table.name = QStringLiteral("Sales");
    table.bottom = rows;
    table.right = 2;
    for (const char *name : {"Qty", "Price", "Total"})
        table.columns.append({QString::fromUtf8(name), {}, {}, {}, {}});
    sheet->layout.tables = {table};
    const QSignalBlocker blocker(sheet);
    sheet->setItem(0, 0, new StyledFormulaWidgetItem(QStringLiteral("Qty")));
    sheet->setItem(0, 1, new StyledFormulaWidgetItem(QStringLiteral("Price")));
    sheet->setItem(0, 2, new StyledFormulaWidgetItem(QStringLiteral("Total")));
    for (int row = 1; row <= rows; ++row) {
        sheet->setItem(row, 0, new StyledFormulaWidgetItem(QString::number(row % 97)));
        sheet->setItem(row, 1, new StyledFormulaWidgetItem(QString::number(row % 13 + 0.5)));
        sheet->setItem(row, 2,
                       new StyledFormulaWidgetItem(structured
                                                       ? QStringLiteral("=[@Qty]*[@Price]")
                                                       : QStringLiteral("=A%1*B%1").arg(row + 1)));
    }
}

// Every formula of the table computed again, as after opening the workbook; state.range(1) is 1
// for [@Column] formulas and 0 for plain references.
void recalculate_table(benchmark::State &state)
{
    AdvancedGridoraApp window;
    SheetWidget *sheet = window.current_sheet_widget();
    const int rows = static_cast<int>(state.range(0));
    fill_sales(sheet, rows, state.range(1) != 0);
    window.recalculate_all_sheets();
    if (sheet->item(rows, 2)->text().isEmpty() || sheet->item(rows, 2)->text().startsWith('#'))
        state.SkipWithError("the formulas give no value");
    for (auto _ : state) {
        window.recalculator()->invalidate();
        window.recalculate_all_sheets();
    }
    state.counters["formulas"] = rows;
}

} // namespace

BENCHMARK(recalculate_table)
    ->ArgNames({"rows", "structured"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);
