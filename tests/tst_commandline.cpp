// The process's arguments: a workbook to open at start, a conversion without a window or a
// display, help and version, and the desktop entry that hands the editor its file.

#include "app/advancedgridoraapp.h"
#include "app/commandline.h"
#include "app/hugepageheap.h"
#include "files/xlsxreader.h"
#include "sheettesthelpers.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace sheet_test;

namespace {
// Path of the built program, fixed at compile time through GRIDORA_PROGRAM; every run below starts
// a fresh process from it.
const QString program = QStringLiteral(GRIDORA_PROGRAM);

// Result of one run. status stays -1 when the process does not finish in time or does not exit
// normally; otherwise it is the exit code. out and errors hold standard output and standard error
// decoded as UTF-8.
struct Run
{
    int status = -1;
    QString out;
    QString errors;
};

// Runs the editor's program as a desktop session without a display would.
Run run(const QStringList &arguments)
{
    // With the display variables removed and no platform forced, the program finds no display, so
    // a run succeeds only along paths that need no window.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Under the leak checker, its summary of suppressed leaks would join the program's errors.
    if (environment.contains(QStringLiteral("LSAN_OPTIONS")))
        environment.insert(QStringLiteral("LSAN_OPTIONS"),
                           environment.value(QStringLiteral("LSAN_OPTIONS"))
                               + QStringLiteral(":print_suppressions=0"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run result;
    // A run that takes over two minutes is given up, leaving status -1 and both texts empty.
    if (!process.waitForFinished(120000))
        return result;
    // A crash counts as -1 rather than whatever exitCode would report.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}
} // namespace

// Each slot either starts the real program or calls CommandLine directly. _dir is one temporary
// folder kept for the object's whole life and shared by all slots.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void convert_without_display();
    void convert_text_file_both_ways();
    void convert_failures_data();
    void convert_failures();
    void convert_names_skipped_sheets();
    void help_and_version();
    void desktop_entry_passes_the_file();
    void restart_asks_for_huge_pages_data();
    void restart_asks_for_huge_pages();

private:
    QTemporaryDir _dir;
};

// Columns are the arguments as the process receives them, the expected mode, file and output, and
// a piece of text that command.text must contain. That text is empty where no text is expected at
// all. Modes are carried and compared as int.
void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("text");

    // Relative names are expected back joined to the current folder, so the rows build their
    // expectations from it.
    const QString here = QDir::currentPath() + QLatin1Char('/');
    using Mode = CommandLine::Mode;
    QTest::newRow("nothing") << QStringList{"gridora"} << int(Mode::window) << QString()
                             << QString() << QString();
    QTest::newRow("a file, made absolute")
        << QStringList{"gridora", "книга.xlsx"} << int(Mode::window) << here + "книга.xlsx"
        << QString() << QString();
    QTest::newRow("an absolute file")
        << QStringList{"gridora", "/tmp/a b.xlsx"} << int(Mode::window) << "/tmp/a b.xlsx"
        << QString() << QString();
    // After "--" every argument is a file, so "--convert" becomes a relative file name instead of
    // the option.
    QTest::newRow("a file that looks like an option, after --")
        << QStringList{"gridora", "--", "--convert"} << int(Mode::window) << here + "--convert"
        << QString() << QString();
    QTest::newRow("convert") << QStringList{"gridora", "--convert", "in.xlsx", "/tmp/out.xlsx"}
                             << int(Mode::convert) << here + "in.xlsx"
                             << "/tmp/out.xlsx" << QString();
    // --convert needs exactly two files; one or three give an error naming that need, with no file
    // or output set.
    QTest::newRow("convert with one file")
        << QStringList{"gridora", "--convert", "in.xlsx"} << int(Mode::error) << QString()
        << QString() << "нужны два файла";
    QTest::newRow("convert with three files")
        << QStringList{"gridora", "--convert", "a", "b", "c"} << int(Mode::error) << QString()
        << QString() << "нужны два файла";
    // Without --convert a second file is an error that counts the files given.
    QTest::newRow("two files without convert")
        << QStringList{"gridora", "a.xlsx", "b.xlsx"} << int(Mode::error) << QString() << QString()
        << "указано файлов: 2";
    // The suffix check ignores case, so OUT.XLSX is accepted.
    QTest::newRow("convert to upper-case XLSX")
        << QStringList{"gridora", "--convert", "in.xlsx", "/tmp/OUT.XLSX"} << int(Mode::convert)
        << here + "in.xlsx"
        << "/tmp/OUT.XLSX" << QString();
    // The hint appended to each complete error text below.
    const QString help = QStringLiteral("Справка: gridora --help\n");
    QTest::newRow("convert to a .csv name")
        << QStringList{"gridora", "--convert", "in.xlsx", "/tmp/out.csv"} << int(Mode::convert)
        << here + "in.xlsx"
        << "/tmp/out.csv" << QString();
    // Only .xlsx and .csv output names are accepted; this row checks the whole message, ending in
    // the help hint.
    QTest::newRow("convert to an .ods name")
        << QStringList{"gridora", "--convert", "in.xlsx", "out.ods"} << int(Mode::error)
        << QString() << QString()
        << "Книга сохраняется только в формате .xlsx или .csv, а имя файла «out.ods» кончается "
           "не на .xlsx и не на .csv.\n"
               + help;
    QTest::newRow("convert to a name without suffix")
        << QStringList{"gridora", "--convert", "in.xlsx", "out"} << int(Mode::error) << QString()
        << QString() << "«out» кончается не на .xlsx";
    QTest::newRow("an unknown option")
        << QStringList{"gridora", "--bogus"} << int(Mode::error) << QString() << QString()
        << "Неизвестный параметр «bogus».\n" + help;
    // Bundled short options are reported one by one, and the error wins over the file given
    // alongside.
    QTest::newRow("unknown short options")
        << QStringList{"gridora", "-xy", "a.xlsx"} << int(Mode::error) << QString() << QString()
        << "Неизвестные параметры: «x», «y».\n" + help;
    // A value attached with "=" to an option that takes none is an error, even though the
    // remaining argument alone would be a valid file.
    QTest::newRow("a value for an option without one")
        << QStringList{"gridora", "--convert=a.xlsx", "b.xlsx"} << int(Mode::error) << QString()
        << QString() << "Параметр «--convert» не принимает значения.\n" + help;
    // --help is honoured though --convert lacks its files, and the help text must describe
    // --convert with its two arguments.
    QTest::newRow("help wins") << QStringList{"gridora", "--convert", "--help"} << int(Mode::help)
                               << QString() << QString() << "--convert ВХОД ВЫХОД";
    QTest::newRow("short help") << QStringList{"gridora", "-h"} << int(Mode::help) << QString()
                                << QString() << "Использование";
    // The version text must be the program name plus CommandLine::version(), which
    // help_and_version also finds in the window title.
    QTest::newRow("version") << QStringList{"gridora", "--version"} << int(Mode::version)
                             << QString() << QString() << "Gridora " + CommandLine::version();
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, mode);
    QFETCH(QString, file);
    QFETCH(QString, output);
    QFETCH(QString, text);
    const CommandLine command = CommandLine::parse(arguments);
    QCOMPARE(int(command.mode), mode);
    QCOMPARE(command.file, file);
    QCOMPARE(command.output, output);
    // contains alone would let any text pass an empty expectation, since every string contains the
    // empty string. The next check adds that emptiness must match.
    QVERIFY2(command.text.contains(text), qPrintable(command.text));
    QCOMPARE(command.text.isEmpty(), text.isEmpty());
}

