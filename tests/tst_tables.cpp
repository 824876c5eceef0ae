/*
 * Tests workbook tables from file to screen and back. XlsxReader and TablePartReader turn the
 * table parts of an xlsx file into TableDefinition values on each sheet's layout. FormulaParser
 * reads and prints structured references, the recalculator computes them, WorkbookFiles saves
 * them, and insert_rows and delete_rows on a SheetWidget move the table rectangles. init and
 * cleanup give each test a fresh window and temporary directory, so no test sees another's sheet.
 * Checks that need python3, openpyxl or soffice are skipped when these are absent.
 */
#include "sheettesthelpers.h"
#include "support/openpyxlreader.h"
#include "support/testfiles.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "app/workbookfiles.h"
#include "files/tablepartreader.h"
#include "files/workbookdata.h"
#include "files/xlsxreader.h"
#include "formula/formulaparser.h"
#include "formula/formulatree.h"
#include "formula/recalculator.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

using sheet_test::put;
using sheet_test::shown;

// Tables of workbook files: their parts read, structured references computed as LibreOffice
// computes them, written back, and following the rows inserted and deleted in them.
class TestTables : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test, and cleanup after it, so every test and every data row starts from a
    // new window.
    void init();
    void cleanup();
    void table_parts_are_read();
    void unsound_table_parts_are_left_out_data();
    void unsound_table_parts_are_left_out();
    void a_broken_table_part_costs_only_its_table_data();
    void a_broken_table_part_costs_only_its_table();
    void structured_references_read_and_print_data();
    void structured_references_read_and_print();
    void tables_compute_as_libreoffice_does_data();
    void tables_compute_as_libreoffice_does();
    void this_row_and_the_own_table();
    void edits_in_a_table_recompute_its_formulas();
    void tables_survive_a_save();
    void libreoffice_computes_the_saved_tables();
    void typed_forms_are_saved_in_the_file_form();
    void tables_follow_inserted_rows();
    void tables_follow_deleted_rows_data();
    void tables_follow_deleted_rows();

private:
    void open_fixture();
    SheetWidget *sheet(const QString &name) const;
    // A sheet holding the table Sales (Item, Qty, Price, Line Total) at A1:D5, no totals row.
    SheetWidget *sales_sheet();
    // The code of the error a formula cell computed; empty for a value of another kind.
    QString error_in(SheetWidget *sheet, const QString &cell) const;

    // Owned by the test object: made in init and deleted and reset to nullptr in cleanup.
    AdvancedGridoraApp *_window = nullptr;
    QTemporaryDir *_dir = nullptr;
};

namespace {

QString fixture_path()
{
    return test_support::source_file(QStringLiteral("tests/data/tables/tables.xlsx"));
}

// Each line of the expected file is split into fields: the first is a Sheet!Cell location and the
// third the value; the second serves only in the data row's name.
QList<QStringList> expected_values()
{
    return test_support::expected_lines(
        test_support::source_file(QStringLiteral("tests/data/tables/tables.expected")));
}

// Flattens a table into one line, so a single QCOMPARE covers the name, the zero-based rectangle
// from R top C left to R bottom C right, the header and totals row counts, the style and each
// column's formula, totals function and label. A column part with no text leaves out its tag. An
// empty style leaves two spaces, as in the Rates line "h1 t0  {".
QString describe(const TableDefinition &table)
{
    QStringList columns;
    for (const TableDefinition::Column &column : table.columns) {
        QString text = column.name;
        if (!column.calculated_formula.isEmpty())
            text += QStringLiteral(" =") + column.calculated_formula;
        if (!column.totals_function.isEmpty())
            text += QStringLiteral(" total:") + column.totals_function;
        if (!column.totals_label.isEmpty())
            text += QStringLiteral(" label:") + column.totals_label;
        columns.append(text);
    }
    return QStringLiteral("%1 R%2C%3:R%4C%5 h%6 t%7 %8 {%9}")
        .arg(table.name)
        .arg(table.top)
        .arg(table.left)
        .arg(table.bottom)
        .arg(table.right)
        .arg(table.header_rows)
        .arg(table.totals_rows)
        .arg(table.style_name)
        .arg(columns.join(QLatin1String("; ")));
}

// Wraps table attributes and tableColumn elements in a minimal table part in the spreadsheetml
// namespace, so read_xml can be fed one case at a time.
QByteArray table_xml(const QByteArray &table_attributes, const QByteArray &columns)
{
    return "<?xml version=\"1.0\"?><table "
           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           + table_attributes + "><tableColumns>" + columns + "</tableColumns></table>";
}

} // namespace

void TestTables::init()
{
    _window = new AdvancedGridoraApp();
    _dir = new QTemporaryDir();
}

void TestTables::cleanup()
{
    _window->undo_stack->setClean();
    delete _window;
    _window = nullptr;
    delete _dir;
    _dir = nullptr;
}

void TestTables::open_fixture()
{
    QString failure;
    // On failure, the reason open_quietly wrote into failure becomes the test message.
    QVERIFY2(WorkbookFiles::open_quietly(*_window, fixture_path(), &failure), qPrintable(failure));
}

