/*
 * Times three operations over 100,000 rows: SheetFill::fill_down of one formula down column B
 * followed by an untimed undo, RowSorter::order on rows built in memory, and CellSearch::all over
 * a sheet of ten columns. Sheets are filled with their signals blocked before any timing.
 */
#include "app/advancedgridoraapp.h"
#include "app/cellsearch.h"
#include "app/rowsorter.h"
#include "app/sheetfill.h"
#include "app/sheetwidget.h"
#include "cells/styledformulawidgetitem.h"

#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidgetSelectionRange>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Fill down of one formula over 100,000 rows, as Ctrl+D does it: the records made, written into
// the sheet as one command, and the workbook computed.
void fill_down_formulas(benchmark::State &state)
{
    const int rows = int(state.range(0));
    AdvancedGridoraApp window;
    SheetWidget *sheet = window.current_sheet_widget();
    sheet->setRowCount(rows);
    {
        const QSignalBlocker blocker(sheet);
        // Column A holds 0 to rows - 1, which each filled formula reads.
        for (int row = 0; row < rows; ++row)
            sheet->setItem(row, 0, new StyledFormulaWidgetItem(QString::number(row)));
    }
    // B1 gets the same text as its formula and its shown text, the source the fill copies down.
    StyledFormulaWidgetItem *first = window._get_or_create_styled_item(0, 1, sheet);
    {
        const QSignalBlocker blocker(sheet);
        first->formula = QStringLiteral("=A1*2+$A$1");
        first->setText(first->formula);
    }
    window.recalculate_all_sheets();
    // fill_down is given only the sheet, so the range to fill comes from this selection, B1 down
    // to the last row.
    sheet->setRangeSelected(QTableWidgetSelectionRange(0, 1, rows - 1, 1), true);
    for (auto _ : state) {
        SheetFill::fill_down(sheet);
        state.PauseTiming();
        // Undo, outside the timing, leaves column B as before, so every iteration fills the same
        // range.
        window.undo_stack->undo();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(fill_down_formulas)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The order of 100,000 rows of 5 columns (texts, numbers, some empty) by two keys.
void sort_rows(benchmark::State &state)
{
    const int count = int(state.range(0));
    // A fixed seed gives the same rows on every run.
    std::mt19937 random(7);
    static const QStringList words{"Ёлка", "ель", "Жук", "арбуз", "Яблоко", "дом", "Ёж", "Ель"};
    QVector<QVector<CellRecord>> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        QVector<CellRecord> row;
        for (int col = 0; col < 5; ++col) {
            QString text;
            // Half the cells get a word and a number, four in ten a number up to 999.99, and one
            // in ten stays empty.
            const unsigned pick = random() % 10;
            if (pick < 5)
                text = words.at(int(random() % words.size())) + QString::number(random() % 1000);
            else if (pick < 9)
                text = QString::number(double(random() % 100000) / 100.0);
            row.append(CellRecord{text, QString(), CellStyles()});
        }
        rows.append(std::move(row));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(RowSorter::order(rows, {{0, true}, {3, false}}));
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(sort_rows)->Arg(100000)->Unit(benchmark::kMillisecond);

// Every match over a million cells (100,000 rows of 10 columns), as "Заменить все" finds them.
void find_all(benchmark::State &state)
{
    const int rows = int(state.range(0));
    AdvancedGridoraApp window;
    SheetWidget *sheet = window.current_sheet_widget();
    sheet->setRowCount(rows);
    sheet->setColumnCount(10);
    {
        const QSignalBlocker blocker(sheet);
        for (int row = 0; row < rows; ++row) {
            for (int col = 0; col < 10; ++col)
                sheet->setItem(
                    row, col,
                    new StyledFormulaWidgetItem(col % 2 ? QString::number(row * 10 + col)
                                                        : QStringLiteral("Пункт %1").arg(row)));
        }
    }
    CellSearch::Options options;
    options.text = QStringLiteral("пункт 99");
    for (auto _ : state)
        benchmark::DoNotOptimize(CellSearch::all(window.tab_widget, options, 0));
    // Items are the cells scanned, rows × 10.
    state.SetItemsProcessed(state.iterations() * rows * 10);
}
BENCHMARK(find_all)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
