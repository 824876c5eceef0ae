// Opens a delimited text file of 100 MB (a bank statement's columns: date, account code, name,
// amount with space thousands and a decimal comma, quoted purpose with a separator inside; cp1251,
// semicolons) three ways, each reporting MB_per_s of the file:
//   read_csv/100      the reader alone (decode, split, read values into plain sheet data);
//   open_csv/100      the whole open in the window, as File > Open does after the import dialog
//                     (reader, cell items, recalculation), with peak_rss_MB;
//   ssconvert_csv/100 gnumeric's ssconvert converting the same file to .xlsx, for comparison
//                     (skipped where ssconvert is missing); it includes writing the workbook.
// The open also reports items_s and recalculation_s, the seconds of its two stages: the reading
// with the making of the cell items (the two overlap, on two threads) and the recalculation.
// The *_mixed variants do the same with a UTF-8 file of ten columns, commas and points: whole
// numbers, decimals, ISO dates, texts and a quoted text with commas inside, as programs export
// tables; its rows are long enough that 100 MB stays within the workbook's cell limit.
//
//   bench_csv [--benchmark_filter=read_csv]
// The argument is the file's size in MB. MB_per_cpu_s counts the CPU time of every thread.

#include "app/advancedgridoraapp.h"
#include "app/hugepageheap.h"
#include "app/workbookfiles.h"
#include "cells/tracing.h"
#include "files/csvformat.h"
#include "files/csvreader.h"
#include "files/csvsniffer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <map>
#include <string>

#include <sys/resource.h>

namespace {

// The files are written once per run, into a temporary folder; GRIDORA_BENCH_DIR names a folder
// that keeps them between runs instead, so that a profile of one stage sees only that stage.
struct Folder
{
    QString filePath(const QString &name) const
    {
        return QDir(kept.isEmpty() ? temporary.path() : kept).filePath(name);
    }
    QTemporaryDir temporary;
    QString kept = qEnvironmentVariable("GRIDORA_BENCH_DIR");
};

Folder &folder()
{
    static Folder dir;
    return dir;
}

// The file of `megabytes` MB, written once per run.
QString input(int megabytes)
{
    const QString path = folder().filePath(QStringLiteral("выписка-%1.csv").arg(megabytes));
    if (QFile::exists(path))
        return path;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QTextCodec *codec = QTextCodec::codecForName("windows-1251");
    file.write(codec->fromUnicode(
        QStringLiteral("Дата;Счёт;Контрагент;Сумма;Остаток;Назначение платежа\r\n")));
    const std::int64_t target = std::int64_t(megabytes) << 20;
    const QStringList names = {QStringLiteral("ООО «Ромашка»"), QStringLiteral("ИП Петров А. В."),
                               QStringLiteral("АО Сбербанк"), QStringLiteral("ПАО «Ростелеком»")};
    QByteArray block;
    std::int64_t written = 0;
    for (std::int64_t row = 0; written + block.size() < target; ++row) {
        const int day = int(row % 28) + 1;
        const int month = int(row / 28 % 12) + 1;
        const QString line
            = QStringLiteral("%1.%2.2025;%3;%4;%5 %6,%7;%8,%9;\"Оплата по счёту № %10; НДС "
                             "не облагается\"\r\n")
                  .arg(day, 2, 10, QLatin1Char('0'))
                  .arg(month, 2, 10, QLatin1Char('0'))
                  .arg(QStringLiteral("0040817810%1").arg(row % 1000000, 10, 10, QLatin1Char('0')))
                  .arg(names.at(int(row % names.size())))
                  .arg(-int(row % 97) - 1)
                  .arg(int(row % 1000), 3, 10, QLatin1Char('0'))
                  .arg(int(row % 100), 2, 10, QLatin1Char('0'))
                  .arg(row * 7 % 1000000)
                  .arg(int(row % 100), 2, 10, QLatin1Char('0'))
                  .arg(row);
        block.append(codec->fromUnicode(line));
        if (block.size() > (1 << 20)) {
            written += file.write(block);
            block.clear();
        }
    }
    file.write(block);
    return path;
}

// The file of `megabytes` MB of ten mixed columns, UTF-8 with commas, written once per run.
QString mixed_input(int megabytes)
{
    const QString path = folder().filePath(QStringLiteral("таблица-%1.csv").arg(megabytes));
    if (QFile::exists(path))
        return path;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("id,date,code,name,quantity,price,total,city,ratio,comment\n");
    const std::int64_t target = std::int64_t(megabytes) << 20;
    const QStringList cities = {QStringLiteral("Москва"), QStringLiteral("Казань"),
                                QStringLiteral("Тверь"), QStringLiteral("Омск")};
    QByteArray block;
    std::int64_t written = 0;
    for (std::int64_t row = 0; written + block.size() < target; ++row) {
        const QString line
            = QStringLiteral(
                  "%1,2025-%2-%3,A%4,Товар %5 — описание позиции,%6,%7.%8,%9.50,%10,0.%11,"
                  "\"Заказ %1, склад %12, доставка курьером до двери, оплата при "
                  "получении\"\n")
                  .arg(row)
                  .arg(int(row / 28 % 12) + 1, 2, 10, QLatin1Char('0'))
                  .arg(int(row % 28) + 1, 2, 10, QLatin1Char('0'))
                  .arg(row % 100000)
                  .arg(row % 5000)
                  .arg(row % 250)
                  .arg(row % 10000)
                  .arg(int(row % 100), 2, 10, QLatin1Char('0'))
                  .arg(row * 13 % 1000000)
                  .arg(cities.at(int(row % cities.size())))
                  .arg(int(row % 1000), 3, 10, QLatin1Char('0'))
                  .arg(row % 17);
        block.append(line.toUtf8());
        if (block.size() > (1 << 20)) {
            written += file.write(block);
            block.clear();
        }
    }
    file.write(block);
    return path;
}

// The stages of the last open, by their tracing names.
std::map<std::string, std::int64_t> &stages()
{
    static std::map<std::string, std::int64_t> recorded;
    return recorded;
}

void record_stage(const char *stage, std::int64_t ns)
{
    stages()[stage] = ns;
}

// Seconds of CPU the process has used: on a machine shared with other work, what the reading
// itself costs, where the wall time also counts the waits for a core.
double cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void report(benchmark::State &state, std::int64_t bytes, double seconds, double cpu = 0)
{
    state.counters["MB_per_s"] = double(bytes) / (1 << 20) / seconds;
    if (cpu > 0)
        state.counters["MB_per_cpu_s"] = double(bytes) / (1 << 20) / cpu;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024;
}

void read_csv(benchmark::State &state, const QString &path)
{
    const std::int64_t bytes = QFile(path).size();
    const CsvFormat format
        = CsvSniffer::guess(CsvReader::head(path, CsvSniffer::head_size), QStringLiteral("csv"));
    double seconds = 0;
    double cpu = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = cpu_seconds();
        WorkbookData workbook = CsvReader::read(path, format);
        cpu = cpu_seconds() - cpu_start;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(workbook.sheets.first().row_count);
        state.counters["cells"]
            = double(workbook.sheets.first().row_count) * workbook.sheets.first().column_count;
    }
    report(state, bytes, seconds, cpu);
}

