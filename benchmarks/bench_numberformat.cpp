/*
 * Measures NumberFormat: a million values formatted through one code read once, for several codes,
 * and the reading of a code on its own.
 */
#include "formula/numberformat.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int values = 1'000'000;

// A million values through one format read once: the cost of showing a column of a million
// formatted cells.
void format_million(benchmark::State &state, const QString &code, double first, double step)
{
    // The code is read before the timing, so only formatting is measured.
    const NumberFormat format(code);
    for (auto _ : state) {
        // Starting again from first each pass formats the same million values every time.
        double value = first;
        qsizetype length = 0;
        for (int i = 0; i < values; ++i) {
            // Summing the lengths uses every result, so the formatting cannot be left out.
            length += format.format(value).text.size();
            value += step;
        }
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * values);
}

void BM_FormatMillion_Date(benchmark::State &state)
{
    format_million(state, QStringLiteral("dd.mm.yyyy"), 36526, 0.01);
}
void BM_FormatMillion_DateTimeNames(benchmark::State &state)
{
    format_million(state, QStringLiteral("d mmmm yyyy h:mm:ss"), 36526, 0.0137);
}
void BM_FormatMillion_Money(benchmark::State &state)
{
    // From -500000.25 by 1.01 the last value is about 509998.74, so values of both signs are
    // formatted.
    format_million(state, QStringLiteral("#,##0.00\\ [$₽-419];[Red]-#,##0.00\\ [$₽-419]"),
                   -500000.25, 1.01);
}
void BM_FormatMillion_General(benchmark::State &state)
{
    format_million(state, QStringLiteral("General"), 0.5, 1.25);
}
// Reading a code is paid once per format, not per value.
void BM_ReadCode(benchmark::State &state)
{
    const QString code
        = QStringLiteral("[>=1000000]#,##0.0,,\" млн\";[Red]-#,##0.00\" ₽\";\"—\"");
    // A new NumberFormat each iteration, so every pass reads the whole code.
    for (auto _ : state)
        benchmark::DoNotOptimize(NumberFormat(code).is_valid());
}

} // namespace

BENCHMARK(BM_FormatMillion_Date)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatMillion_DateTimeNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatMillion_Money)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatMillion_General)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCode);

BENCHMARK_MAIN();
