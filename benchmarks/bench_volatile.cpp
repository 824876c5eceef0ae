#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/changecellcommand.h"
#include "formula/recalculator.h"

#include <QSignalBlocker>
#include <QUndoStack>

#include <benchmark/benchmark.h>

namespace {

constexpr int columns = 10;

// A million filled cells (100,000 rows of ten numbers) and, in the column after them, `count`
// formulas that find their rows through INDIRECT and OFFSET, half each, with a total of them all
// beside: formulas whose cells no reading of the text can name, so every run computes them again.
void fill(SheetWidget *sheet, int rows, int count)
{
    sheet->setColumnCount(columns + 2);
    sheet->setRowCount(rows);
    const QSignalBlocker blocker(sheet);
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col)
            sheet->setItem(row, col, new StyledFormulaWidgetItem(QString::number(row % 89 + col)));
    }
    for (int i = 0; i < count; ++i) {
        // Spread over the sheet, far from the cell that is edited.
        const int row = i * (rows / 2 / count);
        const QString formula
            = i % 2 == 0 ? QStringLiteral("=SUM(INDIRECT(\"A%1:J%1\"))").arg(row + 1)
                         : QStringLiteral("=SUM(OFFSET($A$1,%1,0,1,%2))").arg(row).arg(columns);
        sheet->setItem(row, columns, new StyledFormulaWidgetItem(formula));
    }
    sheet->setItem(0, columns + 1,
                   new StyledFormulaWidgetItem(QStringLiteral("=SUM(K1:K%1)").arg(rows)));
}

// An edit of a cell that no formula reads, in the half of the sheet the volatile formulas leave
// alone: only they and the total that reads them are computed again.
void edit_beside_volatile_formulas(benchmark::State &state)
{
    AdvancedGridoraApp window;
    SheetWidget *sheet = window.current_sheet_widget();
    const int rows = 1000000 / columns;
    const int count = static_cast<int>(state.range(0));
    fill(sheet, rows, count);
    window.recalculate_all_sheets();
    int round = 0;
    for (auto _ : state) {
        const QTableWidgetItem *item = sheet->item(rows * 3 / 4, 3);
        window.undo_stack->push(new ChangeCellCommand(sheet, rows * 3 / 4, 3,
                                                      item ? item->text() : QString(),
                                                      QString::number(++round % 1000)));
    }
    state.counters["volatile"] = count;
    state.counters["evaluated"] = window.recalculator()->evaluated_count();
}

} // namespace

BENCHMARK(edit_beside_volatile_formulas)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
