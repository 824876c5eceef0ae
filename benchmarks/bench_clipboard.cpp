/*
 * Times copying a 10,000 × 26 block of cells, pasting it into a second sheet, undoing and redoing
 * that paste, and converting the block to and from clipboard text. One window is built in main and
 * shared by every benchmark. Each benchmark first copies the source sheet's selection, so the
 * clipboard holds the block's text before anything is timed. Items processed count the cells
 * handled per iteration.
 */
#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/clipboardcodec.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalBlocker>
#include <QTableWidgetSelectionRange>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int block_rows = 10000;
constexpr int block_cols = 26;

// A window whose first sheet holds 10,000 rows of 26 filled cells, some bold, some formulas.
struct FilledWindow
{
    FilledWindow()
    {
        sheet = window.current_sheet_widget();
        sheet->setRowCount(block_rows);
        // Keeps the sheet's signals quiet while all 260,000 items are set.
        const QSignalBlocker blocker(sheet);
        for (int row = 0; row < block_rows; ++row) {
            for (int col = 0; col < block_cols; ++col) {
                // Row numbers are zero-based but A1 references are one-based, so row 0 gets
                // "=A1*2".
                const QString text = col == 3 ? QStringLiteral("=A%1*2").arg(row + 1)
                                              : QStringLiteral("r%1 c%2").arg(row).arg(col);
                auto *item = new StyledFormulaWidgetItem(text);
                // Columns 0, 5, 10, 15, 20 and 25 are bold.
                if (col % 5 == 0)
                    item->styles.set(CellStyles::bold_key, true);
                sheet->setItem(row, col, item);
            }
        }
        // The selection spans the whole block, so copy_cells takes every cell.
        sheet->setRangeSelected(QTableWidgetSelectionRange(0, 0, block_rows - 1, block_cols - 1),
                                true);
        target = window.add_new_sheet();
        target->setRowCount(block_rows);
        // Pastes land with A1 as their top-left cell.
        target->setCurrentCell(0, 0);
    }

    AdvancedGridoraApp window;
    SheetWidget *sheet = nullptr;
    SheetWidget *target = nullptr;
};

// Made in main and gone before the application object is.
FilledWindow *shared_workbook = nullptr;

FilledWindow &workbook()
{
    // Main must set shared_workbook before any benchmark runs.
    return *shared_workbook;
}

void copy_block(benchmark::State &state)
{
    FilledWindow &book = workbook();
    for (auto _ : state)
        book.sheet->copy_cells();
    state.SetItemsProcessed(state.iterations() * block_rows * block_cols);
    // QString size counts UTF-16 units, so this is the text's length rather than its encoded
    // bytes.
    state.counters["bytes"] = double(QApplication::clipboard()->text().size());
}
BENCHMARK(copy_block)->Unit(benchmark::kMillisecond);

void paste_block(benchmark::State &state)
{
    FilledWindow &book = workbook();
    book.sheet->copy_cells();
    for (auto _ : state) {
        book.target->paste_cells();
        // Each timed paste starts with an empty undo stack. Clearing the stack stays out of the
        // measurement.
        state.PauseTiming();
        book.window.undo_stack->clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * block_rows * block_cols);
}
BENCHMARK(paste_block)->Unit(benchmark::kMillisecond);

void undo_paste_block(benchmark::State &state)
{
    FilledWindow &book = workbook();
    book.sheet->copy_cells();
    book.target->paste_cells();
    for (auto _ : state) {
        book.window.undo_stack->undo();
        book.window.undo_stack->redo();
    }
    // Each iteration does an undo and a redo, so twice the cells.
    state.SetItemsProcessed(state.iterations() * 2 * block_rows * block_cols);
    // Leaves the undo stack empty for the benchmarks that follow.
    book.window.undo_stack->clear();
}
BENCHMARK(undo_paste_block)->Unit(benchmark::kMillisecond);

void write_block_text(benchmark::State &state)
{
    FilledWindow &book = workbook();
    book.sheet->copy_cells();
    // The text is decoded once, outside the loop, so only write_block is timed.
    const CellBlock block = *ClipboardCodec::read_block(QApplication::clipboard()->text());
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipboardCodec::write_block(block));
    state.SetItemsProcessed(state.iterations() * block_rows * block_cols);
}
BENCHMARK(write_block_text)->Unit(benchmark::kMillisecond);

void read_block_text(benchmark::State &state)
{
    FilledWindow &book = workbook();
    book.sheet->copy_cells();
    const QString text = QApplication::clipboard()->text();
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipboardCodec::read_block(text));
    state.SetItemsProcessed(state.iterations() * block_rows * block_cols);
}
BENCHMARK(read_block_text)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // A platform the caller has set is kept; otherwise offscreen lets the run go without a
    // display.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto book = std::make_unique<FilledWindow>();
    shared_workbook = book.get();
    benchmark::RunSpecifiedBenchmarks();
    // The window's widgets must go before the QApplication at the end of main.
    book.reset();
    benchmark::Shutdown();
    return 0;
}