void TestCommandLine::convert_without_display()
{
    // Input and output sit in the shared temporary folder under Cyrillic names, so non-ASCII paths
    // go through the argument list.
    const QString input = _dir.filePath(QStringLiteral("вход.xlsx"));
    const QString output = _dir.filePath(QStringLiteral("выход.xlsx"));
    {
        AdvancedGridoraApp window;
        SheetWidget *sheet = window.current_sheet_widget();
        // B1 holds a formula over A1, so the conversion must both keep the formula and compute
        // 4*2.
        put(sheet, QStringLiteral("A1"), QStringLiteral("4"));
        put(sheet, QStringLiteral("B1"), QStringLiteral("=A1*2"));
        window.add_new_sheet(QStringLiteral("Второй"));
        window._perform_save(input);
    }
    const Run result = run({QStringLiteral("--convert"), input, output});
    QCOMPARE(result.errors, QString());
    QCOMPARE(result.status, 0);

    // value(0, 1) is row 0, column 1, that is B1, and the reader gives its formula text. The sheet
    // names show both sheets were carried over in order.
    const WorkbookData workbook = XlsxReader::read(output);
    QCOMPARE(workbook.sheets.size(), 2);
    QCOMPARE(workbook.sheets.at(0).name, QStringLiteral("Лист1"));
    QCOMPARE(workbook.sheets.at(1).name, QStringLiteral("Второй"));
    QCOMPARE(workbook.sheets.at(0).value(0, 1), QStringLiteral("=A1*2"));
    // The value computed on the way is what the file caches for its formula.
    AdvancedGridoraApp window;
    window.open_file(output);
    QCOMPARE(shown(qobject_cast<SheetWidget *>(window.tab_widget->widget(0)), QStringLiteral("B1")),
             QStringLiteral("8"));
}