// Finds a sheet by its tab text; the first match wins, and nullptr means no tab has that name.
SheetWidget *TestTables::sheet(const QString &name) const
{
    for (int i = 0; i < _window->tab_widget->count(); ++i) {
        if (_window->tab_widget->tabText(i) == name)
            return qobject_cast<SheetWidget *>(_window->tab_widget->widget(i));
    }
    return nullptr;
}

// Builds Sales directly on the first tab of the fresh window, without reading a file. Rows 0 to 4
// and columns 0 to 3 make A1:D5: the header in row 1 and four data rows. header_rows and
// totals_rows keep their defaults, which rectangle prints as h1 t0.
SheetWidget *TestTables::sales_sheet()
{
    auto *sheet = qobject_cast<SheetWidget *>(_window->tab_widget->widget(0));
    TableDefinition table;
    table.name = QStringLiteral("Sales");
    table.top = 0;
    table.left = 0;
    table.bottom = 4;
    table.right = 3;
    for (const char *name : {"Item", "Qty", "Price", "Line Total"})
        table.columns.append({QString::fromUtf8(name), {}, {}, {}, {}});
    sheet->layout.tables = {table};
    // Column D is left empty for each test to fill. Qty times Price per row gives 3*1.5=4.5,
    // 2*12=24, 1*30=30 and 4*2.25=9, which sum to 67.5.
    const char *cells[][3]
        = {{"A1", "Item", nullptr},       {"B1", "Qty", nullptr},  {"C1", "Price", nullptr},
           {"D1", "Line Total", nullptr}, {"A2", "pen", nullptr},  {"B2", "3", nullptr},
           {"C2", "1.5", nullptr},        {"A3", "book", nullptr}, {"B3", "2", nullptr},
           {"C3", "12", nullptr},         {"A4", "lamp", nullptr}, {"B4", "1", nullptr},
           {"C4", "30", nullptr},         {"A5", "cup", nullptr},  {"B5", "4", nullptr},
           {"C5", "2.25", nullptr}};
    for (const auto &cell : cells)
        put(sheet, QString::fromUtf8(cell[0]), QString::fromUtf8(cell[1]));
    return sheet;
}

// Reads the value the recalculator last computed for the cell; a cell with no computed value or a
// non-error value gives an empty string.
QString TestTables::error_in(SheetWidget *sheet, const QString &cell) const
{
    const auto [row, col] = test_support::at(cell);
    const std::optional<FormulaValue> value = _window->recalculator()->last_value(sheet, row, col);
    return value && value->is_error() ? FormulaValue::error_text(value->error_code()) : QString();
}

void TestTables::table_parts_are_read()
{
    const WorkbookData workbook = XlsxReader::read(fixture_path());
    QCOMPARE(workbook.sheets.size(), 2);
    QCOMPARE(workbook.sheets.at(0).layout.tables.size(), 1);
    const TableDefinition &sales = workbook.sheets.at(0).layout.tables.at(0);
    // With one header row and one totals row, R0 to R5 leaves four data rows, rows 1 to 4.
    QCOMPARE(describe(sales),
             QStringLiteral("Sales R0C0:R5C3 h1 t1 TableStyleMedium9 {Item label:Total; Qty "
                            "total:sum; Price; Line Total =Sales[[#This Row],[Qty]]*Sales[[#This "
                            "Row],[Price]] total:sum}"));
    QVERIFY(sales.show_row_stripes);
    QVERIFY(!sales.show_column_stripes);
    // The Rates table has no totals row and no style, and its column names keep their # and
    // brackets.
    QCOMPARE(workbook.sheets.at(1).layout.tables.size(), 1);
    QCOMPARE(describe(workbook.sheets.at(1).layout.tables.at(0)),
             QStringLiteral("Rates R0C0:R3C2 h1 t0  {Code; #Rate; Unit [kg]}"));
    // LibreOffice writes them back alike.
    const WorkbookData saved = XlsxReader::read(
        test_support::source_file(QStringLiteral("tests/data/tables/tables.libreoffice.xlsx")));
    QCOMPARE(saved.sheets.at(1).layout.tables.at(0).columns.at(2).name,
             QStringLiteral("Unit [kg]"));
    // The LibreOffice copy keeps Sales' bottom row, R5, the totals row.
    QCOMPARE(saved.sheets.at(0).layout.tables.at(0).bottom, 5);
}

