// Opens the same 65,536 rows × 10 columns (eight of numbers, two of short texts) as .xlsx and as
// legacy .xls, the .xls made from the .xlsx by LibreOffice, and gnumeric's ssconvert reading both
// beside them:
//
//   bench_xls
//
// read/0 and read/1 time the readers alone (.xlsx, .xls); open/0 and open/1 the window's whole
// open (read, items, recalculation); ssconvert/0 and ssconvert/1 the whole ssconvert process
// turning each file into CSV. The goal: an .xls opens within 1.5 times the .xlsx time. A
// benchmark whose program is missing skips with a message.
#include "app/advancedgridoraapp.h"
#include "app/workbookfiles.h"
#include "files/xlsreader.h"
#include "files/xlsxreader.h"
#include "files/xlsxwriter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr int rows = 65536;
constexpr int columns = 10;

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString xlsx_path()
{
    return folder().filePath(QStringLiteral("data.xlsx"));
}

QString xls_path()
{
    return folder().filePath(QStringLiteral("data.xls"));
}

// Written in a child process, so that its memory is not the benchmark's.
void write_xlsx()
{
    // The folder is the parent's: made before the child, which would otherwise make its own.
    const QString path = xlsx_path();
    const pid_t child = ::fork();
    if (child != 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
        return;
    }
    XlsxWriter writer(path, {QStringLiteral("Data")});
    writer.add_sheet(QStringLiteral("Data"));
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns - 2; ++col)
            writer.write_text(row, col, QString::number((row * 37 + col) % 100000 / 8.0));
        writer.write_text(row, columns - 2, QStringLiteral("код-%1").arg(row % 5000));
        writer.write_text(row, columns - 1, QStringLiteral("строка %1").arg(row));
    }
    writer.close();
    ::_exit(0);
}

// The inputs, made once; false with the reason when a program is missing.
bool inputs(benchmark::State &state)
{
    static bool made = false;
    if (!made) {
        made = true;
        write_xlsx();
        if (!QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
            QProcess::execute(QStringLiteral("soffice"),
                              {QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                               QStringLiteral("xls:MS Excel 97"), QStringLiteral("--outdir"),
                               folder().path(), xlsx_path()});
    }
    if (!QFile::exists(xlsx_path()) || !QFile::exists(xls_path())) {
        state.SkipWithError("the inputs were not written (LibreOffice makes the .xls)");
        return false;
    }
    return true;
}

QString input(benchmark::State &state)
{
    return state.range(0) ? xls_path() : xlsx_path();
}

void read(benchmark::State &state)
{
    if (!inputs(state))
        return;
    const QString path = input(state);
    for (auto _ : state) {
        const WorkbookData workbook
            = state.range(0) ? XlsReader::read(path) : XlsxReader::read(path);
        benchmark::DoNotOptimize(workbook.sheets.size());
    }
    state.counters["cells"] = double(rows) * columns;
}

void open(benchmark::State &state)
{
    if (!inputs(state))
        return;
    const QString path = input(state);
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<AdvancedGridoraApp>();
        state.ResumeTiming();
        QString failure;
        if (!WorkbookFiles::open_quietly(*window, path, &failure)) {
            state.SkipWithError(failure.toStdString().c_str());
            return;
        }
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}

void ssconvert(benchmark::State &state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ssconvert")).isEmpty()) {
        state.SkipWithError("ssconvert (gnumeric) is not installed");
        return;
    }
    if (!inputs(state))
        return;
    const QString path = input(state);
    const QString output = folder().filePath(QStringLiteral("out.csv"));
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("ssconvert"), {path, output});
        process.waitForFinished(-1);
    }
}
} // namespace

BENCHMARK(read)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(open)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ssconvert)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
