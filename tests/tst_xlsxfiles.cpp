/*
 * Tests the .xlsx side of the editor. XlsxReader is checked against fixtures from other producers
 * and against damaged or hostile archives. Pure helpers that decide number cells, storable
 * formulas and shared-formula shifts are checked on their own, and XlsxWriter output is read back
 * for round trips. Window tests drive a fresh AdvancedGridoraApp per slot, made in init with a
 * temporary folder, and answer file dialogs and message boxes through shared helpers set up before
 * each open or save. WindowState captures what a failed open must leave alone, and describe
 * renders workbooks in the text form of the .expected fixtures.
 */
#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/styledformulawidgetitem.h"
#include "files/cellnumbertext.h"
#include "files/formulatokenizer.h"
#include "files/sharedformula.h"
#include "files/xlsxerror.h"
#include "files/xlsxreader.h"
#include "files/xlsxwriter.h"
#include "files/zipentrydevice.h"
#include "sheettesthelpers.h"
#include "xlsxtesthelpers.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUndoStack>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

using namespace sheet_test;
using namespace xlsx_test;

namespace {
QString escape(QString text)
{
    // Backslashes are doubled first, so the ones added for tab and newline are not doubled again.
    // Example: a, tab, b, backslash, c becomes a\tb\\c. Other control characters, such as a
    // carriage return, pass through unchanged.
    return text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('\t'), QLatin1String("\\t"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

// The same text form as the fixtures' .expected files.
QString describe(const WorkbookData &workbook)
{
    QString out;
    for (const SheetData &sheet : workbook.sheets) {
        out += QStringLiteral("sheet\t%1\n").arg(escape(sheet.name));
        // Each sheet gives a sheet line and a size line, then one tab-separated, escaped line per
        // non-null cell in row-major order.
        out += QStringLiteral("size\t%1\t%2\n").arg(sheet.row_count).arg(sheet.column_count);
        for (int row = 0; row < sheet.row_count; ++row)
            for (int col = 0; col < sheet.column_count; ++col)
                if (!sheet.value(row, col).isNull())
                    out += QStringLiteral("%1\t%2\n")
                               .arg(CellAddress::name(row, col), escape(sheet.value(row, col)));
    }
    return out;
}

// What a window shows that a failed open must leave alone.
struct WindowState
{
    QStringList tabs;
    int current = -1;
    QString path;
    QString title;
    QString first_cell;

    // first_cell stays empty when the window has no current sheet widget.
    static WindowState of(const AdvancedGridoraApp &window)
    {
        WindowState state;
        for (int i = 0; i < window.tab_widget->count(); ++i)
            state.tabs.append(window.tab_widget->tabText(i));
        state.current = window.tab_widget->currentIndex();
        state.path = window.current_file_path;
        state.title = window.windowTitle();
        if (const SheetWidget *sheet = window.current_sheet_widget())
            state.first_cell = shown(sheet, QStringLiteral("A1"));
        return state;
    }

    bool operator==(const WindowState &other) const
    {
        return tabs == other.tabs && current == other.current && path == other.path
               && title == other.title && first_cell == other.first_cell;
    }
};

// Writes sheets of (cell name, text) pairs; a text beginning with "=" goes in as a formula
// showing `shown`.
struct CellSpec
{
    QString name;
    QString text;
    QString shown;
};

// Every sheet name reaches the writer before the first add_sheet, and sheets are then filled in
// the given order. at() turns a cell name into a row and column, with B2 read back later as
// value(1, 1). close() finishes the file.
void write_workbook(const QString &path,
                    const QVector<std::pair<QString, QVector<CellSpec>>> &sheets)
{
    QStringList names;
    for (const auto &sheet : sheets)
        names.append(sheet.first);
    XlsxWriter writer(path, names);
    for (const auto &sheet : sheets) {
        writer.add_sheet(sheet.first);
        for (const CellSpec &cell : sheet.second) {
            const auto [row, col] = at(cell.name);
            // Only a leading = makes a cell a formula; shown goes with it as its cached text and
            // is unused for plain text.
            if (cell.text.startsWith(QLatin1Char('=')))
                writer.write_formula(row, col, cell.text, cell.shown);
            else
                writer.write_text(row, col, cell.text);
        }
    }
    writer.close();
}
} // namespace

class TestXlsxFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void producers_data();
    void producers();
    void hostile_data();
    void hostile();
    void inflated_bytes_are_counted();
    void unusual_files_data();
    void unusual_files();

    void number_cells_data();
    void number_cells();
    void storable_formulas_data();
    void storable_formulas();
    void shared_formula_shift_data();
    void shared_formula_shift();
    void texts_come_back_unchanged_data();
    void texts_come_back_unchanged();
    void formulas_come_back_data();
    void formulas_come_back();

    void two_sheets_open_as_tabs();
    void wide_sheet_is_headed_to_ad();
    void formula_opens_computed();
    void cancelled_open_keeps_everything();
    void save_new_workbook_asks_then_reuses_path();
    void cancelled_save_writes_nothing();
    void tab_order_after_drag_is_saved();
    void styles_are_not_kept();
    void refused_saves_keep_previous_file_data();
    void refused_saves_keep_previous_file();
    void unwritable_folder();
    void save_keeps_mode_and_link();
    void real_client_reads_saved_file();

private:
    std::unique_ptr<AdvancedGridoraApp> _window;
    std::unique_ptr<QTemporaryDir> _dir;
};

void TestXlsxFiles::init()
{
    // Each test function gets a new window and a new temporary folder, so no state carries over
    // from the previous slot.
    _window = std::make_unique<AdvancedGridoraApp>();
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
}

void TestXlsxFiles::cleanup()
{
    // The QTemporaryDir removes its folder and everything in it when reset.
    _window.reset();
    _dir.reset();
}

void TestXlsxFiles::producers_data()
{
    QTest::addColumn<QString>("name");
    // Each row names a fixture pair, name.xlsx and name.expected, made by the producer the row
    // names.
    QTest::newRow("xlsxwriter: shared strings, rich text, dates, booleans, blank in a name")
        << "xlsxwriter_features";
    QTest::newRow("xlsxwriter: inline strings") << "xlsxwriter_inline";
    QTest::newRow("openpyxl: errors, booleans, formulas without values, dates")
        << "openpyxl_features";
    QTest::newRow("openpyxl: 1904 calendar, ISO dates") << "openpyxl_1904_iso";
    QTest::newRow("openpyxl: 1904 calendar, serial dates") << "openpyxl_1904";
    QTest::newRow("shared formulas") << "shared_formulas";
}

void TestXlsxFiles::producers()
{
    QFETCH(QString, name);
    QFile expected(fixture(name + QStringLiteral(".expected")));
    QVERIFY(expected.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString wanted = QString::fromUtf8(expected.readAll());
    const WorkbookData workbook = XlsxReader::read(fixture(name + QStringLiteral(".xlsx")));
    // The whole text must match, including sheet order and sizes.
    QCOMPARE(describe(workbook), wanted);
}

void TestXlsxFiles::hostile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sentence");
    // Each row pairs a file under hostile/ with a phrase its error message must contain. The last
    // row names a file that does not exist.
    QTest::newRow("0 bytes") << "empty.xlsx"
                             << "Файл пуст";
    QTest::newRow("text, not a zip") << "not_a_zip.xlsx"
                                     << "это не zip-архив";
    QTest::newRow("truncated") << "truncated.xlsx"
                               << "повреждён или обрезан";
    QTest::newRow("damaged deflate data") << "corrupt_part.xlsx"
                                          << "не распаковывается";
    QTest::newRow("missing workbook part") << "no_workbook.xlsx"
                                           << "нет описания книги";
    QTest::newRow("missing sheet part") << "missing_sheet_part.xlsx"
                                        << "sheet1.xml";
    QTest::newRow("XML not well formed") << "bad_xml.xlsx"
                                         << "XML-разметка неверна";
    QTest::newRow("entity expansion") << "entity_bomb.xlsx"
                                      << "DTD";
    QTest::newRow("declared size beyond the limit") << "declared_huge.xlsx"
                                                    << "1 ГБ";
    QTest::newRow("column beyond the format") << "beyond_columns.xlsx"
                                              << "«XFE1»";
    QTest::newRow("row beyond the format") << "beyond_rows.xlsx"
                                           << "за пределами формата";
    QTest::newRow("no reference at all") << "bad_reference.xlsx"
                                         << "«1A»";
    QTest::newRow("one cell at XFD1048576") << "far_corner.xlsx"
                                            << "не меньше 1 048 576 строк × 16 384 столбцов";
    QTest::newRow("rows × columns beyond the limit") << "too_many_cells.xlsx"
                                                     << "5 000 000";
    QTest::newRow("shared string index out of range") << "string_index.xlsx"
                                                      << "общую строку";
    QTest::newRow("two sheets of one name") << "duplicate_names.xlsx"
                                            << "два листа";
    QTest::newRow("no sheets") << "no_sheets.xlsx"
                               << "ни одного листа";
    QTest::newRow("legacy .xls under another extension") << "legacy.xlsx"
                                                         << "Excel 97–2003";
    QTest::newRow("password-protected") << "encrypted.xlsx"
                                        << "защищена паролем";
    QTest::newRow("missing file") << "no_such_file.xlsx"
                                  << "не найден";
}

void TestXlsxFiles::hostile()
{
    QFETCH(QString, file);
    QFETCH(QString, sentence);
    // Before the open, A1 holds kept and a second tab exists, so a partial load would show up in
    // the snapshot.
    SheetWidget *sheet = _window->current_sheet_widget();
    put(sheet, QStringLiteral("A1"), QStringLiteral("kept"));
    _window->add_new_sheet(QStringLiteral("Second"));
    const WindowState before = WindowState::of(*_window);

    QString text;
    QString title;
    // The helper closes the message box the failed open raises and records its text and title.
    close_next_message_box(&text, &title);
    _window->open_file(fixture(QStringLiteral("hostile/") + file));

    QCOMPARE(title, QStringLiteral("Ошибка"));
    QVERIFY2(text.startsWith(QStringLiteral("Не удалось открыть файл:\n")), qPrintable(text));
    QVERIFY2(text.contains(sentence), qPrintable(text));
    // Tabs, current tab, path, title and A1 must all be as before, and the undo stack must still
    // be empty.
    QVERIFY(WindowState::of(*_window) == before);
    QCOMPARE(_window->undo_stack->count(), 0);
    QCOMPARE(
        shown(qobject_cast<SheetWidget *>(_window->tab_widget->widget(0)), QStringLiteral("A1")),
        QStringLiteral("kept"));
    // No override cursor may remain after the failed open.
    QVERIFY(!QApplication::overrideCursor());
    // The same file fed from memory fails with the same sentence.
    if (QFile::exists(fixture(QStringLiteral("hostile/") + file))) {
        // Reached only when the fixture exists, which skips the missing-file row. If read_bytes
        // throws nothing, from_memory stays empty and the check fails.
        QString from_memory;
        try {
            XlsxReader::read_bytes(file_bytes(fixture(QStringLiteral("hostile/") + file)));
        } catch (const XlsxError &error) {
            from_memory = error.message();
        }
        QVERIFY2(from_memory.contains(sentence), qPrintable(from_memory));
    }
}

void TestXlsxFiles::inflated_bytes_are_counted()
{
    // Whatever the archive claims, no more than the budget is inflated.
    int code = 0;
    // The valid fixture is opened with libzip directly, so the entry device can be given a byte
    // budget without the reader in between.
    zip *archive = zip_open(QFile::encodeName(fixture(QStringLiteral("hostile/valid.xlsx"))),
                            ZIP_RDONLY, &code);
    QVERIFY(archive);
    const zip_int64_t index = zip_name_locate(archive, "xl/worksheets/sheet1.xml", 0);
    QVERIFY(index >= 0);
    // Ten bytes is less than the sheet part inflates to, so that budget trips; one MiB holds the
    // whole part, so that one does not.
    for (const std::int64_t budget_bytes : {std::int64_t(10), std::int64_t(1) << 20}) {
        ZipEntryDevice::Budget budget;
        budget.remaining = budget_bytes;
        ZipEntryDevice device(archive, index, &budget);
        QVERIFY(device.isOpen());
        const QByteArray data = device.readAll();
        QCOMPARE(device.budget_exceeded(), budget_bytes == 10);
        // In both cases the data returned stays within the budget.
        QVERIFY(data.size() <= budget_bytes);
    }
    // zip_discard closes the read-only archive without writing anything.
    zip_discard(archive);
}

void TestXlsxFiles::unusual_files_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("contents");
    QTest::newRow("rows and cells without references")
        << "ok_no_references.xlsx"
        << "sheet\tData\nsize\t3\t5\nA1\t1\nB1\t2\nA3\tx\nD3\t4\nE3\t5\n";
    // The expected texts use describe's escaping. The \n in B2 is an escaped newline, while the \r
    // before it is a real carriage return that escape leaves alone.
    QTest::newRow("main part elsewhere, absolute targets, prefixed elements, phonetic runs")
        << "ok_moved_parts.xlsx"
        << "sheet\tMoved\nsize\t2\t5\nB2\t漢 line\r\\nend _x0041_\nC2\tcached\nD2\t#REF!\n"
           "E2\t2026-12-16 13:45:00\n";
}

