// Opens, recalculates and saves workbooks of 100,000 and 1,000,000 cells through the window's own
// operations, and reports where the time goes and the process's peak memory. Each size comes
// plain (/0) and with every tenth cell bold or coloured (/1), so one run shows what styles cost;
// the 1,000,000-cell workbook also comes with a border, a number format and a font size on every
// cell (/2). Peak memory is the process's: compare /0 and /2 each run alone, e.g.
//   bench_files --benchmark_filter='open_recalculate_save/1000000/2'.
//
//   bench_files [--benchmark_filter=1000000]
//
// repeated_opens reports resident memory after each of four opens (rss_MB_open_N) and after the
// New that follows each (rss_MB_after_N).
//
// whole_sheet_of_numbers opens and saves 1,048,576 rows × 10 columns of numbers (10,485,760
// cells) as the conversion from the command line does: open_s, save_s and peak_rss_MB. It takes
// minutes and several GB; run it alone, so that the peak is its own:
//   bench_files --benchmark_filter=whole_sheet
//
// dated_open_save opens and saves a workbook of 1,000,000 cells of which 30 % are dates (numbers
// under a dd.mm.yyyy format), written straight by the library so that it is the same file whatever
// the editor makes of dates.
//
// Counters (seconds): inflate, parse (XML and values), items (tabs and cell items), recalc,
// write_cells (collecting the cells and handing them to the writer),
// write_close (XML and deflate), verify (every written part inflated and checked whole),
// sync (fsync and rename); peak_rss_MB from getrusage.

#include "app/advancedgridoraapp.h"
#include "app/hugepageheap.h"
#include "app/workbookfiles.h"
#include "cells/cellstyles.h"
#include "cells/tracing.h"
#include "files/xlsxwriter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr int columns = 25;

QString input_path(int cells, int styled)
{
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("input-%1-%2.xlsx").arg(cells).arg(int(styled)));
}

QString output_path(int cells, int styled)
{
    return input_path(cells, styled) + QStringLiteral(".saved.xlsx");
}

// The styles of every tenth cell of the styled workbooks, as the toolbar sets them.
CellStyles style_of(int cell)
{
    CellStyles styles = CellStyles::defaults();
    switch (cell / 10 % 4) {
    case 0:
        styles.set(CellStyles::bold_key, true);
        break;
    case 1:
        styles.set(CellStyles::text_color_key, QStringLiteral("#c00000"));
        break;
    case 2:
        styles.set(CellStyles::bg_color_key, QStringLiteral("#ffff99"));
        break;
    default:
        styles.set(CellStyles::bold_key, true);
        styles.set(CellStyles::text_color_key, QStringLiteral("#1e90ff"));
        break;
    }
    return styles;
}

// The look of every cell of the workbooks of looks (/2): a border, a number format and a font
// size on each, in four combinations, as a formatted report has them.
CellStyles look_of(int cell)
{
    static const std::vector<CellStyles> looks = [] {
        static const char *const codes[] = {"0.00", "#,##0", "0.0%", "# ##0.00\\ \"₽\""};
        std::vector<CellStyles> made;
        for (int i = 0; i < 4; ++i) {
            CellStyles look = CellStyles::defaults();
            look.set(CellStyles::border_bottom_key,
                     i % 2 ? QStringLiteral("thin") : QStringLiteral("thin #808080"));
            look.set(CellStyles::border_right_key, QStringLiteral("thin"));
            look.set(CellStyles::number_format_key, QString::fromUtf8(codes[i]));
            look.set(CellStyles::font_size_key, 9.0 + i);
            made.push_back(look);
        }
        return made;
    }();
    return looks[std::size_t(cell % 4)];
}

// 60 % numbers, 30 % short texts, 10 % formulas, written in a child process so that its memory
// does not count towards the measured peak; styled, a tenth of the cells is bold or coloured.
void generate(int cells, int styled)
{
    const pid_t child = ::fork();
    if (child != 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
        return;
    }
    const int rows = cells / columns;
    XlsxWriter writer(input_path(cells, styled), {QStringLiteral("Данные")});
    writer.add_sheet(QStringLiteral("Данные"));
    const CellStyles plain;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col) {
            const int cell = row * columns + col;
            const int kind = cell % 10;
            // Styles fall on every kind of cell in turn.
            const CellStyles styles = styled == 2                               ? look_of(cell)
                                      : styled == 1 && (cell / 10) % 10 == kind ? style_of(cell)
                                                                                : plain;
            if (kind == 9)
                writer.write_formula(row, col, QStringLiteral("A%1*2+B%1").arg(row + 1),
                                     XlsxWriter::FormulaResult(), styles);
            else if (kind >= 6)
                writer.write_text(row, col, QStringLiteral("текст %1").arg((row + col) % 5000),
                                  styles);
            else
                writer.write_text(row, col, QString::number((row * 37 + col) % 100000 / 8.0),
                                  styles);
        }
    }
    writer.close();
    ::_exit(0);
}