// Each case goes to read_xml alone; kept says whether a table comes back or nullopt.
void TestTables::unsound_table_parts_are_left_out_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("kept");
    const QByteArray two = "<tableColumn id=\"1\" name=\"A\"/><tableColumn id=\"2\" name=\"B\"/>";
    QTest::newRow("sound") << table_xml("id=\"1\" name=\"T\" displayName=\"T\" ref=\"A1:B3\"", two)
                           << true;
    // A name attribute without displayName is not enough for a table to be kept.
    QTest::newRow("no name") << table_xml("id=\"1\" ref=\"A1:B3\"", two) << false;
    QTest::newRow("no range") << table_xml("id=\"1\" displayName=\"T\"", two) << false;
    // The range starts in the last column the format has, XFD, and runs beyond it.
    QTest::newRow("off the grid") << table_xml("displayName=\"T\" ref=\"XFD1:XFE3\"", two) << false;
    // A three-column range with two column elements is rejected, and so is a one-column range with
    // two.
    QTest::newRow("too few columns") << table_xml("displayName=\"T\" ref=\"A1:C3\"", two) << false;
    QTest::newRow("too many columns") << table_xml("displayName=\"T\" ref=\"A1:A3\"", two) << false;
    // Column names that differ only in letter case count as the same name.
    QTest::newRow("columns spelt alike")
        << table_xml("displayName=\"T\" ref=\"A1:B3\"",
                     "<tableColumn id=\"1\" name=\"Qty\"/><tableColumn id=\"2\" name=\"QTY\"/>")
        << false;
    QTest::newRow("empty column name")
        << table_xml("displayName=\"T\" ref=\"A1:B3\"",
                     "<tableColumn id=\"1\" name=\"A\"/><tableColumn id=\"2\" name=\"\"/>")
        << false;
    QTest::newRow("name beyond the format's bound")
        << table_xml("displayName=\"" + QByteArray(256, 'T') + "\" ref=\"A1:B3\"", two) << false;
    // A one-row range cannot hold both a header row and a totals row.
    QTest::newRow("header and totals taller than the range")
        << table_xml("displayName=\"T\" ref=\"A1:B1\" totalsRowCount=\"1\"", two) << false;
    QTest::newRow("a header count that is no count")
        << table_xml("displayName=\"T\" ref=\"A1:B3\" headerRowCount=\"7\"", two) << false;
    QTest::newRow("broken XML") << QByteArray("<table displayName=\"T\" ref=\"A1:B3\"><tableCol")
                                << false;
}

void TestTables::unsound_table_parts_are_left_out()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, kept);
    QCOMPARE(TablePartReader::read_xml(xml).has_value(), kept);
}

// Each case replaces the part of the Rates table in the fixture; the reader must then drop that
// table alone.
void TestTables::a_broken_table_part_costs_only_its_table_data()
{
    QTest::addColumn<QByteArray>("rates_part");
    QTest::newRow("not XML") << QByteArray("<table displayName=\"Rates\" ref=\"A1:C4\"><tab");
    // A sound part whose displayName repeats Sales, the other sheet's table.
    QTest::newRow("named as another table")
        << table_xml("id=\"2\" name=\"Sales\" displayName=\"Sales\" ref=\"A1:C4\"",
                     "<tableColumn id=\"1\" name=\"Code\"/><tableColumn id=\"2\" name=\"#Rate\"/>"
                     "<tableColumn id=\"3\" name=\"Unit [kg]\"/>");
    QTest::newRow("empty") << QByteArray();
}

void TestTables::a_broken_table_part_costs_only_its_table()
{
    QFETCH(QByteArray, rates_part);
    // The fixture with the part of the Rates table replaced.
    const QString path = _dir->filePath(QStringLiteral("broken.xlsx"));
    // The script copies every entry of the fixture zip to the new file, putting the bytes read
    // from stdin in place of xl/tables/table2.xml.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as source, zipfile.ZipFile(sys.argv[2], "w") as target:
    for item in source.infolist():
        data = source.read(item.filename)
        if item.filename == "xl/tables/table2.xml":
            data = sys.stdin.buffer.read()
        target.writestr(item, data)
)"),
                                                      fixture_path(), path});
    // waitForStarted fails when the interpreter cannot be run, and the test is skipped rather than
    // failed.
    if (!python.waitForStarted())
        QSKIP("/usr/bin/python3 is not installed");
    python.write(rates_part);
    // Closing the write channel gives the script end of input, so its stdin read returns.
    python.closeWriteChannel();
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);
    const WorkbookData workbook = XlsxReader::read(path);
    QCOMPARE(workbook.sheets.size(), 2);
    QCOMPARE(workbook.sheets.at(0).layout.tables.size(), 1);
    QCOMPARE(workbook.sheets.at(0).layout.tables.at(0).name, QStringLiteral("Sales"));
    QCOMPARE(workbook.sheets.at(1).layout.tables.size(), 0);
    // The cells of the Rates sheet are still read: B3 holds 0.25 though its table is gone.
    QCOMPARE(workbook.sheets.at(1).value(2, 1), QStringLiteral("0.25"));
}