void TestXlsxFiles::unusual_files()
{
    QFETCH(QString, file);
    QFETCH(QString, contents);
    QCOMPARE(describe(XlsxReader::read(fixture(QStringLiteral("hostile/") + file))), contents);
}

void TestXlsxFiles::number_cells_data()
{
    // Pairs each text with whether is_number_cell accepts it. Forms like 1e-05 and 1e+20 pass,
    // while near-forms such as 5.0, 007, 1e20, -0 and a 17-digit fraction do not.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::newRow("whole") << "5" << true;
    QTest::newRow("fraction") << "2.5" << true;
    QTest::newRow("negative") << "-3" << true;
    QTest::newRow("zero") << "0" << true;
    QTest::newRow("small fraction") << "0.1" << true;
    QTest::newRow("exponent form as shown") << "1e-05" << true;
    QTest::newRow("large in exponent form") << "1e+20" << true;
    QTest::newRow("sixteen digits") << "1234567890123456" << true;
    QTest::newRow("point zero") << "5.0" << false;
    QTest::newRow("blanks around") << " 5 " << false;
    QTest::newRow("underscore") << "1_000" << false;
    QTest::newRow("leading zeros") << "007" << false;
    QTest::newRow("seventeen digits the file would round") << "0.30000000000000004" << false;
    QTest::newRow("exponent typed otherwise") << "1e20" << false;
    QTest::newRow("plus sign") << "+5" << false;
    QTest::newRow("negative zero") << "-0" << false;
    QTest::newRow("infinity") << "inf" << false;
    QTest::newRow("not a number") << "nan" << false;
    QTest::newRow("decimal comma") << "1,5" << false;
    QTest::newRow("other script digits") << "٥" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("hexadecimal") << "0x10" << false;
}