QString laid_out_path(int cells)
{
    return input_path(cells, false) + QStringLiteral(".laid-out.xlsx");
}

// The cells of the plain workbook with a layout: every column its own width, every tenth row its
// own height, every fourth row two merged pairs of cells, frozen panes and a hidden column.
void generate_laid_out(int cells)
{
    const pid_t child = ::fork();
    if (child != 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
        return;
    }
    const int rows = cells / columns;
    SheetLayout layout;
    for (int col = 0; col < columns; ++col)
        layout.columns.append({col, col, 8.5 + col, col == columns - 1});
    for (int row = 0; row < rows; row += 10)
        layout.rows.append({row, 18.75, false});
    for (int row = 0; row + 1 < rows; row += 4) {
        layout.merges.append({row, 20, row, 21});
        layout.merges.append({row, 22, row + 1, 23});
    }
    layout.frozen_rows = 1;
    layout.frozen_columns = 1;
    XlsxWriter writer(laid_out_path(cells), {QStringLiteral("Данные")});
    writer.add_sheet(QStringLiteral("Данные"));
    writer.set_layout(layout);
    const CellStyles plain;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col) {
            const int cell = row * columns + col;
            const int kind = cell % 10;
            if (kind == 9)
                writer.write_formula(row, col, QStringLiteral("A%1*2+B%1").arg(row + 1),
                                     XlsxWriter::FormulaResult(), plain);
            else if (kind >= 6)
                writer.write_text(row, col, QStringLiteral("текст %1").arg((row + col) % 5000),
                                  plain);
            else
                writer.write_text(row, col, QString::number((row * 37 + col) % 100000 / 8.0),
                                  plain);
        }
    }
    writer.close();
    ::_exit(0);
}

QString dated_path()
{
    return input_path(1000000, false) + QStringLiteral(".dated.xlsx");
}

// 30 % dates, 40 % numbers, 20 % texts, 10 % formulas.
void generate_dated()
{
    const pid_t child = ::fork();
    if (child != 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
        return;
    }
    const QByteArray path = dated_path().toLocal8Bit();
    lxw_workbook *workbook = workbook_new(path.constData());
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Данные");
    lxw_format *date = workbook_add_format(workbook);
    format_set_num_format(date, "dd.mm.yyyy");
    const int rows = 1000000 / columns;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col) {
            const int kind = (row * columns + col) % 10;
            if (kind < 3) {
                worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(col),
                                       40000 + (row * 7 + col) % 9000, date);
            } else if (kind < 7) {
                worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(col),
                                       (row * 37 + col) % 100000 / 8.0, nullptr);
            } else if (kind < 9) {
                const QByteArray text = QStringLiteral("текст %1").arg((row + col) % 5000).toUtf8();
                worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(col), text.constData(),
                                       nullptr);
            } else {
                const QByteArray formula = QStringLiteral("A%1*2+B%1").arg(row + 1).toUtf8();
                worksheet_write_formula_num(sheet, lxw_row_t(row), lxw_col_t(col),
                                            formula.constData(), nullptr, 0);
            }
        }
    }
    workbook_close(workbook);
    ::_exit(0);
}

double seconds(std::int64_t ns)
{
    return double(ns) / 1e9;
}

// The stages of the last open and save, as the editor reports them.
std::map<std::string, std::int64_t> &stages()
{
    static std::map<std::string, std::int64_t> times;
    return times;
}

void record_stage(const char *stage, std::int64_t ns)
{
    stages()[stage] = ns;
}

void open_save(benchmark::State &state, const QString &input, const QString &output)
{
    Tracing::set_hook(&record_stage);
    std::map<std::string, std::int64_t> timings;
    if (!QFile::exists(input)) {
        state.SkipWithError("the input workbook was not written");
        return;
    }
    for (auto _ : state) {
        auto window = std::make_unique<AdvancedGridoraApp>();
        window->open_file(input);
        window->_perform_save(output);
        timings = stages();
        stages().clear();
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["inflate"] = seconds(timings["open.inflate"]);
    state.counters["parse"] = seconds(timings["open.read"] - timings["open.inflate"]);
    state.counters["items"] = seconds(timings["open.items"]);
    state.counters["recalc"] = seconds(timings["open.recalculation"]);
    state.counters["write_cells"] = seconds(timings["save.cells"]);
    state.counters["write_close"] = seconds(timings["save.close"]);
    state.counters["verify"] = seconds(timings["save.verify"]);
    state.counters["sync"] = seconds(timings["save.sync"]);
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
}

// A sheet of numbers only, written in a child process like the inputs above.
void generate_numbers(const QString &path, int rows, int columns)
{
    const pid_t child = ::fork();
    if (child != 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
        return;
    }
    XlsxWriter writer(path, {QStringLiteral("Data")});
    writer.add_sheet(QStringLiteral("Data"));
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < columns; ++col)
            writer.write_text(row, col, QString::number((row * 37 + col) % 100000 / 8.0));
    writer.close();
    ::_exit(0);
}