void TestCommandLine::convert_text_file_both_ways()
{
    // A bank statement in cp1251 with semicolons and decimal commas, read without a dialog.
    const QString input = QStringLiteral(GRIDORA_SOURCE_DIR "/tests/data/csv/bank_cp1251.csv");
    const QString workbook_path = _dir.filePath(QStringLiteral("выписка.xlsx"));
    // No dialog can be shown without a display, so the conversion must settle the text file's
    // encoding, separator and decimal comma by itself.
    Run result = run({QStringLiteral("--convert"), input, workbook_path});
    QCOMPARE(result.errors, QString());
    QCOMPARE(result.status, 0);
    const WorkbookData workbook = XlsxReader::read(workbook_path);
    QCOMPARE(workbook.sheets.size(), 1);
    const SheetData &sheet = workbook.sheets.first();
    // The single sheet is named after the input file without its suffix.
    QCOMPARE(sheet.name, QStringLiteral("bank_cp1251"));
    QCOMPARE(sheet.value(0, 0), QString::fromUtf8("Дата"));
    QCOMPARE(sheet.value(1, 0), QStringLiteral("46007"));
    // The decimal comma becomes a point in the stored value, and the leading zeros of the next
    // field are kept because it is held as text.
    QCOMPARE(sheet.value(1, 3), QStringLiteral("-1250.5"));
    QCOMPARE(sheet.value(2, 1), QStringLiteral("0012345"));

    // And back: the first sheet's values as shown, in UTF-8 with a mark, semicolons and decimal
    // commas.
    const QString text_path = _dir.filePath(QStringLiteral("выписка.csv"));
    // The reverse run picks CSV from the .csv suffix of the output name.
    result = run({QStringLiteral("--convert"), workbook_path, text_path});
    QCOMPARE(result.errors, QString());
    QCOMPARE(result.status, 0);
    QFile written(text_path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // The file must open with the three-byte UTF-8 mark, which is cut off before decoding; lines
    // end in CR LF.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.value(0), QString::fromUtf8("Дата;Счёт;Контрагент;Сумма;Остаток;Назначение"));
    // The field containing a semicolon is quoted, and the amounts come back with decimal commas.
    QCOMPARE(lines.value(1),
             QString::fromUtf8("16.12.2025;40817810099910004312;ООО «Ромашка»;-1250,5;12345,67;"
                               "\"Оплата по счёту; «Май»\""));
}

void TestCommandLine::convert_failures_data()
{
    // An empty input means convert_failures first saves a fresh workbook to use. A name ending in
    // long.csv is written by it before the run. message must begin the program's standard error.
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("message");

    const QString fine = QStringLiteral(GRIDORA_SOURCE_DIR "/tests/data/xlsx/");
    QTest::newRow("missing input") << "/nonexistent/книга.xlsx" << _dir.filePath("a.xlsx")
                                   << "Не удалось открыть файл:\nФайл не найден.\n";
    QTest::newRow("input is no workbook")
        << QStringLiteral(GRIDORA_SOURCE_DIR "/README.md") << _dir.filePath("b.xlsx")
        << "Не удалось открыть файл:\nФайл не является книгой .xlsx: это не zip-архив.\n";
    // The parent folder is missing. The message has no closing newline, so the checks require more
    // text after it.
    QTest::newRow("output folder missing")
        << QString() << "/nonexistent/folder/c.xlsx"
        << "Не удалось сохранить файл:\nПапки «/nonexistent/folder» нет";
    // /proc exists but accepts no new files, so the save fails with a different message from the
    // missing folder's.
    QTest::newRow("output folder that takes no files")
        << QString() << "/proc/c.xlsx"
        << "Не удалось сохранить файл:\nВ папке «/proc» нельзя создавать файлы";
    QTest::newRow("output that is no .xlsx")
        << QString() << _dir.filePath("d.ods")
        << "Книга сохраняется только в формате .xlsx или .csv, а имя файла «"
               + _dir.filePath("d.ods")
               + "» кончается не на .xlsx и не на .csv.\nСправка: gridora --help\n";
    // Written by convert_failures: its second line is one field of 40000 characters, past the
    // limit the message names.
    QTest::newRow("text input with a field too long")
        << _dir.filePath("long.csv") << _dir.filePath("e.xlsx")
        << "Не удалось открыть файл:\nВ строке 2 файла поле длиннее 32 767 знаков";
}

void TestCommandLine::convert_failures()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, message);
    // A new window saved at once gives a valid workbook, so any failure here comes from the output
    // side.
    if (input.isEmpty()) {
        input = _dir.filePath(QStringLiteral("fine.xlsx"));
        AdvancedGridoraApp window;
        window._perform_save(input);
    } else if (input.endsWith(QLatin1String("long.csv"))) {
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a;b\n" + QByteArray(40000, 'x') + "\n");
    }
    const Run result = run({QStringLiteral("--convert"), input, output});
    // Every failure must exit with status 1.
    QCOMPARE(result.status, 1);
    QVERIFY2(result.errors.startsWith(message), qPrintable(result.errors));
    // A message without a final newline is partial, so the program's text must go on past it. A
    // message ending in a newline may match exactly.
    QVERIFY(result.errors.size() > message.size() || message.endsWith(QLatin1Char('\n')));
    // A failed conversion must leave no output file behind, not even a partial one.
    QVERIFY(!QFile::exists(output));
}