void TestXlsxFiles::number_cells()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    QCOMPARE(CellNumberText::is_number_cell(text), number);
}

void TestXlsxFiles::storable_formulas_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("storable");
    // Rows cover the accepted grammar: references with $ parts, + - * / and unary minus, numbers,
    // parentheses, SUM with nonempty arguments, and sheet prefixes that name a listed sheet,
    // quoted where needed.
    QTest::newRow("product") << "A1*2" << true;
    QTest::newRow("all operators and parentheses") << "(A1+B2)*-3/4-1.5E+3" << true;
    QTest::newRow("absolute parts") << "$A$1+B$2+$C3" << true;
    QTest::newRow("SUM of ranges, cells and numbers") << "SUM(A1:B3, C1, 5, D1*2)" << true;
    QTest::newRow("sheet reference") << "Лист2!A1+1" << true;
    QTest::newRow("quoted sheet with blank") << "'Лист 2'!B3*2" << true;
    QTest::newRow("quoted sheet with apostrophe") << "'It''s'!A1" << true;
    QTest::newRow("SUM over another sheet's range") << "SUM(Лист2!A1:B2)" << true;
    QTest::newRow("last cell of the grid") << "XFD1048576" << true;
    QTest::newRow("unknown sheet") << "Нет!A1" << false;
    QTest::newRow("unquoted sheet name with a point") << "Лист.2!A1" << false;
    QTest::newRow("column beyond the grid") << "XFE1" << false;
    QTest::newRow("row beyond the grid") << "A1048577" << false;
    QTest::newRow("row zero") << "A0" << false;
    QTest::newRow("two references glued") << "A1B2" << false;
    QTest::newRow("lower-case reference") << "a1*2" << false;
    QTest::newRow("lower-case function") << "sum(A1)" << false;
    QTest::newRow("other function") << "AVERAGE(A1:A3)" << false;
    QTest::newRow("unclosed call") << "SUM(" << false;
    QTest::newRow("empty SUM") << "SUM()" << false;
    QTest::newRow("empty argument") << "SUM(A1,)" << false;
    QTest::newRow("two points") << "1.0.0" << false;
    QTest::newRow("trailing operator") << "1+" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank only") << "  " << false;
    QTest::newRow("intersection by blank") << "A1 B1" << false;
    QTest::newRow("range outside SUM") << "A1:B2" << false;
    QTest::newRow("text literal") << "\"x\"" << false;
    QTest::newRow("power") << "2^3" << false;
    QTest::newRow("number too large") << "1E999" << false;
    QTest::newRow("unquoted sheet that looks like a cell") << "A1!B2" << false;
    // 200 open parentheses exceed the nesting limit. The next row is 8 201 characters: 4 100
    // repeats of "1+" followed by a final 1.
    QTest::newRow("nesting beyond the limit")
        << QString(200, QLatin1Char('(')) + "1" + QString(200, QLatin1Char(')')) << false;
    QTest::newRow("longer than the format holds") << QString("1+").repeated(4100) + "1" << false;
}

