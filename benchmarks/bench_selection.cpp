#include "app/advancedgridoraapp.h"
#include "app/selectionsums.h"
#include "app/sheetwidget.h"
#include "cells/styledformulawidgetitem.h"

#include <QApplication>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTableWidgetSelectionRange>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int sheet_rows = 40000;
constexpr int sheet_cols = 26;

// A window whose sheet has 40,000 rows of 26 columns, a little over a million cells: every cell
// an item as an opened file leaves it (numbers, texts, formulas), or only every tenth row filled.
struct SelectionWindow
{
    explicit SelectionWindow(int filled_every)
    {
        sheet = window.current_sheet_widget();
        sheet->setRowCount(sheet_rows);
        const QSignalBlocker blocker(sheet);
        const QSignalBlocker model_blocker(sheet->model());
        for (int row = 0; row < sheet_rows; row += filled_every) {
            for (int col = 0; col < sheet_cols; ++col) {
                const QString text = col % 3 == 0   ? QStringLiteral("text %1").arg(row)
                                     : col % 3 == 1 ? QString::number(row * 0.5 + col)
                                                    : QStringLiteral("-%1.25").arg(col);
                sheet->setItem(row, col, new StyledFormulaWidgetItem(text));
            }
        }
    }

    AdvancedGridoraApp window;
    SheetWidget *sheet = nullptr;
};

// The status text for the whole sheet selected.
void whole_sheet_status(benchmark::State &state)
{
    SelectionWindow book(int(state.range(0)));
    book.sheet->setRangeSelected(QTableWidgetSelectionRange(0, 0, sheet_rows - 1, sheet_cols - 1),
                                 true);
    for (auto _ : state)
        benchmark::DoNotOptimize(SelectionSums::status(book.sheet));
    state.SetItemsProcessed(state.iterations() * sheet_rows * sheet_cols);
}
BENCHMARK(whole_sheet_status)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// What the user waits for after Ctrl+A: the selection made and everything the window shows for
// it brought up to date.
void select_all(benchmark::State &state)
{
    SelectionWindow book(1);
    for (auto _ : state) {
        book.sheet->clearSelection();
        book.sheet->setCurrentCell(0, 0);
        book.sheet->selectAll();
    }
    state.SetItemsProcessed(state.iterations() * sheet_rows * sheet_cols);
}
BENCHMARK(select_all)->Unit(benchmark::kMillisecond);

} // namespace
