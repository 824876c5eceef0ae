#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/changecellcommand.h"
#include "formula/recalculator.h"
#include "formula/sheetdirectory.h"

#include <QApplication>
#include <QSignalBlocker>
#include <QUndoStack>

#include <benchmark/benchmark.h>

namespace {

// Rows of nine numbers and a tenth cell adding them up: a tenth of the cells are formulas, each
// reading its own row, as in a ledger.
void fill_ledger(SheetWidget *sheet, int rows)
{
    // Columns first: removing columns from a long sheet moves every row.
    sheet->setColumnCount(10);
    sheet->setRowCount(rows);
    const QSignalBlocker blocker(sheet);
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < 9; ++col)
            sheet->setItem(row, col, new StyledFormulaWidgetItem(QString::number(row % 89 + col)));
        sheet->setItem(row, 9,
                       new StyledFormulaWidgetItem(QStringLiteral("=SUM(A%1:I%1)").arg(row + 1)));
    }
}

// One cell of column A, then =A{r-1}+1 down the column: each formula reads the one above.
void fill_chain(SheetWidget *sheet, int rows)
{
    sheet->setColumnCount(1);
    sheet->setRowCount(rows);
    const QSignalBlocker blocker(sheet);
    sheet->setItem(0, 0, new StyledFormulaWidgetItem(QStringLiteral("1")));
    for (int row = 1; row < rows; ++row)
        sheet->setItem(row, 0, new StyledFormulaWidgetItem(QStringLiteral("=A%1+1").arg(row)));
}

// One cell of column A, then =A{r-1} down the column: each formula is a reference alone, which
// shows the value above of whatever kind.
void fill_reference_chain(SheetWidget *sheet, int rows)
{
    sheet->setColumnCount(1);
    sheet->setRowCount(rows);
    const QSignalBlocker blocker(sheet);
    sheet->setItem(0, 0, new StyledFormulaWidgetItem(QStringLiteral("1")));
    for (int row = 1; row < rows; ++row)
        sheet->setItem(row, 0, new StyledFormulaWidgetItem(QStringLiteral("=A%1").arg(row)));
}

// One edit as the user makes it: the cell's change pushed on the history, which recalculates.
void edit(AdvancedGridoraApp &window, SheetWidget *sheet, int row, int col, int round)
{
    const QTableWidgetItem *item = sheet->item(row, col);
    window.undo_stack->push(new ChangeCellCommand(sheet, row, col, item ? item->text() : QString(),
                                                  QString::number(round % 1000)));
}

// An edit in the middle of a ledger of 10,000 or 1,000,000 cells.
void edit_in_ledger(benchmark::State &state)
{
    AdvancedGridoraApp window;
    SheetWidget *sheet = window.current_sheet_widget();
    const int rows = static_cast<int>(state.range(0)) / 10;
    fill_ledger(sheet, rows);
    window.recalculate_all_sheets();
    int round = 0;
    for (auto _ : state)
        edit(window, sheet, rows / 2, 3, ++round);
    state.counters["formulas"] = rows;
}

// An edit of the chain's head: every formula of the chain must be computed again.
void edit_chain_head(benchmark::State &state)
{
    AdvancedGridoraApp window;
    SheetWidget *sheet = window.current_sheet_widget();
    fill_chain(sheet, static_cast<int>(state.range(0)));
    window.recalculate_all_sheets();
    int round = 0;
    for (auto _ : state)
        edit(window, sheet, 0, 0, ++round);
}

// An edit of the head of a chain of references alone: every one is computed again.
void edit_reference_chain_head(benchmark::State &state)
{
    AdvancedGridoraApp window;
    SheetWidget *sheet = window.current_sheet_widget();
    fill_reference_chain(sheet, static_cast<int>(state.range(0)));
    window.recalculate_all_sheets();
    int round = 0;
    for (auto _ : state)
        edit(window, sheet, 0, 0, ++round);
}

// A statement as a bank exports it, `rows` rows of six cells (date, account, name, amount,
// purpose, balance), and `formulas` formulas in a column of their own, spread down the sheet, each
// adding up the amounts above it: a big sheet of values with few formulas or none.
void fill_statement(SheetWidget *sheet, int rows, int formulas)
{
    sheet->setColumnCount(formulas ? 7 : 6);
    sheet->setRowCount(rows);
    const QSignalBlocker blocker(sheet);
    for (int row = 0; row < rows; ++row) {
        const QString number = QString::number(row);
        sheet->setItem(row, 0, new StyledFormulaWidgetItem(QStringLiteral("2024-03-14")));
        sheet->setItem(row, 1, new StyledFormulaWidgetItem(QStringLiteral("40817810") + number));
        sheet->setItem(row, 2, new StyledFormulaWidgetItem(QStringLiteral("ООО Ромашка")));
        sheet->setItem(row, 3, new StyledFormulaWidgetItem(QString::number(row % 977 - 400)));
        sheet->setItem(row, 4,
                       new StyledFormulaWidgetItem(QStringLiteral("Оплата по счёту ") + number));
        sheet->setItem(row, 5, new StyledFormulaWidgetItem(QString::number(row % 1013)));
    }
    for (int i = 0; i < formulas; ++i) {
        const int row = (i + 1) * (rows / formulas) - 1;
        sheet->setItem(row, 6,
                       new StyledFormulaWidgetItem(QStringLiteral("=SUM(D1:D%1)").arg(row + 1)));
    }
}

// The first run over such a sheet, as opening the file makes it: every cell is new to the run.
void first_run_of_statement(benchmark::State &state)
{
    AdvancedGridoraApp window;
    SheetWidget *sheet = window.current_sheet_widget();
    fill_statement(sheet, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    SheetDirectory sheets(window.tab_widget);
    for (auto _ : state) {
        Recalculator recalculator;
        recalculator.run(sheets);
        benchmark::DoNotOptimize(recalculator.evaluated_count());
    }
    state.counters["cells"] = static_cast<double>(sheet->rowCount()) * sheet->columnCount();
}

} // namespace

BENCHMARK(first_run_of_statement)
    ->Args({200000, 0})
    ->Args({200000, 10})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(edit_in_ledger)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(edit_chain_head)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(edit_reference_chain_head)->Arg(500000)->Unit(benchmark::kMillisecond);