// For a workbook with a chart sheet, the conversion still exits with status 0. It warns on
// standard error that the chart sheet is not carried over, and writes only the sheet "Data".
void TestCommandLine::convert_names_skipped_sheets()
{
    const QString output = _dir.filePath(QStringLiteral("без диаграммы.xlsx"));
    const Run result = run(
        {QStringLiteral("--convert"),
         QStringLiteral(GRIDORA_SOURCE_DIR "/tests/data/xlsx/peers/chart_sheet.xlsx"), output});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.errors,
             QStringLiteral("Лист «Chart1» не открыт: это диаграмма, лист макросов или лист, "
                            "которого нет в файле, и при сохранении его в книге не будет.\n"));
    const WorkbookData workbook = XlsxReader::read(output);
    QCOMPARE(workbook.sheets.size(), 1);
    QCOMPARE(workbook.sheets.at(0).name, QStringLiteral("Data"));
}

void TestCommandLine::help_and_version()
{
    // The version goes to standard output with a trailing newline.
    const Run version = run({QStringLiteral("--version")});
    QCOMPARE(version.status, 0);
    QCOMPARE(version.out, QStringLiteral("Gridora ") + CommandLine::version() + '\n');
    // The version is the one the window's title shows.
    AdvancedGridoraApp window;
    // The window title ends with " v" and the same version, so the title and the command line
    // agree.
    QVERIFY(window.windowTitle().endsWith(QStringLiteral("Gridora v") + CommandLine::version()));

    const Run help = run({QStringLiteral("--help")});
    QCOMPARE(help.status, 0);
    QVERIFY(help.out.contains(QStringLiteral("--convert ВХОД ВЫХОД")));

    // --convert with no files is a usage error: nothing on standard output and a pointer to --help
    // on standard error.
    const Run wrong = run({QStringLiteral("--convert")});
    QCOMPARE(wrong.status, 1);
    QVERIFY(wrong.out.isEmpty());
    QVERIFY(wrong.errors.contains(QStringLiteral("gridora --help")));
}

