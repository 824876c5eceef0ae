// Opens, saves and closes workbooks of many small sheets through the window's own operations, and
// reports the time per sheet, which must not grow with the number of sheets.
//
//   bench_sheets [--benchmark_filter=open_save_close/1000]
//
// Counters (milliseconds per sheet): open (read, sheets and tabs, recalculation), save, close
// (the window and its sheets destroyed); the complexity line fits the total to the count.

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/cellstyles.h"
#include "editing/mergedranges.h"
#include "files/xlsxwriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
QString input_path(int sheets)
{
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("sheets-%1.xlsx").arg(sheets));
}

// Each sheet holds a number and a formula that doubles it, as the costly-input generator's do.
void generate(int sheets)
{
    QStringList names;
    for (int i = 1; i <= sheets; ++i)
        names.append(QStringLiteral("Лист%1").arg(i));
    XlsxWriter writer(input_path(sheets), names);
    for (int i = 0; i < sheets; ++i) {
        writer.add_sheet(names.at(i));
        writer.write_text(0, 0, QString::number(i));
        XlsxWriter::FormulaResult doubled;
        doubled.number = i * 2;
        writer.write_formula(0, 1, QStringLiteral("A1*2"), doubled, CellStyles());
    }
    writer.close();
}

double per_sheet_ms(std::int64_t ns, int sheets)
{
    return double(ns) / 1e6 / sheets;
}

void open_save_close(benchmark::State &state)
{
    const int sheets = int(state.range(0));
    if (!QFile::exists(input_path(sheets)))
        generate(sheets);
    const QString output = input_path(sheets) + QStringLiteral(".saved.xlsx");
    std::int64_t open_ns = 0;
    std::int64_t save_ns = 0;
    std::int64_t close_ns = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto window = std::make_unique<AdvancedGridoraApp>();
        window->open_file(input_path(sheets));
        open_ns = clock.nsecsElapsed();
        clock.restart();
        window->_perform_save(output);
        save_ns = clock.nsecsElapsed();
        clock.restart();
        window.reset();
        close_ns = clock.nsecsElapsed();
    }
    state.SetComplexityN(sheets);
    state.counters["open"] = per_sheet_ms(open_ns, sheets);
    state.counters["save"] = per_sheet_ms(save_ns, sheets);
    state.counters["close"] = per_sheet_ms(close_ns, sheets);
}
} // namespace

BENCHMARK(open_save_close)
    ->Arg(125)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

namespace {
// One frame of scrolling a sheet of 100,000 merged cells (50,000 ranges of two rows, each with
// a text) by a page: the scroll and a full repaint of the grid (goal: under 16 ms).
void scroll_merged_cells(benchmark::State &state)
{
    AdvancedGridoraApp window;
    window.resize(1200, 800);
    window.show();
    SheetWidget *sheet = window.current_sheet_widget();
    const int rows = 100000;
    sheet->ensure_size(rows, 26);
    for (int row = 0; row + 1 < rows; row += 2) {
        sheet->layout.merges.append({row, 0, row + 1, 0});
        sheet->setItem(row, 0, new QTableWidgetItem(QStringLiteral("объединено %1").arg(row)));
    }
    MergedRanges::show(sheet);
    QApplication::processEvents();
    QScrollBar *bar = sheet->verticalScrollBar();
    const int page = std::max(1, bar->pageStep());
    for (auto _ : state) {
        bar->setValue(bar->value() + page >= bar->maximum() ? 0 : bar->value() + page);
        sheet->viewport()->repaint();
    }
}
} // namespace

BENCHMARK(scroll_merged_cells)->Unit(benchmark::kMillisecond);