// Each row pairs a formula text with its expected print; an empty print means the parser must
// refuse it.
void TestTables::structured_references_read_and_print_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("printed");
    const auto row = [](const char *written, const char *printed) {
        QTest::newRow(written) << QString::fromUtf8(written) << QString::fromUtf8(printed);
    };
    row("Table1[Sales]", "Table1[Sales]");
    // Doubled brackets around a single column print as single ones.
    row("Table1[[Sales]]", "Table1[Sales]");
    row("Table1[Line Total]", "Table1[Line Total]");
    row("[@Qty]*[@Price]", "[@Qty]*[@Price]");
    row("Table1[@[Line Total]]", "Table1[@Line Total]");
    // A lone [#This Row] prints in the short form [@].
    row("[#This Row]", "[@]");
    row("Tabelle1[[#This Row],[Quantity]]*Tabelle1[[#This Row],[Amount]]",
        "Tabelle1[@Quantity]*Tabelle1[@Amount]");
    row("Table1[#Headers]", "Table1[#Headers]");
    // Special item names print with their standard letter case.
    row("Table1[#data]", "Table1[#Data]");
    row("SUM(Table_Query[#All])", "SUM(Table_Query[#All])");
    row("Table1[[#Headers],[#Data],[Col]]", "Table1[[#Headers],[#Data],[Col]]");
    row("Table1[[#Totals],[A]:[B]]", "Table1[[#Totals],[A]:[B]]");
    row("Table1[[A]:[B]]", "Table1[[A]:[B]]");
    // Spaces between bracketed items are dropped in the print.
    row("Table1[ [#Headers] , [A] ]", "Table1[[#Headers],[A]]");
    // An apostrophe escapes a #, [ or ] in a column name, and the print keeps the escape.
    row("Rates['#Rate]", "Rates['#Rate]");
    row("Rates[Unit '[kg']]", "Rates[Unit '[kg']]");
    row("Rates[[It''s]]", "Rates[It''s]");
    // A column name holding a comma keeps its own brackets.
    row("Rates[[a,b]]", "Rates[[a,b]]");
    row("Table1[]", "Table1[]");
    // A space between two references is the intersection operator and stays in the print.
    row("SUM(Table1[Qty] Table1[#Totals])", "SUM(Table1[Qty] Table1[#Totals])");
    // Not structured references at all.
    row("Table1[#This Row],[A]]", "");
    // #All or #This Row cannot be combined with #Data.
    row("Table1[[#All],[#Data]]", "");
    row("Table1[[#This Row],[#Data]]", "");
    // Two columns joined by a comma without a special item, an unclosed bracket, an unknown
    // special item and a stray closing bracket are all refused.
    row("Table1[[A],[B]]", "");
    row("Table1[A", "");
    row("Table1[[#Nothing]]", "");
    row("Table1[Qty]]", "");
}

void TestTables::structured_references_read_and_print()
{
    QFETCH(QString, written);
    QFETCH(QString, printed);
    // A parse failure yields no tree, and the empty string stands for it in the comparison.
    const auto tree = FormulaParser::parse(written);
    QCOMPARE(tree ? tree->print() : QString(), printed);
    if (!tree)
        return;
    // The print reads back to the same print, and a file keeps the text as written.
    const auto again = FormulaParser::parse(printed);
    QVERIFY(again);
    QCOMPARE(again->print(), printed);
    // The format has no "@": a file spells it [#This Row].
    QString file = written;
    // [@] is rewritten first, and the bracketed @[col] form before the bare @col form; otherwise
    // the bare pattern would take "[@[Line Total]" and leave a stray bracket. For example,
    // Table1[@[Line Total]] becomes Table1[[#This Row],[Line Total]], and [@Qty]*[@Price] becomes
    // [[#This Row],[Qty]]*[[#This Row],[Price]].
    file.replace(QLatin1String("[@]"), QLatin1String("[#This Row]"));
    file.replace(QRegularExpression(QStringLiteral("\\[@\\[([^]]*)\\]\\]")),
                 QStringLiteral("[[#This Row],[\\1]]"));
    file.replace(QRegularExpression(QStringLiteral("\\[@([^]]*)\\]")),
                 QStringLiteral("[[#This Row],[\\1]]"));
    // file_text gets the text as written, so spaces and other spelling outside the @ forms come
    // back unchanged.
    QCOMPARE(tree->file_text(written), file);
}

void TestTables::tables_compute_as_libreoffice_does_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("expected");
    const QList<QStringList> lines = expected_values();
    // A missing or empty expected file fails the data slot instead of running no rows.
    QVERIFY(!lines.isEmpty());
    // LibreOffice reads a lone special item without brackets of its own as none of the table,
    // and a table's name alone as its data with the totals; the cells hold the value other
    // programs give, which LibreOffice gives the bracketed form.
    const QHash<QString, QString> others = {
        {QStringLiteral("Data!F3"), QStringLiteral("4")},
        {QStringLiteral("Data!F4"), QStringLiteral("23")},
        {QStringLiteral("Data!F5"), QStringLiteral("77.5")},
        {QStringLiteral("Data!F11"), QStringLiteral("4")},
        {QStringLiteral("Data!F12"), QStringLiteral("4")},
        {QStringLiteral("Data!F17"), QStringLiteral("Line Total")},
        {QStringLiteral("Data!F25"), QStringLiteral("123.25")},
    };
    for (const QStringList &line : lines) {
        const QStringList where = line.at(0).split(QLatin1Char('!'));
        // The row is named after the location and the second field; the expected value is the
        // file's third field unless others holds one for that location.
        QTest::newRow(qPrintable(line.at(0) + QLatin1Char(' ') + line.at(1)))
            << where.at(0) << where.at(1) << others.value(line.at(0), line.at(2));
    }
}

