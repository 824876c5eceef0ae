/*
 * Measures formula work in a spreadsheet application with Google Benchmark: single very long
 * formulas given straight to evaluate_formula, and recalculate_all_sheets over a 4,000-row
 * workbook of 100,000 formula cells in three states, plus ten empty sheets. Each benchmark builds
 * its own AdvancedGridoraApp, fills its current sheet through put and times only the evaluation or
 * recalculation, pausing the timer for any input it rewrites.
 */
#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/celladdress.h"
#include "cells/styledformulawidgetitem.h"

#include <QApplication>
#include <QTabWidget>

#include <benchmark/benchmark.h>

namespace {

// The sheet's signals are blocked while the item is set, so nothing connected to them runs once
// per cell during a fill.
void put(SheetWidget *sheet, int row, int col, const QString &text)
{
    const QSignalBlocker blocker(sheet);
    sheet->setItem(row, col, new StyledFormulaWidgetItem(text));
}

// Appends next until the text is at least length long, so it can overshoot by up to next.size() -
// 1; the reserve covers that, e.g. "=A1", "+A1", 10 gives 12 characters.
QString repeated(const QString &first, const QString &next, int length)
{
    QString text = first;
    text.reserve(length + next.size());
    while (text.size() < length)
        text += next;
    return text;
}

// One formula of a given length: references only, numbers only (no '!' anywhere), or
// sheet-qualified references.
void formula_length(benchmark::State &state, const QString &first, const QString &next)
{
    AdvancedGridoraApp window;
    SheetWidget *sheet = window.current_sheet_widget();
    // A1 holds 1, so every A1 in the formula reads a number.
    put(sheet, 0, 0, QStringLiteral("1"));
    const QString formula = repeated(first, next, static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(window.evaluate_formula(formula, sheet));
    // Counts characters of the formula, each counted as one byte.
    state.SetBytesProcessed(state.iterations() * formula.size());
}

void BM_FormulaLength_References(benchmark::State &state)
{
    formula_length(state, QStringLiteral("=A1"), QStringLiteral("+A1"));
}
void BM_FormulaLength_Numbers(benchmark::State &state)
{
    formula_length(state, QStringLiteral("=1"), QStringLiteral("+1"));
}
void BM_FormulaLength_QualifiedReferences(benchmark::State &state)
{
    formula_length(state, QStringLiteral("=1"), QStringLiteral("+Лист1!A1"));
}

// 4,000 rows: column A holds numbers, B to Z formulas reading cells to their left, alternately
// =X{r}*2+Y{r} and =SUM(..{r}:..{r}): 100,000 formula cells, most of them reading formulas.
void fill_workbook(SheetWidget *sheet)
{
    constexpr int rows = 4000;
    sheet->setRowCount(rows);
    // Column A holds the numbers and B to Z, 25 columns, the formulas: 25 × 4,000 = 100,000.
    sheet->setColumnCount(26);
    for (int r = 0; r < rows; ++r) {
        const QString row = QString::number(r + 1);
        put(sheet, r, 0, QString::number(r % 97));
        for (int c = 1; c < 26; ++c) {
            QString formula;
            // Odd columns read the two to their left, clamped at column 0; even ones sum from five
            // columns left (clamped) to the one just left, e.g. c = 10 sums columns 5 to 9.
            if (c % 2) {
                formula = QStringLiteral("=%1%3*2+%2%3")
                              .arg(CellAddress::column_name(c - 1),
                                   CellAddress::column_name(std::max(c - 2, 0)), row);
            } else {
                formula = QStringLiteral("=SUM(%1%3:%2%3)")
                              .arg(CellAddress::column_name(std::max(c - 5, 0)),
                                   CellAddress::column_name(c - 1), row);
            }
            put(sheet, r, c, formula);
        }
    }
}

void report_per_formula(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations() * 100000);
    // kIsRate divides by the elapsed seconds and kInvert takes the reciprocal, giving seconds ×
    // 1e6 / (iterations × 100,000), the microseconds per formula.
    state.counters["us_per_formula"]
        = benchmark::Counter(static_cast<double>(state.iterations()) * 100000 / 1e6,
                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Values unchanged between runs: the usual case after an edit far from most formulas.
void BM_Recalculate100kFormulas_Steady(benchmark::State &state)
{
    AdvancedGridoraApp window;
    fill_workbook(window.current_sheet_widget());
    // One untimed recalculation first, so timed runs start from computed values.
    window.recalculate_all_sheets();
    for (auto _ : state)
        window.recalculate_all_sheets();
    report_per_formula(state);
}

// Every value changes in every run, so every formula cell is written.
void BM_Recalculate100kFormulas_AllValuesChange(benchmark::State &state)
{
    AdvancedGridoraApp window;
    SheetWidget *sheet = window.current_sheet_widget();
    fill_workbook(sheet);
    window.recalculate_all_sheets();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Adding round gives column A values unlike the last pass's, so every recalculation meets
        // changed inputs.
        ++round;
        for (int r = 0; r < sheet->rowCount(); ++r)
            put(sheet, r, 0, QString::number(r % 97 + round));
        state.ResumeTiming();
        window.recalculate_all_sheets();
    }
    report_per_formula(state);
}

// The first run after the sheets' names change reads every formula anew.
void BM_Recalculate100kFormulas_FirstRun(benchmark::State &state)
{
    AdvancedGridoraApp window;
    fill_workbook(window.current_sheet_widget());
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new name each round, so no two runs see the same one.
        window.tab_widget->setTabText(0, QStringLiteral("Лист%1").arg(++round));
        state.ResumeTiming();
        window.recalculate_all_sheets();
    }
    report_per_formula(state);
}

void BM_Recalculate10EmptySheets(benchmark::State &state)
{
    AdvancedGridoraApp window;
    for (int i = 1; i < 10; ++i)
        window.add_new_sheet();
    for (auto _ : state)
        window.recalculate_all_sheets();
}

} // namespace

BENCHMARK(BM_FormulaLength_References)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulaLength_Numbers)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulaLength_QualifiedReferences)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Recalculate100kFormulas_Steady)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Recalculate100kFormulas_AllValuesChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Recalculate100kFormulas_FirstRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Recalculate10EmptySheets)->Unit(benchmark::kMicrosecond);