void TestXlsxFiles::storable_formulas()
{
    QFETCH(QString, body);
    QFETCH(bool, storable);
    // Лист.2 and It's are in the list, so the rows about points and apostrophes pass or fail on
    // syntax, not on an unknown sheet.
    const QStringList sheets{QStringLiteral("Лист1"), QStringLiteral("Лист2"),
                             QStringLiteral("Лист.2"), QStringLiteral("Лист 2"),
                             QStringLiteral("It's")};
    QCOMPARE(FormulaTokenizer::is_storable(body, sheets), storable);
}

void TestXlsxFiles::shared_formula_shift_data()
{
    QTest::addColumn<QString>("master");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("shifted");
    // Example: A1 moved two rows and one column becomes B3. Parts marked $ stay put, so A$1 moved
    // three rows and two columns becomes C$1.
    QTest::newRow("relative moves") << "A1*2" << 2 << 1 << "B3*2";
    QTest::newRow("absolute parts stay") << "$A$1+A$1+$A1" << 3 << 2 << "$A$1+C$1+$A4";
    QTest::newRow("function names are no references")
        << "LOG10(A1)+SUM(A1:B2)" << 1 << 0 << "LOG10(A2)+SUM(A2:B3)";
    QTest::newRow("sheet names and texts stay")
        << "'A1 x'!A1&\"B2\"&Лист2!C3" << 1 << 1 << "'A1 x'!B2&\"B2\"&Лист2!D4";
    QTest::newRow("whole columns and rows") << "SUM(A:B)+SUM(1:2)" << 1 << 1 << "SUM(B:C)+SUM(2:3)";
    // XFD is the last column, so moving it one column right leaves the grid and gives #REF!.
    QTest::newRow("off the grid") << "A1+XFD1" << 0 << 1 << "B1+#REF!";
    QTest::newRow("numbers with exponent") << "1E+5*A1" << 1 << 0 << "1E+5*A2";
}

void TestXlsxFiles::shared_formula_shift()
{
    QFETCH(QString, master);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(QString, shifted);
    QCOMPARE(SharedFormula::shift(master, rows, columns), shifted);
}

void TestXlsxFiles::texts_come_back_unchanged_data()
{
    QTest::addColumn<QString>("text");
    // Texts that look like numbers, booleans, errors, dates or formulas must come back as the same
    // text. So must control characters, XML special characters and a text of 32 767 characters.
    const QStringList texts{"5",
                            "2.5",
                            "-3",
                            "5.0",
                            " 5 ",
                            "1_000",
                            "007",
                            "0.30000000000000004",
                            "1e20",
                            "-0",
                            "TRUE",
                            "#DIV/0!",
                            "2026-12-16",
                            "'quoted",
                            "Кириллица и пробелы  ",
                            "=a1*2",
                            "=1+",
                            "=",
                            "tab\tand\nline",
                            "_x0041_ stays",
                            QString("a") + QChar(1) + "b",
                            QString(32767, QLatin1Char('x')),
                            "&<>\"'"};
    // Row names are the escaped text cut to 30 characters, so the 32 767-character row gets a
    // short name.
    for (const QString &text : texts)
        QTest::addRow("%s", qPrintable(escape(text).left(30))) << text;
}

void TestXlsxFiles::texts_come_back_unchanged()
{
    QFETCH(QString, text);
    const QString path = _dir->filePath(QStringLiteral("texts.xlsx"));
    // B2 is read back as row 1, column 1.
    write_workbook(path, {{QStringLiteral("Лист1"), {{QStringLiteral("B2"), text, QString()}}}});
    const WorkbookData workbook = XlsxReader::read(path);
    QCOMPARE(workbook.sheets.size(), 1);
    QCOMPARE(workbook.sheets.at(0).value(1, 1), text);
}