void TestTables::tables_compute_as_libreoffice_does()
{
    QFETCH(QString, sheet);
    QFETCH(QString, cell);
    QFETCH(QString, expected);
    // Every data row opens the fixture again into the fresh window that init made.
    open_fixture();
    SheetWidget *target = this->sheet(sheet);
    QVERIFY(target);
    // A cell shows every error alike; the value beneath it tells which.
    const auto [row, col] = test_support::at(cell);
    const std::optional<FormulaValue> value = _window->recalculator()->last_value(target, row, col);
    QVERIFY(value);
    // Errors are compared by their code, as the shown text does not tell them apart.
    if (value->is_error())
        QCOMPARE(FormulaValue::error_text(value->error_code()), expected);
    else
        QCOMPARE(shown(target, cell), expected);
}

void TestTables::this_row_and_the_own_table()
{
    SheetWidget *sheet = sales_sheet();
    // Each form names Qty and Price of its own row: D2 gives 3*1.5=4.5, D3 2*12=24, D4 1*30=30 and
    // D5, spaces and all, 4*2.25=9.
    put(sheet, QStringLiteral("D2"), QStringLiteral("=[@Qty]*[@Price]"));
    put(sheet, QStringLiteral("D3"), QStringLiteral("=Sales[@Qty]*Sales[@Price]"));
    put(sheet, QStringLiteral("D4"), QStringLiteral("=[[#This Row],[Qty]]*[@[Price]]"));
    put(sheet, QStringLiteral("D5"), QStringLiteral("=[@Qty] * [@Price]"));
    QCOMPARE(shown(sheet, QStringLiteral("D2")), QStringLiteral("4.5"));
    QCOMPARE(shown(sheet, QStringLiteral("D3")), QStringLiteral("24"));
    QCOMPARE(shown(sheet, QStringLiteral("D4")), QStringLiteral("30"));
    QCOMPARE(shown(sheet, QStringLiteral("D5")), QStringLiteral("9"));
    // Beside the table, a row of its data is still this row; the header row is none.
    put(sheet, QStringLiteral("F3"), QStringLiteral("=Sales[@Item]"));
    put(sheet, QStringLiteral("F1"), QStringLiteral("=Sales[@Item]"));
    // F3 lies in row 3, the book row of the data.
    QCOMPARE(shown(sheet, QStringLiteral("F3")), QStringLiteral("book"));
    QCOMPARE(error_in(sheet, QStringLiteral("F1")), QStringLiteral("#VALUE!"));
    // Without a table name, a formula outside every table names none; an unknown table or
    // column is #REF!.
    put(sheet, QStringLiteral("F2"), QStringLiteral("=[@Qty]"));
    // Sales has no Weight column and no table is named Nothing.
    put(sheet, QStringLiteral("F4"), QStringLiteral("=SUM(Sales[Weight])"));
    put(sheet, QStringLiteral("F5"), QStringLiteral("=SUM(Nothing[Qty])"));
    QCOMPARE(error_in(sheet, QStringLiteral("F2")), QStringLiteral("#REF!"));
    QCOMPARE(error_in(sheet, QStringLiteral("F4")), QStringLiteral("#REF!"));
    QCOMPARE(error_in(sheet, QStringLiteral("F5")), QStringLiteral("#REF!"));
    // A table without a totals row has no #Totals.
    put(sheet, QStringLiteral("F6"), QStringLiteral("=SUM(Sales[#Totals])"));
    QCOMPARE(error_in(sheet, QStringLiteral("F6")), QStringLiteral("#REF!"));
    // The formula bar keeps the text as typed.
    QCOMPARE(sheet_test::formula(sheet, QStringLiteral("D5")),
             QStringLiteral("=[@Qty] * [@Price]"));
}

void TestTables::edits_in_a_table_recompute_its_formulas()
{
    SheetWidget *sheet = sales_sheet();
    for (const char *cell : {"D2", "D3", "D4", "D5"})
        put(sheet, QString::fromUtf8(cell), QStringLiteral("=[@Qty]*[@Price]"));
    // F1 sums the four row formulas, 67.5; F2 takes the first data cell, A2, since the table name
    // alone stands for its data rows.
    put(sheet, QStringLiteral("F1"), QStringLiteral("=SUM(Sales[Line Total])"));
    put(sheet, QStringLiteral("F2"), QStringLiteral("=INDEX(Sales,1,1)"));
    QCOMPARE(shown(sheet, QStringLiteral("F1")), QStringLiteral("67.5"));
    // A change of one cell recomputes the formula of its row and what reads the cell or that
    // formula (the two sums), not the other rows.
    put(sheet, QStringLiteral("B4"), QStringLiteral("2"));
    // With Qty 2 the lamp row gives 2*30=60, and the sum grows by 30 to 97.5.
    QCOMPARE(shown(sheet, QStringLiteral("D4")), QStringLiteral("60"));
    QCOMPARE(shown(sheet, QStringLiteral("F1")), QStringLiteral("97.5"));
    QVERIFY(!_window->recalculator()->last_run_was_full());
    // The count covers D4, F1 and F2.
    QCOMPARE(_window->recalculator()->evaluated_count(), 3);
    put(sheet, QStringLiteral("A2"), QStringLiteral("quill"));
    // The table's data changes, so INDEX follows the new text in A2.
    QCOMPARE(shown(sheet, QStringLiteral("F2")), QStringLiteral("quill"));
}

