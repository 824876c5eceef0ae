// Inserts a column into a full sheet of 100,000 rows × 26 columns and deletes it again, through the
// sheet's own operations (one command each, as "Вставить столбец" and "Удалить столбец" run them).
//
//   bench_columns [--benchmark_filter=insert_delete_column/100000/1]
//
// Arguments: the rows, and 1 for the sheet's own way or 0 for Qt's insertColumn and removeColumn
// (whose time grows with the square of the rows: about 40 s for the pair at 100,000 rows).
// Counters: insert_s and delete_s, the seconds of each command.

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/columnrebuild.h"

#include <QElapsedTimer>
#include <QSignalBlocker>

#include <benchmark/benchmark.h>

#include <climits>
#include <memory>

namespace {

void insert_delete_column(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const bool rebuild = state.range(1) != 0;
    const int min_rows = ColumnRebuild::min_rows;
    if (!rebuild)
        ColumnRebuild::min_rows = INT_MAX;
    auto window = std::make_unique<AdvancedGridoraApp>();
    SheetWidget *sheet = window->current_sheet_widget();
    if (!sheet->ensure_size(rows, 26)) {
        state.SkipWithError("the sheet cannot grow so far");
        return;
    }
    {
        const QSignalBlocker blocker(sheet->model());
        for (int row = 0; row < rows; ++row) {
            for (int col = 0; col < 26; ++col)
                sheet->setItem(row, col,
                               new StyledFormulaWidgetItem(QString::number(row * 26 + col)));
        }
    }
    double insert_s = 0;
    double delete_s = 0;
    for (auto _ : state) {
        sheet->setCurrentCell(0, 2);
        QElapsedTimer clock;
        clock.start();
        sheet->insert_columns();
        insert_s = double(clock.nsecsElapsed()) / 1e9;
        sheet->setCurrentCell(0, 2);
        clock.restart();
        sheet->delete_columns();
        delete_s = double(clock.nsecsElapsed()) / 1e9;
    }
    state.counters["insert_s"] = insert_s;
    state.counters["delete_s"] = delete_s;
    window.reset();
    ColumnRebuild::min_rows = min_rows;
}

} // namespace

BENCHMARK(insert_delete_column)
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