void TestXlsxFiles::formulas_come_back_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("as_formula");
    // shown is the cached value written with the formula; the last two rows fall outside the
    // storable grammar.
    QTest::newRow("number result") << "=A1*2"
                                   << "8" << true;
    QTest::newRow("fraction result") << "=1/3"
                                     << "0.3333333333333333" << true;
    QTest::newRow("error result") << "=1/0"
                                  << "#ERROR!" << true;
    QTest::newRow("other sheet") << "='Лист 2'!A1+SUM(Лист1!A1:A3)"
                                 << "0" << true;
    QTest::newRow("not in the grammar") << "=AVERAGE(A1:A3)"
                                        << "#ERROR!" << false;
    QTest::newRow("unknown sheet") << "=Нет!A1"
                                   << "#ERROR!" << false;
}

void TestXlsxFiles::formulas_come_back()
{
    QFETCH(QString, formula);
    QFETCH(QString, shown);
    QFETCH(bool, as_formula);
    const QString path = _dir->filePath(QStringLiteral("formulas.xlsx"));
    // Лист 2 is created so that the other-sheet formula refers to a known sheet. C3 is read back
    // as value(2, 2).
    write_workbook(path, {{QStringLiteral("Лист1"), {{QStringLiteral("C3"), formula, shown}}},
                          {QStringLiteral("Лист 2"), {}}});
    QCOMPARE(XlsxReader::read(path).sheets.at(0).value(2, 2), formula);
    // Inside the file: a formula element, or a plain text cell.
    int code = 0;
    zip *archive = zip_open(QFile::encodeName(path), ZIP_RDONLY, &code);
    QVERIFY(archive);
    zip_file *part = zip_fopen(archive, "xl/worksheets/sheet1.xml", 0);
    QVERIFY(part);
    // Reads at most 64 KiB of the sheet part, and the count from zip_fread trims the buffer to
    // what was read.
    QByteArray xml(65536, '\0');
    xml.resize(int(zip_fread(part, xml.data(), zip_uint64_t(xml.size()))));
    zip_fclose(part);
    zip_discard(archive);
    // Storable formulas are written as a formula element, the others as text cells. Both read back
    // as the same formula text.
    QCOMPARE(xml.contains("<f>"), as_formula);
}

void TestXlsxFiles::two_sheets_open_as_tabs()
{
    const QString path = _dir->filePath(QStringLiteral("two.xlsx"));
    write_workbook(path, {{QStringLiteral("Data"),
                           {{"A1", "1", {}}, {"B1", "x", {}}, {"A3", "3", {}}, {"B3", "y", {}}}},
                          {QStringLiteral("Empty"), {}}});
    // The blank workbook's A1 gets text first, yet after the open the window shows only the file's
    // two sheets.
    put(_window->current_sheet_widget(), QStringLiteral("A1"), QStringLiteral("before"));
    _window->open_file(path);

    QCOMPARE(_window->tab_widget->count(), 2);
    QCOMPARE(_window->tab_widget->tabText(0), QStringLiteral("Data"));
    QCOMPARE(_window->tab_widget->tabText(1), QStringLiteral("Empty"));
    // After the open, the last of the file's sheets is the current tab and the undo stack is
    // empty.
    QCOMPARE(_window->tab_widget->currentIndex(), 1);
    QCOMPARE(_window->windowTitle(), path + QStringLiteral(" - Gridora v10.2"));
    QCOMPARE(_window->current_file_path, path);
    QCOMPARE(_window->undo_stack->count(), 0);
    auto *data = qobject_cast<SheetWidget *>(_window->tab_widget->widget(0));
    auto *empty = qobject_cast<SheetWidget *>(_window->tab_widget->widget(1));
    for (SheetWidget *sheet : {data, empty}) {
        // Both sheets show 50 rows and 26 columns, including the Empty one with no data.
        QCOMPARE(sheet->rowCount(), 50);
        QCOMPARE(sheet->columnCount(), 26);
    }
    int items = 0;
    for (int row = 0; row < 50; ++row) {
        for (int col = 0; col < 26; ++col) {
            QVERIFY(!empty->item(row, col));
            if (data->item(row, col)) {
                // Items exist only inside the data's extent of three rows and two columns, six in
                // all. The empty A2 still gets a styled item, and the Empty sheet gets none.
                QVERIFY(row < 3 && col < 2);
                ++items;
            }
        }
    }
    QCOMPARE(items, 6);
    QCOMPARE(shown(data, QStringLiteral("A2")), QString());
    QVERIFY(styled(data, QStringLiteral("A2")));
    QCOMPARE(shown(data, QStringLiteral("B3")), QStringLiteral("y"));
    // A sheet added after the open gets the next default name and the window as its parent.
    QCOMPARE(_window->add_new_sheet()->parent_window, _window.get());
    QCOMPARE(_window->tab_widget->tabText(2), QStringLiteral("Лист3"));
}

void TestXlsxFiles::wide_sheet_is_headed_to_ad()
{
    const QString path = _dir->filePath(QStringLiteral("wide.xlsx"));
    write_workbook(path, {{QStringLiteral("Wide"), {{"A1", "a", {}}, {"AD120", "corner", {}}}}});
    _window->open_file(path);
    SheetWidget *sheet = _window->current_sheet_widget();
    // The sheet grows to the data's extent: 120 rows and 30 columns, up to AD. A cell in the
    // middle of that extent has an item.
    QCOMPARE(sheet->rowCount(), 120);
    QCOMPARE(sheet->columnCount(), 30);
    QCOMPARE(sheet->horizontalHeaderItem(29)->text(), QStringLiteral("AD"));
    QCOMPARE(shown(sheet, QStringLiteral("AD120")), QStringLiteral("corner"));
    QVERIFY(sheet->item(60, 15));
}