void TestTables::tables_survive_a_save()
{
    open_fixture();
    const QString path = _dir->filePath(QStringLiteral("saved.xlsx"));
    QString failure;
    // The window holds the fixture, so the saved file is compared with the fixture read by the
    // same reader.
    QVERIFY2(WorkbookFiles::save_quietly(*_window, path, &failure), qPrintable(failure));
    const WorkbookData original = XlsxReader::read(fixture_path());
    const WorkbookData saved = XlsxReader::read(path);
    QCOMPARE(saved.sheets.size(), original.sheets.size());
    for (int i = 0; i < saved.sheets.size(); ++i) {
        QCOMPARE(saved.sheets.at(i).layout.tables.size(), 1);
        QCOMPARE(describe(saved.sheets.at(i).layout.tables.at(0)),
                 describe(original.sheets.at(i).layout.tables.at(0)));
        // The library writes headers, column formulas and totals itself: the cells hold what
        // the workbook held all the same.
        for (int row = 0; row < original.sheets.at(i).rows.size(); ++row) {
            for (int col = 0; col < original.sheets.at(i).rows.at(row).size(); ++col)
                QCOMPARE(saved.sheets.at(i).value(row, col), original.sheets.at(i).value(row, col));
        }
    }

    // openpyxl reads them alike.
    const QString python = QStringLiteral("/usr/bin/python3");
    // The interpreter is checked before starting, so its absence skips the test instead of failing
    // waitForFinished.
    if (!QFile::exists(python))
        QSKIP("/usr/bin/python3 is not installed");
    QProcess reader;
    reader.start(python, {QStringLiteral("-c"), QStringLiteral(R"(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
for sheet in book.worksheets:
    for table in sheet.tables.values():
        print(sheet.title, table.displayName, table.ref, table.totalsRowCount,
              "|".join(c.name for c in table.tableColumns),
              [c.calculatedColumnFormula.attr_text for c in table.tableColumns if c.calculatedColumnFormula],
              sheet["D1"].value, sheet["D2"].value, sheet["B6"].value)
)"),
                          path});
    QVERIFY(reader.waitForFinished(60000));
    // The script fails on import when openpyxl is missing, and that case is skipped.
    if (reader.readAllStandardError().contains("ModuleNotFoundError"))
        QSKIP("openpyxl is not installed");
    // openpyxl prints the Data table's totals row count as 1 and Rates' as None; D2 holds the
    // calculated formula in file form and B6 the totals SUBTOTAL formula, while Rates has no
    // calculated columns and its D1, D2 and B6 are empty.
    QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(),
             QStringLiteral("Data Sales A1:D6 1 Item|Qty|Price|Line Total "
                            "['Sales[[#This Row],[Qty]]*Sales[[#This Row],[Price]]'] Line Total "
                            "=Sales[[#This Row],[Qty]]*Sales[[#This Row],[Price]] "
                            "=SUBTOTAL(109,Sales[Qty])\n"
                            "Rates Rates A1:C4 None Code|#Rate|Unit [kg] [] None None None"));
}