void open_csv(benchmark::State &state, const QString &path)
{
    Tracing::set_hook(&record_stage);
    const std::int64_t bytes = QFile(path).size();
    double seconds = 0;
    double cpu = 0;
    for (auto _ : state) {
        AdvancedGridoraApp window;
        QString failure;
        stages().clear();
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = cpu_seconds();
        if (!WorkbookFiles::open_quietly(window, path, &failure))
            state.SkipWithError(failure.toUtf8().constData());
        cpu = cpu_seconds() - cpu_start;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, bytes, seconds, cpu);
    state.counters["items_s"] = double(stages()["open.items"]) / 1e9;
    state.counters["recalculation_s"] = double(stages()["open.recalculation"]) / 1e9;
    Tracing::set_hook(nullptr);
}

void ssconvert_csv(benchmark::State &state, const QString &path, const char *encoding)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    if (program.isEmpty()) {
        state.SkipWithError("ssconvert is not installed");
        return;
    }
    const std::int64_t bytes = QFile(path).size();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The encoding is given; ssconvert finds the separator itself.
        QProcess::execute(program, {QStringLiteral("--import-encoding=") + QLatin1String(encoding),
                                    path, folder().filePath(QStringLiteral("ssconvert.xlsx"))});
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, bytes, seconds);
}

} // namespace

void read_csv(benchmark::State &state)
{
    read_csv(state, input(int(state.range(0))));
}
void open_csv(benchmark::State &state)
{
    open_csv(state, input(int(state.range(0))));
}
void ssconvert_csv(benchmark::State &state)
{
    ssconvert_csv(state, input(int(state.range(0))), "CP1251");
}
void read_csv_mixed(benchmark::State &state)
{
    read_csv(state, mixed_input(int(state.range(0))));
}
void open_csv_mixed(benchmark::State &state)
{
    open_csv(state, mixed_input(int(state.range(0))));
}
void ssconvert_csv_mixed(benchmark::State &state)
{
    ssconvert_csv(state, mixed_input(int(state.range(0))), "UTF-8");
}

BENCHMARK(read_csv)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(open_csv)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(ssconvert_csv)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(read_csv_mixed)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(open_csv_mixed)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(ssconvert_csv_mixed)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char *argv[])
{
    // The heap as the editor's own program has it.
    HugePageHeap::restart_with_huge_pages(argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