void TestXlsxFiles::formula_opens_computed()
{
    const QString path = _dir->filePath(QStringLiteral("formula.xlsx"));
    // The file caches 0 for B1, yet the window shows 8, computed from A1 = 4.
    write_workbook(path, {{QStringLiteral("Лист1"), {{"A1", "4", {}}, {"B1", "=A1*2", "0"}}}});
    _window->open_file(path);
    SheetWidget *sheet = _window->current_sheet_widget();
    QCOMPARE(formula(sheet, QStringLiteral("B1")), QStringLiteral("=A1*2"));
    QCOMPARE(shown(sheet, QStringLiteral("B1")), QStringLiteral("8"));
    select(sheet, QStringLiteral("B1"));
    // Selecting B1 puts its formula, not its value, into the formula bar.
    QCOMPARE(_window->formula_bar->text(), QStringLiteral("=A1*2"));
}

void TestXlsxFiles::cancelled_open_keeps_everything()
{
    put(_window->current_sheet_widget(), QStringLiteral("A1"), QStringLiteral("kept"));
    const WindowState before = WindowState::of(*_window);
    QString caption;
    QStringList filters;
    // An empty choice stands for a cancelled dialog; the dialog's caption and filters are recorded
    // for the checks.
    choose_in_next_file_dialog(QString(), &caption, &filters);
    _window->open_file();
    QCOMPARE(caption, QStringLiteral("Открыть файл"));
    QCOMPARE(filters, QStringList{QStringLiteral("Gridora Files (*.xlsx *.xls)")});
    QVERIFY(WindowState::of(*_window) == before);
    QVERIFY(!_window->undo_action->isEnabled());
    QVERIFY(!_window->redo_action->isEnabled());
}

void TestXlsxFiles::save_new_workbook_asks_then_reuses_path()
{
    SheetWidget *sheet = _window->current_sheet_widget();
    put(sheet, QStringLiteral("A1"), QStringLiteral("5"));
    put(sheet, QStringLiteral("B1"), QStringLiteral("=A1*2"));
    const QString path = _dir->filePath(QStringLiteral("new"));
    QString caption;
    QStringList filters;
    // The dialog returns a path with no extension, and the save must use it exactly as given.
    choose_in_next_file_dialog(path, &caption, &filters);
    _window->save_file();
    QCOMPARE(caption, QStringLiteral("Сохранить файл как..."));
    QCOMPARE(filters, QStringList{QStringLiteral("Gridora Files (*.xlsx)")});
    QVERIFY2(QFile::exists(path), "no extension is added");
    QCOMPARE(_window->current_file_path, path);
    QCOMPARE(_window->statusBar()->currentMessage(), QStringLiteral("Файл сохранен: ") + path);
    // After this first save the title still reads Новый файл, while current_file_path holds the
    // chosen path.
    QCOMPARE(_window->windowTitle(), QStringLiteral("Новый файл - Gridora v10.2"));
    // After saving, each of the 50 × 26 cells holds a StyledFormulaWidgetItem.
    for (int row = 0; row < 50; ++row)
        for (int col = 0; col < 26; ++col)
            QVERIFY(dynamic_cast<StyledFormulaWidgetItem *>(sheet->item(row, col)));

    WorkbookData workbook = XlsxReader::read(path);
    QCOMPARE(workbook.sheets.size(), 1);
    QCOMPARE(workbook.sheets.at(0).name, QStringLiteral("Лист1"));
    QCOMPARE(workbook.sheets.at(0).value(0, 0), QStringLiteral("5"));
    QCOMPARE(workbook.sheets.at(0).value(0, 1), QStringLiteral("=A1*2"));
    // Only the first row holds data, so the file reads back with one row.
    QCOMPARE(workbook.sheets.at(0).row_count, 1);

    // The second save goes to the same path without a dialog.
    put(sheet, QStringLiteral("C1"), QStringLiteral("again"));
    bool asked = false;
    // Any dialog during the second save would be closed and recorded. The watch's timer is deleted
    // afterwards so it cannot fire later.
    QPointer<QTimer> watch = answer_next_dialog([&asked](QWidget *dialog) {
        asked = true;
        dialog->close();
    });
    _window->save_file();
    QVERIFY(!asked);
    delete watch.data();
    QCOMPARE(XlsxReader::read(path).sheets.at(0).value(0, 2), QStringLiteral("again"));
    // Only the saved file remains in the folder; nothing else is left behind by the two saves.
    QCOMPARE(folder_entries(_dir->path()), QStringList{QStringLiteral("new")});
}

void TestXlsxFiles::cancelled_save_writes_nothing()
{
    // Cancelling the save dialog writes no file, sets no path and shows no status message.
    choose_in_next_file_dialog(QString());
    _window->save_file();
    QVERIFY(_window->current_file_path.isEmpty());
    QVERIFY(_window->statusBar()->currentMessage().isEmpty());
    QVERIFY(folder_entries(_dir->path()).isEmpty());
}

