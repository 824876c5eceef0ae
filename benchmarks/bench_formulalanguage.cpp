#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/celladdress.h"
#include "cells/styledformulawidgetitem.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

void put(SheetWidget *sheet, int row, int col, const QString &text)
{
    const QSignalBlocker blocker(sheet);
    sheet->setItem(row, col, new StyledFormulaWidgetItem(text));
}

// A table of 10,000 rows, keys in A (texts) and values in B, and one lookup formula per row in C
// that finds the key of another row: every lookup hits, each in a different place.
void lookups(benchmark::State &state, const QString &pattern)
{
    constexpr int rows = 10000;
    AdvancedGridoraApp window;
    SheetWidget *sheet = window.current_sheet_widget();
    sheet->setRowCount(rows);
    sheet->setColumnCount(4);
    for (int r = 0; r < rows; ++r) {
        put(sheet, r, 0, QStringLiteral("ключ%1").arg(r));
        put(sheet, r, 1, QString::number(r * 3));
        put(sheet, r, 3, QStringLiteral("ключ%1").arg((r * 7919) % rows));
        put(sheet, r, 2, pattern.arg(r + 1));
    }
    window.recalculate_all_sheets();
    if (sheet->item(0, 2)->text() == QLatin1String("#ERROR!"))
        state.SkipWithError("lookup failed");
    for (auto _ : state)
        window.recalculate_all_sheets();
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_Lookup10kVlookupExact(benchmark::State &state)
{
    lookups(state, QStringLiteral("=VLOOKUP(D%1,$A$1:$B$10000,2,FALSE)"));
}
void BM_Lookup10kMatchExact(benchmark::State &state)
{
    lookups(state, QStringLiteral("=MATCH(D%1,$A$1:$A$10000,0)"));
}

// state.range(0) formulas, each a SUMIF or COUNTIF over its own 1,000-row window of a
// 2,000-row table: the cells read grow with the formulas, and so should the time.
void BM_ConditionalSums(benchmark::State &state)
{
    constexpr int table = 2000;
    constexpr int span = 1000;
    const int formulas = static_cast<int>(state.range(0));
    AdvancedGridoraApp window;
    SheetWidget *sheet = window.current_sheet_widget();
    const int formula_columns = 10;
    sheet->setRowCount(std::max(table, formulas / formula_columns));
    sheet->setColumnCount(2 + formula_columns);
    for (int r = 0; r < table; ++r) {
        put(sheet, r, 0, QString::number(r % 10));
        put(sheet, r, 1, QString::number(r));
    }
    for (int i = 0; i < formulas; ++i) {
        const int top = 1 + i % (table - span);
        const QString range = QStringLiteral("A%1:A%2").arg(top).arg(top + span - 1);
        const QString formula = i % 2 ? QStringLiteral("=COUNTIF(%1,\">4\")").arg(range)
                                      : QStringLiteral("=SUMIF(%1,\"<3\",B%2:B%3)")
                                            .arg(range)
                                            .arg(top)
                                            .arg(top + span - 1);
        put(sheet, i / formula_columns, 2 + i % formula_columns, formula);
    }
    window.recalculate_all_sheets();
    for (auto _ : state)
        window.recalculate_all_sheets();
    // Items are cells read: each formula reads its window once, SUMIF twice where it matches.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(formulas) * span);
}

// One formula of the full language of a given length, computed on its own: time per character
// should not grow with the length.
void BM_LanguageLength(benchmark::State &state)
{
    AdvancedGridoraApp window;
    SheetWidget *sheet = window.current_sheet_widget();
    put(sheet, 0, 0, QStringLiteral("2"));
    QString formula = QStringLiteral("=A1^1");
    const int length = static_cast<int>(state.range(0));
    formula.reserve(length + 16);
    while (formula.size() < length)
        formula += QStringLiteral("+MAX(A1,1)^1");
    for (auto _ : state)
        benchmark::DoNotOptimize(window.evaluate_formula(formula, sheet));
    state.SetBytesProcessed(state.iterations() * formula.size());
}

} // namespace

BENCHMARK(BM_Lookup10kVlookupExact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup10kMatchExact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConditionalSums)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LanguageLength)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