void whole_sheet_of_numbers(benchmark::State &state)
{
    const int rows = 1048576;
    const int columns = int(state.range(0));
    const QString input = input_path(rows * columns, false) + QStringLiteral(".numbers.xlsx");
    const QString output = input + QStringLiteral(".saved.xlsx");
    if (!QFile::exists(input))
        generate_numbers(input, rows, columns);
    if (!QFile::exists(input)) {
        state.SkipWithError("the input workbook was not written");
        return;
    }
    double open_s = 0;
    double save_s = 0;
    for (auto _ : state) {
        AdvancedGridoraApp window;
        QString failure;
        QElapsedTimer clock;
        clock.start();
        if (!WorkbookFiles::open_quietly(window, input, &failure)) {
            state.SkipWithError(failure.toStdString().c_str());
            return;
        }
        open_s = double(clock.nsecsElapsed()) / 1e9;
        clock.restart();
        if (!WorkbookFiles::save_quietly(window, output, &failure,
                                         WorkbookFiles::SavedCells::released)) {
            state.SkipWithError(failure.toStdString().c_str());
            return;
        }
        save_s = double(clock.nsecsElapsed()) / 1e9;
    }
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["cells"] = double(rows) * columns;
    state.counters["open_s"] = open_s;
    state.counters["save_s"] = save_s;
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
}

void open_recalculate_save(benchmark::State &state)
{
    const int cells = int(state.range(0));
    const int styled = int(state.range(1));
    open_save(state, input_path(cells, styled), output_path(cells, styled));
}

// Against open_recalculate_save with the same cells and no styles (goal: within 25 %).
void laid_out_open_save(benchmark::State &state)
{
    const int cells = int(state.range(0));
    open_save(state, laid_out_path(cells), laid_out_path(cells) + QStringLiteral(".saved.xlsx"));
}

void dated_open_save(benchmark::State &state)
{
    open_save(state, dated_path(), dated_path() + QStringLiteral(".saved.xlsx"));
}

// Resident memory now, from /proc, in MB.
double resident_mb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// One window opens the workbook four times with New between the opens, as a user going back and
// forth would: what the replaced sheets held must come back each time.
void repeated_opens(benchmark::State &state)
{
    const int cells = int(state.range(0));
    if (!QFile::exists(input_path(cells, false))) {
        state.SkipWithError("the input workbook was not written");
        return;
    }
    for (auto _ : state) {
        AdvancedGridoraApp window;
        for (int round = 1; round <= 4; ++round) {
            window.open_file(input_path(cells, false));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ::malloc_trim(0);
            state.counters["rss_MB_open_" + std::to_string(round)] = resident_mb();
            window.new_file();
            // The sheets go through the event loop's deferred deletion.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ::malloc_trim(0);
            state.counters["rss_MB_after_" + std::to_string(round)] = resident_mb();
        }
    }
}
} // namespace

BENCHMARK(whole_sheet_of_numbers)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK(repeated_opens)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK(open_recalculate_save)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Args({1000000, 2})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(laid_out_open_save)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(dated_open_save)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char *argv[])
{
    // The heap as the editor's own program has it.
    HugePageHeap::restart_with_huge_pages(argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The folder must come into being here, not in the child that writes the first input.
    input_path(0, 0);
    for (const int styled : {0, 1}) {
        generate(100000, styled);
        generate(1000000, styled);
    }
    generate(1000000, 2);
    generate_dated();
    generate_laid_out(100000);
    generate_laid_out(1000000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

namespace {
// Resident memory of a fresh window, and after New follows two opens of the 1M-cell workbook,
// with nothing asked of malloc but what the editor asks itself; the event loop's deletions are
// delivered as the loop would deliver them. after_new_minus_fresh_MB is what the replaced
// workbooks keep from the system (goal: below 20).
void memory_after_new(benchmark::State &state)
{
    const int cells = int(state.range(0));
    if (!QFile::exists(input_path(cells, false))) {
        state.SkipWithError("the input workbook was not written");
        return;
    }
    const auto deliver_deletions
        = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
    for (auto _ : state) {
        AdvancedGridoraApp window;
        deliver_deletions();
        const double fresh = resident_mb();
        for (int open = 1; open <= 2; ++open) {
            window.open_file(input_path(cells, false));
            deliver_deletions();
            state.counters["rss_MB_open_" + std::to_string(open)] = resident_mb();
        }
        window.new_file();
        deliver_deletions();
        const double after_new = resident_mb();
        state.counters["rss_MB_fresh"] = fresh;
        state.counters["rss_MB_after_new"] = after_new;
        state.counters["after_new_minus_fresh_MB"] = after_new - fresh;
    }
}
} // namespace

BENCHMARK(memory_after_new)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