void TestXlsxFiles::tab_order_after_drag_is_saved()
{
    _window->add_new_sheet();
    put(_window->current_sheet_widget(), QStringLiteral("A1"), QStringLiteral("second"));
    // Moving the second tab to the front must change the saved sheet order to match the tab bar.
    _window->tab_widget->tabBar()->moveTab(1, 0);
    const QString path = _dir->filePath(QStringLiteral("order.xlsx"));
    _window->_perform_save(path);
    const WorkbookData workbook = XlsxReader::read(path);
    QCOMPARE(workbook.sheets.size(), 2);
    QCOMPARE(workbook.sheets.at(0).name, QStringLiteral("Лист2"));
    QCOMPARE(workbook.sheets.at(0).value(0, 0), QStringLiteral("second"));
    QCOMPARE(workbook.sheets.at(1).name, QStringLiteral("Лист1"));
}

void TestXlsxFiles::styles_are_not_kept()
{
    SheetWidget *sheet = _window->current_sheet_widget();
    put(sheet, QStringLiteral("A1"), QStringLiteral("bold red"));
    // A1 is made bold and red, yet after save and reopen it keeps its text and has only the
    // default styles.
    set_style(sheet, QStringLiteral("A1"), CellStyles::bold_key, true);
    set_style(sheet, QStringLiteral("A1"), CellStyles::text_color_key, QStringLiteral("#ff0000"));
    const QString path = _dir->filePath(QStringLiteral("styles.xlsx"));
    _window->_perform_save(path);
    _window->open_file(path);
    const StyledFormulaWidgetItem *item = styled(_window->current_sheet_widget(), "A1");
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("bold red"));
    QVERIFY(item->styles == CellStyles::defaults());
}

void TestXlsxFiles::refused_saves_keep_previous_file_data()
{
    QTest::addColumn<QString>("sheet_name");
    QTest::addColumn<QString>("second_name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sentence");
    // Each row breaks the save one way: a forbidden character in a sheet name, a 32-character
    // name, two names that differ only in case, or a 32 768-character text placed at F6.
    QTest::newRow("forbidden character") << "a/b"
                                         << ""
                                         << "x"
                                         << "не допускает";
    QTest::newRow("name too long") << QString(32, QLatin1Char('n')) << ""
                                   << "x"
                                   << "31 знака";
    QTest::newRow("names differing in case only") << "Лист"
                                                  << "лист"
                                                  << "x"
                                                  << "регистром";
    QTest::newRow("text beyond the format") << "Лист1"
                                            << "" << QString(32768, QLatin1Char('x')) << "32767";
}

void TestXlsxFiles::refused_saves_keep_previous_file()
{
    QFETCH(QString, sheet_name);
    QFETCH(QString, second_name);
    QFETCH(QString, text);
    QFETCH(QString, sentence);
    const QString path = _dir->filePath(QStringLiteral("kept.xlsx"));
    // A valid save comes first, so there is a file whose bytes the refused save must leave
    // unchanged. Clearing the path lets the test show that the failed save does not set it.
    _window->_perform_save(path);
    const QByteArray before = file_bytes(path);
    QVERIFY(!before.isEmpty());
    _window->current_file_path.clear();

    _window->tab_widget->setTabText(0, sheet_name);
    if (!second_name.isEmpty())
        _window->add_new_sheet(second_name);
    // Creates the item at row 5, column 5 of the first sheet, which is F6, if needed and gives it
    // the text.
    _window
        ->_get_or_create_styled_item(5, 5,
                                     qobject_cast<SheetWidget *>(_window->tab_widget->widget(0)))
        ->setText(text);
    QString message;
    close_next_message_box(&message);
    _window->_perform_save(path);
    QVERIFY2(message.startsWith(QStringLiteral("Не удалось сохранить файл:\n")),
             qPrintable(message));
    QVERIFY2(message.contains(sentence), qPrintable(message));
    // The old file must be unchanged byte for byte, with no temporary file left beside it.
    QCOMPARE(file_bytes(path), before);
    QCOMPARE(folder_entries(_dir->path()), QStringList{QStringLiteral("kept.xlsx")});
    QVERIFY(_window->current_file_path.isEmpty());
    QVERIFY(!QApplication::overrideCursor());
}

void TestXlsxFiles::unwritable_folder()
{
    // Root writes into any folder it may not; a pseudo file system refuses even root.
    QString path = QStringLiteral("/sys/gridora-test.xlsx");
    if (::geteuid() != 0) {
        QDir(_dir->path()).mkdir(QStringLiteral("locked"));
        const QString locked = _dir->filePath(QStringLiteral("locked"));
        // Mode 0555 leaves the folder readable and searchable but not writable.
        QVERIFY(::chmod(QFile::encodeName(locked), 0555) == 0);
        path = locked + QStringLiteral("/file.xlsx");
    }
    // A previous path is set so the test can show that a failed save leaves it in place.
    _window->current_file_path = QStringLiteral("/previous.xlsx");
    QString message;
    close_next_message_box(&message);
    _window->_perform_save(path);
    QVERIFY2(message.startsWith(QStringLiteral("Не удалось сохранить файл:\nНет прав на запись")),
             qPrintable(message));
    QCOMPARE(_window->current_file_path, QStringLiteral("/previous.xlsx"));
    QVERIFY(_window->statusBar()->currentMessage().isEmpty());
    QVERIFY(!QFile::exists(path));
}