void TestTables::libreoffice_computes_the_saved_tables()
{
    open_fixture();
    const QString path = _dir->filePath(QStringLiteral("saved.xlsx"));
    QString failure;
    QVERIFY2(WorkbookFiles::save_quietly(*_window, path, &failure), qPrintable(failure));
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    // A fresh user profile inside the temporary directory carries the load setting for
    // recalculating xlsx formulas; -env:UserInstallation points soffice at it, so the conversion
    // uses this profile.
    const QString profile = _dir->filePath(QStringLiteral("profile"));
    QDir().mkpath(profile + QStringLiteral("/user"));
    QFile settings(profile + QStringLiteral("/user/registrymodifications.xcu"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                   "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                   "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                   "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\">"
                   "<prop oor:name=\"OOXMLRecalcMode\" oor:op=\"fuse\"><value>0</value></prop>"
                   "</item>\n</oor:items>\n");
    settings.close();
    const QString out = _dir->filePath(QStringLiteral("out"));
    QProcess office;
    // The conversion writes an xlsx copy with the same base name into out, with the values
    // LibreOffice computed cached in it.
    office.start(QStringLiteral("soffice"),
                 {QStringLiteral("-env:UserInstallation=file://") + profile,
                  QStringLiteral("--headless"), QStringLiteral("--norestore"),
                  QStringLiteral("--convert-to"), QStringLiteral("xlsx:Calc MS Excel 2007 XML"),
                  QStringLiteral("--outdir"), out, path});
    QVERIFY(office.waitForFinished(180000));
    const QString converted = out + QStringLiteral("/saved.xlsx");
    // When no output appears, soffice's error output becomes the failure message.
    QVERIFY2(QFile::exists(converted), office.readAllStandardError().constData());
    // The values LibreOffice computed and cached, as openpyxl reads them: those it computed for
    // the fixture itself, its own readings included.
    const test_support::CachedValues cached = test_support::cached_values(
        converted, test_support::source_file(QStringLiteral("tests/data/tables/tables.expected")));
    // cached_values reports missing tools in missing, which skips the test, and read errors in
    // failure.
    if (!cached.missing.isEmpty())
        QSKIP(qPrintable(cached.missing));
    QVERIFY2(cached.failure.isEmpty(), qPrintable(cached.failure));
    QStringList expected;
    // The expected file's own values, without the others overrides the compute test uses, are what
    // LibreOffice should give.
    for (const QStringList &line : expected_values())
        expected.append(line.at(0) + QLatin1Char('\t') + line.at(2));
    QCOMPARE(cached.lines, expected);
}

void TestTables::typed_forms_are_saved_in_the_file_form()
{
    SheetWidget *sheet = sales_sheet();
    put(sheet, QStringLiteral("D2"), QStringLiteral("=[@Qty]*[@Price]"));
    put(sheet, QStringLiteral("D3"), QStringLiteral("=Sales[@Qty] + 1"));
    put(sheet, QStringLiteral("F1"), QStringLiteral("=SUM( Sales[Qty] )"));
    const QString path = _dir->filePath(QStringLiteral("typed.xlsx"));
    QString failure;
    QVERIFY2(WorkbookFiles::save_quietly(*_window, path, &failure), qPrintable(failure));
    const WorkbookData saved = XlsxReader::read(path);
    const auto formula_of = [&](int row, int col) { return saved.sheets.at(0).value(row, col); };
    // Typed forms are saved in the file form: [@Qty] without a table name inside Sales becomes
    // Sales[[#This Row],[Qty]].
    QCOMPARE(formula_of(1, 3),
             QStringLiteral("=Sales[[#This Row],[Qty]]*Sales[[#This Row],[Price]]"));
    // Only the @ forms change; spaces typed around operators and inside SUM stay as they were.
    QCOMPARE(formula_of(2, 3), QStringLiteral("=Sales[[#This Row],[Qty]] + 1"));
    QCOMPARE(formula_of(0, 5), QStringLiteral("=SUM( Sales[Qty] )"));
    QCOMPARE(saved.sheets.at(0).layout.tables.size(), 1);
}

namespace {
// Prints the first table's zero-based top and bottom rows with its header and totals counts, or
// "none" when the sheet has no table left.
QString rectangle(const SheetWidget *sheet)
{
    if (sheet->layout.tables.isEmpty())
        return QStringLiteral("none");
    const TableDefinition &table = sheet->layout.tables.at(0);
    return QStringLiteral("R%1:R%2 h%3 t%4")
        .arg(table.top)
        .arg(table.bottom)
        .arg(table.header_rows)
        .arg(table.totals_rows);
}
} // namespace

void TestTables::tables_follow_inserted_rows()
{
    SheetWidget *sheet = sales_sheet();
    // With a calculated formula set on Line Total, rows inserted into the data take that formula.
    sheet->layout.tables[0].columns[3].calculated_formula
        = QStringLiteral("Sales[[#This Row],[Qty]]*Sales[[#This Row],[Price]]");
    for (const char *cell : {"D2", "D3", "D4", "D5"})
        put(sheet, QString::fromUtf8(cell), QStringLiteral("=[@Qty]*[@Price]"));
    put(sheet, QStringLiteral("G1"), QStringLiteral("=SUM(Sales[Line Total])"));
    // Before any insert, G1 sums to 67.5 and ROWS(Sales) gives the four data rows.
    put(sheet, QStringLiteral("G2"), QStringLiteral("=ROWS(Sales)"));

    // A row inserted inside the data makes the table taller, and takes its calculated column.
    sheet_test::select(sheet, QStringLiteral("A3"));
    // Inserting at A3, inside the data, moves the bottom from row 4 to 5.
    sheet->insert_rows();
    QCOMPARE(rectangle(sheet), QStringLiteral("R0:R5 h1 t0"));
    QCOMPARE(sheet_test::formula(sheet, QStringLiteral("D3")),
             QStringLiteral("=Sales[[#This Row],[Qty]]*Sales[[#This Row],[Price]]"));
    QCOMPARE(shown(sheet, QStringLiteral("G2")), QStringLiteral("5"));
    put(sheet, QStringLiteral("B3"), QStringLiteral("10"));
    put(sheet, QStringLiteral("C3"), QStringLiteral("2"));
    QCOMPARE(shown(sheet, QStringLiteral("D3")), QStringLiteral("20"));
    // The new row computes 10*2=20, so the sum becomes 67.5+20=87.5.
    QCOMPARE(shown(sheet, QStringLiteral("G1")), QStringLiteral("87.5"));
    // The formulas stay as written.
    QCOMPARE(sheet_test::formula(sheet, QStringLiteral("G1")),
             QStringLiteral("=SUM(Sales[Line Total])"));

    // A row inserted at the header moves the table down; one under it leaves it alone.
    sheet_test::select(sheet, QStringLiteral("A1"));
    // Inserting at A1 shifts every row down by one: the table becomes R1:R6, and G2 now holds what
    // was in G1, the sum 87.5.
    sheet->insert_rows();
    QCOMPARE(rectangle(sheet), QStringLiteral("R1:R6 h1 t0"));
    QCOMPARE(shown(sheet, QStringLiteral("G2")), QStringLiteral("87.5"));
    sheet_test::select(sheet, QStringLiteral("A8"));
    // A8 lies below the table's bottom, row 6, so the table keeps its rows.
    sheet->insert_rows();
    QCOMPARE(rectangle(sheet), QStringLiteral("R1:R6 h1 t0"));

    // Undo puts each step back.
    _window->undo_stack->undo();
    _window->undo_stack->undo();
    QCOMPARE(rectangle(sheet), QStringLiteral("R0:R5 h1 t0"));
    _window->undo_stack->undo();
    _window->undo_stack->undo();
    _window->undo_stack->undo();
    QCOMPARE(rectangle(sheet), QStringLiteral("R0:R4 h1 t0"));
    QCOMPARE(shown(sheet, QStringLiteral("G1")), QStringLiteral("67.5"));
    QCOMPARE(shown(sheet, QStringLiteral("G2")), QStringLiteral("4"));
    // Redo repeats the insert at A3, and the new row gets its calculated formula back.
    _window->undo_stack->redo();
    QCOMPARE(rectangle(sheet), QStringLiteral("R0:R5 h1 t0"));
    QCOMPARE(sheet_test::formula(sheet, QStringLiteral("D3")),
             QStringLiteral("=Sales[[#This Row],[Qty]]*Sales[[#This Row],[Price]]"));

    // The grown table is what a save writes.
    const QString path = _dir->filePath(QStringLiteral("grown.xlsx"));
    QString failure;
    QVERIFY2(WorkbookFiles::save_quietly(*_window, path, &failure), qPrintable(failure));
    const WorkbookData saved = XlsxReader::read(path);
    QCOMPARE(saved.sheets.at(0).layout.tables.size(), 1);
    // The saved table keeps the grown bottom, row 5.
    QCOMPARE(saved.sheets.at(0).layout.tables.at(0).bottom, 5);
}

void TestTables::tables_follow_deleted_rows_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("total");
    // The table is A1:D5 with its totals in row 6; F1 adds up Qty (10).
    QTest::newRow("a data row") << "A3"
                                << "R0:R4 h1 t1"
                                << "8";
    // Deleting A2 and A4 takes out the pen and lamp rows, Qty 3 and 1, so the sum falls from 10 to
    // 6; deleting A3 alone takes out Qty 2 and leaves 8.
    QTest::newRow("two rows apart") << "A2,A4"
                                    << "R0:R3 h1 t1"
                                    << "6";
    // Row 8 lies below the table; only F10 moves up, to F9, and the sum stays 10.
    QTest::newRow("a row under it") << "A8"
                                    << "R0:R5 h1 t1"
                                    << "10";
    // Deleting the header row leaves the data at rows 0 to 4 with no header row.
    QTest::newRow("the header row") << "A1"
                                    << "R0:R4 h0 t1"
                                    << "10";
    QTest::newRow("the totals row") << "A6"
                                    << "R0:R4 h1 t0"
                                    << "10";
    // With every data row gone the table is dropped, and the formula naming it gives #REF!.
    QTest::newRow("every data row") << "A2:A5"
                                    << "none"
                                    << "#REF!";
}