void TestCommandLine::desktop_entry_passes_the_file()
{
    // The desktop entry is read from the source tree as text; its Exec value is split on spaces
    // and its MimeType line is kept whole.
    QFile entry(QStringLiteral(GRIDORA_SOURCE_DIR "/data/gridora.desktop"));
    QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList exec;
    QString types;
    for (const QString &line : QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Exec=")))
            exec = line.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (line.startsWith(QLatin1String("MimeType=")))
            types = line;
    }
    // One file at a time, as the program takes it.
    QCOMPARE(exec, (QStringList{QStringLiteral("gridora"), QStringLiteral("%f")}));
    // The trailing semicolon makes the check match the complete xlsx type within the list.
    QVERIFY(types.contains(
        QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;")));
}

void TestCommandLine::restart_asks_for_huge_pages_data()
{
    // tunables is the GLIBC_TUNABLES value set in the child, with "(unset)" meaning the variable
    // is removed. program is what the restart should run: /bin/sh, or a path in the temporary
    // folder that does not exist. seen is the expected report text.
    QTest::addColumn<QString>("tunables");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("seen");

    const QString unset = QStringLiteral("(unset)");
    const QString shell = QStringLiteral("/bin/sh");
    const QString missing = _dir.filePath(QStringLiteral("no-such-program"));
    // With nothing set, a successful restart adds glibc.malloc.hugetlb=1.
    QTest::newRow("nothing set") << unset << shell << "restarted with glibc.malloc.hugetlb=1";
    // Existing tunables are kept, and the huge page setting is appended after a colon.
    QTest::newRow("other settings kept")
        << "glibc.malloc.arena_max=2" << shell
        << "restarted with glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1";
    // An explicit hugetlb value is left alone: there is no restart, and the child goes on with
    // that value unchanged.
    QTest::newRow("the user's own choice")
        << "glibc.malloc.hugetlb=0" << shell << "went on with glibc.malloc.hugetlb=0";
    // When the restart cannot run the program, the call comes back with GLIBC_TUNABLES as it was
    // before, set or unset.
    QTest::newRow("failed restart leaves the settings")
        << "glibc.malloc.arena_max=2" << missing << "went on with glibc.malloc.arena_max=2";
    QTest::newRow("failed restart leaves nothing set")
        << unset << missing << "went on with (unset)";
}

// A child process asks for the restart; the program it restarts as tells what it was given.
void TestCommandLine::restart_asks_for_huge_pages()
{
    QFETCH(QString, tunables);
    QFETCH(QString, program);
    QFETCH(QString, seen);

    // The first line of the kernel file lists the modes with the active one in brackets. Only
    // "always" and "madvise" let the program restart.
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(mode, modes);
    if (modes.find("[always]") == std::string::npos && modes.find("[madvise]") == std::string::npos)
        QSKIP("This system offers no transparent huge pages: the program never restarts.");

    // The report path is in the temporary folder and is removed first, so a report left by an
    // earlier row cannot pass for this one.
    const QByteArray report = QFile::encodeName(_dir.filePath(QStringLiteral("report")));
    QFile::remove(QString::fromLocal8Bit(report));
    const QByteArray target = QFile::encodeName(program);
    const QByteArray setting = tunables.toUtf8();
    // The restart is tried in a forked child, so its changes to the environment and to the running
    // program stay out of the test process.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        if (setting == "(unset)")
            ::unsetenv("GLIBC_TUNABLES");
        else
            ::setenv("GLIBC_TUNABLES", setting.constData(), 1);
        // These form the argv handed to the restart. sh -c runs the script with the report path as
        // $0, and the script writes the GLIBC_TUNABLES value it sees. The arrays are writable
        // because argv takes char *.
        char script[] = "printf 'restarted with %s' \"$GLIBC_TUNABLES\" > \"$0\"";
        char name[] = "sh";
        char flag[] = "-c";
        QByteArray where = report;
        char *argv[] = {name, flag, script, where.data(), nullptr};
        // If the call comes back, the child reports the environment it has now. A report starting
        // with "restarted with" can only come from the script.
        HugePageHeap::restart_with_huge_pages(argv, target.constData());
        const char *now = std::getenv("GLIBC_TUNABLES");
        std::ofstream(report.constData()) << "went on with " << (now ? now : "(unset)");
        ::_exit(0);
    }
    int status = 0;
    // Waits for this child only, then requires that it exited normally before its report is read.
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QFile file(QString::fromLocal8Bit(report));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), seen);
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