void TestXlsxFiles::save_keeps_mode_and_link()
{
    const QString real = _dir->filePath(QStringLiteral("real.xlsx"));
    const QString link = _dir->filePath(QStringLiteral("link.xlsx"));
    _window->_perform_save(real);
    QVERIFY(::chmod(QFile::encodeName(real), 0640) == 0);
    QVERIFY(QFile::link(real, link));
    put(_window->current_sheet_widget(), QStringLiteral("A1"), QStringLiteral("through link"));
    _window->_perform_save(link);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(XlsxReader::read(real).sheets.at(0).value(0, 0), QStringLiteral("through link"));
    struct stat info;
    QVERIFY(::stat(QFile::encodeName(real), &info) == 0);
    // Saving through the link rewrites the target file, leaves the link a link and keeps the
    // target's 0640 mode.
    QCOMPARE(int(info.st_mode & 07777), 0640);
}

void TestXlsxFiles::real_client_reads_saved_file()
{
    // Uses /usr/bin/python3 when it exists, otherwise python3 from PATH. That interpreter must
    // have openpyxl installed.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3"))
                               ? QStringLiteral("/usr/bin/python3")
                               : QStringLiteral("python3");
    SheetWidget *first = _window->current_sheet_widget();
    put(first, QStringLiteral("A1"), QStringLiteral("4"));
    put(first, QStringLiteral("A2"), QStringLiteral("2.5"));
    put(first, QStringLiteral("A3"), QStringLiteral("007"));
    put(first, QStringLiteral("B1"), QStringLiteral("=A1*2"));
    put(first, QStringLiteral("B2"), QStringLiteral("=SUM(A1:A2)+'Лист 2'!A1"));
    put(first, QStringLiteral("B3"), QStringLiteral("=1/0"));
    put(first, QStringLiteral("B4"), QStringLiteral("=AVERAGE(A1:A2)"));
    put(first, QStringLiteral("C1"), QStringLiteral("Привет, мир"));
    _window->add_new_sheet(QStringLiteral("Лист 2"));
    put(_window->current_sheet_widget(), QStringLiteral("A1"), QStringLiteral("10"));
    const QString path = _dir->filePath(QStringLiteral("client.xlsx"));
    _window->_perform_save(path);
    // Recorded after the save, as the editor shows them, for comparison with the cached values
    // openpyxl reads.
    const QString shown_b1 = shown(first, QStringLiteral("B1"));
    const QString shown_b2 = shown(first, QStringLiteral("B2"));
    const QString shown_b3 = shown(first, QStringLiteral("B3"));

    // The script loads the file twice: without data_only it yields formulas, and with it the
    // cached values. Keys have the form sheet!cell/0 or /1, each mapped to openpyxl's data type
    // and value, and the result is printed as one JSON line.
    const QString script = QStringLiteral(R"(
import json, sys, openpyxl
out = {}
for data_only in (False, True):
    book = openpyxl.load_workbook(sys.argv[1], data_only=data_only)
    for sheet in book.worksheets:
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is not None:
                    key = "%s!%s/%d" % (sheet.title, cell.coordinate, data_only)
                    out[key] = [cell.data_type, cell.value]
    out["sheets"] = book.sheetnames
print(json.dumps(out, ensure_ascii=False, sort_keys=True))
)");
    QProcess process;
    process.start(python, {QStringLiteral("-c"), script, path});
    // Allows the interpreter up to 60 seconds; a nonzero exit, such as from a missing openpyxl,
    // fails the test.
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QString result = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    const QString error_output = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(!result.isEmpty(), qPrintable(error_output));
    const QJsonObject cells = QJsonDocument::fromJson(result.toUtf8()).object();
    const auto value = [&cells](const QString &key) { return cells.value(key).toArray(); };

    QCOMPARE(cells.value("sheets").toArray(), QJsonArray({"Лист1", "Лист 2"}));
    QCOMPARE(value("Лист1!A1/0"), QJsonArray({"n", 4}));
    QCOMPARE(value("Лист1!A2/0"), QJsonArray({"n", 2.5}));
    QCOMPARE(value("Лист1!A3/0"), QJsonArray({"s", "007"}));
    QCOMPARE(value("Лист1!C1/0"), QJsonArray({"s", "Привет, мир"}));
    QCOMPARE(value("Лист 2!A1/0"), QJsonArray({"n", 10}));
    QCOMPARE(value("Лист1!B1/0"), QJsonArray({"f", "=A1*2"}));
    QCOMPARE(value("Лист1!B2/0"), QJsonArray({"f", "=SUM(A1:A2)+'Лист 2'!A1"}));
    QCOMPARE(value("Лист1!B3/0"), QJsonArray({"f", "=1/0"}));
    // AVERAGE is outside the storable grammar, so openpyxl sees it as a text cell.
    QCOMPARE(value("Лист1!B4/0"), QJsonArray({"s", "=AVERAGE(A1:A2)"}));
    // The cached values are the ones the editor computed.
    QCOMPARE(value("Лист1!B1/1").at(1).toDouble(), shown_b1.toDouble());
    QCOMPARE(value("Лист1!B2/1").at(1).toDouble(), shown_b2.toDouble());
    QCOMPARE(value("Лист1!B3/1").at(1).toString(), shown_b3);
    QCOMPARE(shown_b1, QStringLiteral("8"));
    // 16.5 is SUM(A1:A2) = 4 + 2.5, plus 10 from Лист 2's A1.
    QCOMPARE(shown_b2, QStringLiteral("16.5"));
    QCOMPARE(shown_b3, QStringLiteral("#ERROR!"));
}

QTEST_MAIN(TestXlsxFiles)
#include "tst_xlsxfiles.moc"