void TestTables::tables_follow_deleted_rows()
{
    QFETCH(QString, selected);
    QFETCH(QString, table);
    QFETCH(QString, total);
    SheetWidget *sheet = sales_sheet();
    // Bottom 5 with one totals row puts the totals in row 6 and keeps A2:D5 as the data.
    sheet->layout.tables[0].bottom = 5;
    sheet->layout.tables[0].totals_rows = 1;
    put(sheet, QStringLiteral("B6"), QStringLiteral("=SUBTOTAL(109,Sales[Qty])"));
    put(sheet, QStringLiteral("F10"), QStringLiteral("=SUM(Sales[Qty])"));
    // Row 8 lies under the table: deleting it moves F10 only.
    sheet_test::select(sheet, selected.section(QLatin1Char(','), 0, 0));
    for (const QString &more : selected.split(QLatin1Char(',')).mid(1))
        sheet_test::add_to_selection(sheet, more);
    sheet->delete_rows();
    QCOMPARE(rectangle(sheet), table);
    QString where;
    // Deleted rows above F10 move it up, so the sum formula is found by its text in column F.
    for (int row = 0; row < sheet->rowCount() && where.isEmpty(); ++row) {
        if (sheet_test::formula(sheet, QStringLiteral("F") + QString::number(row + 1))
            == QStringLiteral("=SUM(Sales[Qty])"))
            where = QStringLiteral("F") + QString::number(row + 1);
    }
    QVERIFY(!where.isEmpty());
    if (total.startsWith(QLatin1Char('#')))
        QCOMPARE(error_in(sheet, where), total);
    else
        QCOMPARE(shown(sheet, where), total);
    // One undo takes back the delete, restoring the table, F10 and the totals cell B6.
    _window->undo_stack->undo();
    QCOMPARE(rectangle(sheet), QStringLiteral("R0:R5 h1 t1"));
    QCOMPARE(shown(sheet, QStringLiteral("F10")), QStringLiteral("10"));
    QCOMPARE(shown(sheet, QStringLiteral("B6")), QStringLiteral("10"));
}

QTEST_MAIN(TestTables)
#include "tst_tables.moc"
