/*
 * Checks array formulas and formulas reading other workbooks against fixture workbooks, driving a
 * real window through EditingDriver. Qt Test calls init before and cleanup after every test
 * function, so each test gets a fresh window, undo stack and temporary folder. Values are read
 * through value_of, which prefers the recalculator's error code over the shown text. Message boxes
 * that refuse an edit are answered by arming a watch from support/modaldialogs before the action
 * that raises them. Saved files are checked with python3 and openpyxl or a headless LibreOffice,
 * and a test skips when these are absent.
 */
#include "editingdriver.h"
#include "sheettesthelpers.h"
#include "support/modaldialogs.h"
#include "support/testfiles.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "app/workbookfiles.h"
#include "cells/arraypart.h"
#include "cells/keptvalue.h"
#include "formula/recalculator.h"

#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <QtTest>

#include <memory>

using sheet_test::shown;

// Array formulas from files: their blocks computed as LibreOffice computes them, shown cell by
// cell, read-only but for the top left cell, and saved back as array formulas. Formulas that read
// other workbooks: kept with the value their file cached, and saved as that value.
class TestArrayFormulas : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void arrays_compute_as_libreoffice_does_data();
    void arrays_compute_as_libreoffice_does();
    void arrays_survive_a_save();
    void libreoffice_computes_the_saved_arrays();
    void a_part_refuses_edits_and_the_top_left_cell_edits_the_block();
    void clearing_the_top_left_cell_clears_the_block_with_undo();
    void arrays_are_typed_in_braces_or_with_ctrl_shift_enter();
    void lines_through_a_block_are_refused_data();
    void lines_through_a_block_are_refused();
    void other_workbooks_are_recognised_data();
    void other_workbooks_are_recognised();
    void external_references_show_their_cached_values();
    void external_references_are_saved_as_values();

private:
    void open(const QString &name, AdvancedGridoraApp *window = nullptr);
    QString value_of(const QString &cell) const;
    SheetWidget *sheet() const { return _window->current_sheet_widget(); }

    // Owns the window under test; _window points into it and is valid only between init and
    // cleanup.
    std::unique_ptr<EditingDriver> _driver;
    AdvancedGridoraApp *_window = nullptr;
    // A fresh folder per test for saved files and LibreOffice's profile and output; it is removed
    // when reset.
    std::unique_ptr<QTemporaryDir> _dir;
};

void TestArrayFormulas::init()
{
    _driver = std::make_unique<EditingDriver>();
    // A window that fails to show fails the test here, before any of its steps run.
    QVERIFY(_driver->shown());
    _window = &_driver->window;
    _dir = std::make_unique<QTemporaryDir>();
}

void TestArrayFormulas::cleanup()
{
    // The stack is marked clean before the window is destroyed, so teardown sees no unsaved edits.
    _window->undo_stack->setClean();
    // The window goes first, then the folder that it may have saved into.
    _driver.reset();
    _dir.reset();
}

void TestArrayFormulas::open(const QString &name, AdvancedGridoraApp *window)
{
    QString failure;
    // Names starting with '/' are used as they stand, others are taken from tests/data/arrays. A
    // failing QVERIFY2 returns only from this helper; the calling test keeps running, though the
    // failure is recorded.
    QVERIFY2(WorkbookFiles::open_quietly(
                 window ? *window : *_window,
                 name.startsWith(QLatin1Char('/'))
                     ? name
                     : test_support::source_file(QStringLiteral("tests/data/arrays/") + name),
                 &failure),
             qPrintable(failure));
}

// What a cell holds: its shown text, or the code of the error it computed.
QString TestArrayFormulas::value_of(const QString &cell) const
{
    const auto [row, col] = test_support::at(cell);
    // A cell with a computed error reports the error's code, for example "#N/A" for C8; any other
    // cell, or one with no computed value, reports its text.
    if (const auto value = _window->recalculator()->last_value(sheet(), row, col)) {
        if (value->is_error())
            return FormulaValue::error_text(value->error_code());
    }
    return shown(sheet(), cell);
}

void TestArrayFormulas::arrays_compute_as_libreoffice_does_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("expected");
    QFile file(test_support::source_file(QStringLiteral("tests/data/arrays/arrays.expected")));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    // Each line is "cell<TAB>expected"; a line without exactly two fields, such as the empty one
    // after a final newline, adds no row.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() == 2)
            QTest::newRow(qPrintable(fields.at(0))) << fields.at(0) << fields.at(1);
    }
}

void TestArrayFormulas::arrays_compute_as_libreoffice_does()
{
    QFETCH(QString, cell);
    QFETCH(QString, expected);
    // Every data row opens the fixture again in the window that init made for it.
    open(QStringLiteral("arrays.xlsx"));
    QCOMPARE(value_of(cell), expected);
}

void TestArrayFormulas::arrays_survive_a_save()
{
    open(QStringLiteral("arrays.xlsx"));
    const QString path = _dir->filePath(QStringLiteral("saved.xlsx"));
    QString failure;
    QVERIFY2(WorkbookFiles::save_quietly(*_window, path, &failure), qPrintable(failure));

    // Opened again, every block is one again, and the cells that read it see the same values.
    open(path);
    const StyledFormulaWidgetItem *part = sheet_test::styled(sheet(), QStringLiteral("D6"));
    QVERIFY(part);
    // D6 lies in the block D5:E6, so its mark gives offset row 1, column 0 from D5 and a size of 2
    // by 2.
    const auto mark = ArrayPart::of(part, part->formula);
    QVERIFY(mark);
    QCOMPARE(part->formula, QStringLiteral("=A1:B2+10"));
    QCOMPARE(std::make_pair(mark->row, mark->col), std::make_pair(1, 0));
    QCOMPARE(std::make_pair(mark->rows, mark->columns), std::make_pair(2, 2));
    // E6 is the block's offset (1,1), so it is B2+10; 15 means B2 is 5. C8 is the fourth row of
    // C5:C8 over a three-row input, hence #N/A.
    QCOMPARE(value_of(QStringLiteral("E6")), QStringLiteral("15"));
    QCOMPARE(value_of(QStringLiteral("C8")), QStringLiteral("#N/A"));
    QCOMPARE(value_of(QStringLiteral("F6")), QStringLiteral("42"));

    // openpyxl finds the blocks as array formulas and the elements' values cached.
    const QString python = QStringLiteral("/usr/bin/python3");
    // The checks inside the application have already passed when this skips.
    if (!QFile::exists(python))
        QSKIP("/usr/bin/python3 is not installed");
    QProcess reader;
    // The workbook is loaded twice: once for the formulas with their array ranges
    // (formula_attributes), once for the cached values. The first line prints "cell=ref:formula",
    // sorted by cell.
    reader.start(python, {QStringLiteral("-c"), QStringLiteral(R"(
import sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).active
values = openpyxl.load_workbook(sys.argv[1], data_only=True).active
print(" ".join("%s=%s:%s" % (c, sheet.formula_attributes[c].get("ref"), sheet[c].value)
               for c in sorted(sheet.formula_attributes)))
print(" ".join(str(values[c].value) for c in ("C2", "C3", "D6", "E6", "G6", "J2")))
)"),
                          path});
    QVERIFY(reader.waitForFinished(60000));
    // Only a missing openpyxl skips; any other failure of the script fails the compare that
    // follows.
    if (reader.exitCode() != 0 && reader.readAllStandardError().contains("ModuleNotFoundError"))
        QSKIP("openpyxl is not installed");
    QCOMPARE(reader.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(reader.readAllStandardOutput()).split('\n');
    // A one-cell array prints its own cell as its range, as E1=E1 does.
    QCOMPARE(lines.value(0), QStringLiteral("C1=C1:C3:=A1:A3*B1:B3 C5=C5:C8:=A1:A3*2 "
                                            "D5=D5:E6:=A1:B2+10 E1=E1:=SUM(A1:A3*B1:B3) "
                                            "E9=E9:=SUMPRODUCT((A1:A3>1)*B1:B3) "
                                            "G1=G1:I1:=TRANSPOSE(A1:A3) G5=G5:G7:=A1:A3&\"x\" "
                                            "H5=H5:H7:=A1:A3>1 J1=J1:K2:={1,2}*A1"));
    // With A2 2 and B2 5 (from C2 = A2*B2 = 10 and E6), D6 is A2+10 = 12 and G6 is A2&"x" = 2x.
    QCOMPARE(lines.value(1), QStringLiteral("10 18 12 15 2x 1"));
}

void TestArrayFormulas::libreoffice_computes_the_saved_arrays()
{
    // findExecutable searches PATH and gives an empty string when soffice is not there.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    open(QStringLiteral("arrays.xlsx"));
    // A changed value, so that what LibreOffice shows can only come from computing the blocks.
    _driver->put(1, 0, QStringLiteral("20"));
    // The new A2 times B2's 5 gives 100.
    QCOMPARE(value_of(QStringLiteral("C2")), QStringLiteral("100"));
    const QString path = _dir->filePath(QStringLiteral("saved.xlsx"));
    QString failure;
    QVERIFY2(WorkbookFiles::save_quietly(*_window, path, &failure), qPrintable(failure));
    const QString out = _dir->filePath(QStringLiteral("out"));
    QProcess office;
    // The profile in the temporary folder keeps the headless run from using or changing a user's
    // LibreOffice profile. In the filter options, 44 and 34 are the character codes of the comma
    // and the double quote.
    office.start(soffice,
                 {QStringLiteral("-env:UserInstallation=file://") + _dir->filePath("profile"),
                  QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                  QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                  QStringLiteral("--outdir"), out, path});
    QVERIFY(office.waitForFinished(180000));
    // LibreOffice names the output after the input, so saved.xlsx becomes saved.csv.
    QFile csv(out + QStringLiteral("/saved.csv"));
    QVERIFY2(csv.open(QIODevice::ReadOnly), office.readAllStandardError().constData());
    const QStringList rows = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'));
    // Row 2: A2 20, C2 the block's 20*5, and I1..K2's second row; F5 sums the block.
    QCOMPARE(rows.value(1).section(QLatin1Char(','), 2, 2), QStringLiteral("100"));
    // Row index 4 and field 5 are F5: 4 + 100 + 18 = 122, with C1 = 1*4 and C3 = 3*6 unchanged.
    QCOMPARE(rows.value(4).section(QLatin1Char(','), 5, 5), QStringLiteral("122"));
}

void TestArrayFormulas::a_part_refuses_edits_and_the_top_left_cell_edits_the_block()
{
    open(QStringLiteral("arrays.xlsx"));
    // The bar shows the block's formula in braces on every cell of it.
    _driver->press(1, 2);
    QCOMPARE(_window->formula_bar->text(), QStringLiteral("{=A1:A3*B1:B3}"));

    QString refusal;
    QString title;
    // Armed before the edit: the box is modal, so the edit returns only after the watch has closed
    // it.
    test_support::close_next_message_box(&refusal, &title);
    _driver->type_and_enter(QStringLiteral("5"));
    QCOMPARE(refusal, QStringLiteral("Нельзя изменить часть массива."));
    QCOMPARE(title, QStringLiteral("Внимание"));
    QCOMPARE(value_of(QStringLiteral("C2")), QStringLiteral("10"));
    // A refused edit must leave no command on the undo stack.
    QCOMPARE(_window->undo_stack->count(), 0);

    // The same through the bar.
    refusal.clear();
    test_support::close_next_message_box(&refusal);
    _driver->press(2, 2);
    _driver->commit_formula_bar(QStringLiteral("7"));
    QCOMPARE(refusal, QStringLiteral("Нельзя изменить часть массива."));
    QCOMPARE(value_of(QStringLiteral("C3")), QStringLiteral("18"));

    // A new formula in the top left cell is the whole block's.
    _driver->press(0, 2);
    _driver->commit_formula_bar(QStringLiteral("=A1:A3*10"));
    QCOMPARE(value_of(QStringLiteral("C1")), QStringLiteral("10"));
    QCOMPARE(value_of(QStringLiteral("C3")), QStringLiteral("30"));
    // With A1:A3 = 1, 2, 3 the block is 10, 20, 30, and F5 sums it to 60.
    QCOMPARE(value_of(QStringLiteral("F5")), QStringLiteral("60"));
    // A changed input recomputes every cell of the block, and what reads them.
    _driver->put(1, 0, QStringLiteral("7"));
    QCOMPARE(value_of(QStringLiteral("C2")), QStringLiteral("70"));
    QCOMPARE(value_of(QStringLiteral("F5")), QStringLiteral("110"));
    // E1's SUM(A1:A3*B1:B3) with B1:B3 = 4, 5, 6 is 1*4 + 7*5 + 3*6 = 57.
    QCOMPARE(value_of(QStringLiteral("E1")), QStringLiteral("57"));
}

void TestArrayFormulas::clearing_the_top_left_cell_clears_the_block_with_undo()
{
    open(QStringLiteral("arrays.xlsx"));
    // Delete on a part alone is refused.
    QString refusal;
    test_support::close_next_message_box(&refusal);
    // D6 is a part of D5:E6, not its top left cell.
    _driver->press(5, 3);
    _driver->key(Qt::Key_Delete);
    QCOMPARE(refusal, QStringLiteral("Нельзя изменить часть массива."));
    QCOMPARE(value_of(QStringLiteral("E6")), QStringLiteral("15"));

    // Delete on the top left cell takes the block.
    _driver->press(0, 2);
    _driver->key(Qt::Key_Delete);
    for (const char *cell : {"C1", "C2", "C3"})
        QCOMPARE(shown(sheet(), QLatin1String(cell)), QString());
    // The whole block is empty now, so F5's sum of C1:C3 is 0.
    QCOMPARE(value_of(QStringLiteral("F5")), QStringLiteral("0"));
    _window->undo_stack->undo();
    QCOMPARE(value_of(QStringLiteral("C2")), QStringLiteral("10"));
    // Undo restores all three cells, and F5 sums 4 + 10 + 18 = 32 again.
    QCOMPARE(value_of(QStringLiteral("F5")), QStringLiteral("32"));
    const StyledFormulaWidgetItem *part = sheet_test::styled(sheet(), QStringLiteral("C3"));
    QVERIFY(part && ArrayPart::of(part, part->formula));

    // A plain text typed over the top left cell ends the array; undo brings it back.
    _driver->press(4, 3);
    _driver->type_and_enter(QStringLiteral("abc"));
    QCOMPARE(shown(sheet(), QStringLiteral("D5")), QStringLiteral("abc"));
    // A plain text in the top left cell takes the rest of the block with it.
    QCOMPARE(shown(sheet(), QStringLiteral("E6")), QString());
    _window->undo_stack->undo();
    QCOMPARE(value_of(QStringLiteral("E6")), QStringLiteral("15"));
}

void TestArrayFormulas::arrays_are_typed_in_braces_or_with_ctrl_shift_enter()
{
    // put takes (row, column): A1:A3 become 1, 2, 3.
    _driver->put(0, 0, QStringLiteral("1"));
    _driver->put(1, 0, QStringLiteral("2"));
    _driver->put(2, 0, QStringLiteral("3"));
    // Braces typed around a formula make a single-cell array formula, computed element-wise.
    _driver->press(0, 1);
    _driver->type_and_enter(QStringLiteral("{=SUM(A1:A3*A1:A3)}"));
    // Computed element-wise, 1*1 + 2*2 + 3*3 = 14.
    QCOMPARE(value_of(QStringLiteral("B1")), QStringLiteral("14"));
    _driver->press(0, 1);
    QCOMPARE(_window->formula_bar->text(), QStringLiteral("{=SUM(A1:A3*A1:A3)}"));

    // Ctrl+Shift+Enter in the bar makes the selected block one.
    sheet_test::select(sheet(), QStringLiteral("C1:C3"));
    _window->formula_bar->setFocus();
    _window->formula_bar->selectAll();
    QTest::keyClicks(_window->formula_bar, QStringLiteral("=A1:A3+1"));
    // Control and Shift with Return enter the bar's text as one array formula over the selected
    // C1:C3; C1 is 1+1 and C3 is 3+1.
    QTest::keyClick(_window->formula_bar, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(value_of(QStringLiteral("C1")), QStringLiteral("2"));
    QCOMPARE(value_of(QStringLiteral("C3")), QStringLiteral("4"));
    // The command text names the block's range.
    QCOMPARE(_window->undo_stack->undoText(), QStringLiteral("Формула массива C1:C3"));
    _window->undo_stack->undo();
    QCOMPARE(shown(sheet(), QStringLiteral("C3")), QString());

    // The same formula entered again as an array formula is computed as one: a plain formula
    // takes its own row of a column, an array formula of one cell the column's first item.
    _driver->put(1, 3, QStringLiteral("=A1:A3*2"));
    // As a plain formula, D2 takes A1:A3's row 2, so A2*2 = 4.
    QCOMPARE(value_of(QStringLiteral("D2")), QStringLiteral("4"));
    sheet_test::select(sheet(), QStringLiteral("D2"));
    _window->formula_bar->setFocus();
    // Nothing is typed: the bar still holds D2's formula, and only the way it is entered changes.
    QTest::keyClick(_window->formula_bar, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    const StyledFormulaWidgetItem *entered = sheet_test::styled(sheet(), QStringLiteral("D2"));
    QVERIFY(entered && ArrayPart::of(entered, entered->formula));
    QCOMPARE(_window->undo_stack->undoText(), QStringLiteral("Формула массива D2"));
    // As a one-cell array formula, D2 takes the first element, A1*2 = 2.
    QCOMPARE(value_of(QStringLiteral("D2")), QStringLiteral("2"));
}

void TestArrayFormulas::lines_through_a_block_are_refused_data()
{
    // The fixture's blocks: C1:C3 and D5:E6.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("at");
    QTest::addColumn<bool>("refused");
    // Inserting at C2 would split C1:C3; at C1 the new row goes above it and at C4 below it.
    QTest::newRow("row inside a block") << "insert rows"
                                        << "C2" << true;
    QTest::newRow("row above a block") << "insert rows"
                                       << "C1" << false;
    QTest::newRow("row below a block") << "insert rows"
                                       << "C4" << false;
    // A column at E would split D5:E6; at D it goes to the left of the block.
    QTest::newRow("column inside a block") << "insert columns"
                                           << "E5" << true;
    QTest::newRow("column left of a block") << "insert columns"
                                            << "D5" << false;
    // A2:A3 takes two of C1:C3's three rows, while A1:A3 takes them all and the block goes with
    // them.
    QTest::newRow("part of a block's rows") << "delete rows"
                                            << "A2:A3" << true;
    QTest::newRow("all of a block's rows") << "delete rows"
                                           << "A1:A3" << false;
    // E1 takes one of D5:E6's two columns, while D1:E1 takes both.
    QTest::newRow("part of a block's columns") << "delete columns"
                                               << "E1" << true;
    QTest::newRow("all of a block's columns") << "delete columns"
                                              << "D1:E1" << false;
}

// A block takes or loses rows and columns only as a whole: its saved range would otherwise no
// longer match its cells.
void TestArrayFormulas::lines_through_a_block_are_refused()
{
    QFETCH(QString, operation);
    QFETCH(QString, at);
    QFETCH(bool, refused);
    open(QStringLiteral("arrays.xlsx"));
    sheet_test::select(sheet(), at);
    // Kept so that a refused change can be shown to leave C2's value as it was.
    const QString before = value_of(QStringLiteral("C2"));
    QString refusal;
    // The watch is armed before the operation because a refusal comes as a modal box that would
    // block it.
    QTimer *answer = test_support::answer_next_modal([&refusal](QWidget *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            refusal = box->text();
            box->done(QMessageBox::Ok);
        }
    });
    if (operation == QLatin1String("insert rows"))
        sheet()->insert_rows();
    else if (operation == QLatin1String("insert columns"))
        sheet()->insert_columns();
    else if (operation == QLatin1String("delete rows"))
        sheet()->delete_rows();
    else
        sheet()->delete_columns();
    if (refused) {
        QTRY_COMPARE(refusal, QStringLiteral("Нельзя изменить часть массива."));
        QCOMPARE(_window->undo_stack->count(), 0);
        QCOMPARE(value_of(QStringLiteral("C2")), before);
    } else {
        // No box is expected: the watch is stopped and deleted at once, so it neither polls on nor
        // answers a box of a later test.
        answer->stop();
        answer->deleteLater();
        QCOMPARE(refusal, QString());
        // An allowed change puts exactly one command on the undo stack.
        QCOMPARE(_window->undo_stack->count(), 1);
    }
}

void TestArrayFormulas::other_workbooks_are_recognised_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<bool>("other");
    // A bracketed book number or file name before a sheet or a name marks another workbook, with
    // or without quotes, a folder or a surrounding call.
    QTest::newRow("book by number") << "=[1]Sheet1!A1" << true;
    QTest::newRow("quoted book") << "='[book.xlsx]Sheet0'!A1" << true;
    QTest::newRow("folder and book") << "='C:\\data\\[book.xlsx]Лист 1'!A1*2" << true;
    QTest::newRow("name of a book") << "=[1]!Name" << true;
    QTest::newRow("inside a call") << "=SUM([2]Лист1!A1:B2)" << true;
    // Structured table references, brackets inside a text and a quoted sheet name without a book
    // do not.
    QTest::newRow("table column") << "=SUM(Table1[Sales])" << false;
    QTest::newRow("this row") << "=[@Column]*2" << false;
    QTest::newRow("table special") << "=Tabelle1[[#This Row],[Amount]]" << false;
    QTest::newRow("brackets in a text") << "=\"[1]Sheet1!A1\"" << false;
    QTest::newRow("quoted sheet") << "='Лист 2'!A1" << false;
}

void TestArrayFormulas::other_workbooks_are_recognised()
{
    QFETCH(QString, formula);
    QFETCH(bool, other);
    // Only the text of the formula is examined; no workbook or window is involved.
    QCOMPARE(KeptValue::names_other_workbook(formula), other);
}

void TestArrayFormulas::external_references_show_their_cached_values()
{
    open(QStringLiteral("external.xlsx"));
    // These values are the ones the file holds cached for the formulas that read another workbook.
    QCOMPARE(value_of(QStringLiteral("A1")), QStringLiteral("42"));
    QCOMPARE(value_of(QStringLiteral("A2")), QStringLiteral("текст"));
    QCOMPARE(value_of(QStringLiteral("A3")), QStringLiteral("0.125"));
    QCOMPARE(value_of(QStringLiteral("A4")), QStringLiteral("7.5"));
    QCOMPARE(value_of(QStringLiteral("A5")), QStringLiteral("#REF!"));
    _driver->press(3, 0);
    // Row 3, column 0 is A4; the bar shows the formula as the file holds it.
    QCOMPARE(_window->formula_bar->text(), QStringLiteral("=SUM([1]Лист1!A1:A3)+A6"));
    // What it reads here changes; the value it was read with stays, as in its file.
    _driver->put(5, 0, QStringLiteral("100"));
    // A4 adds A6, yet keeps 7.5 after A6 changes to 100: the kept value is not recomputed.
    QCOMPARE(value_of(QStringLiteral("A4")), QStringLiteral("7.5"));
    // A formula reading the kept cell computes with its value.
    _driver->put(6, 0, QStringLiteral("=A1+A3"));
    // A7 uses the kept values: 42 + 0.125 = 42.125.
    QCOMPARE(value_of(QStringLiteral("A7")), QStringLiteral("42.125"));
    // Typed anew, the formula is the user's: no value of a file stands for it any more.
    _driver->press(0, 0);
    _driver->commit_formula_bar(QStringLiteral("=2*3"));
    // Typed anew, A1 is computed, 2*3 = 6, and no longer uses its kept value.
    QCOMPARE(value_of(QStringLiteral("A1")), QStringLiteral("6"));
}

void TestArrayFormulas::external_references_are_saved_as_values()
{
    open(QStringLiteral("external.xlsx"));
    const QString path = _dir->filePath(QStringLiteral("saved.xlsx"));
    // save, not save_quietly: the status bar shows the note about kept values after the path.
    QVERIFY(WorkbookFiles::save(*_window, path));
    QCOMPARE(_window->status_bar->currentMessage(), QStringLiteral("Файл сохранен: ") + path
                                                        + QStringLiteral(". ")
                                                        + WorkbookFiles::kept_values_note());

    // A second window, apart from the driver's, so that the saved file is read from scratch.
    AdvancedGridoraApp reopened;
    open(path, &reopened);
    SheetWidget *saved = reopened.current_sheet_widget();
    QCOMPARE(shown(saved, QStringLiteral("A1")), QStringLiteral("42"));
    // The kept cell is saved as its value alone, with no formula.
    QCOMPARE(sheet_test::formula(saved, QStringLiteral("A1")), QString());
    QCOMPARE(shown(saved, QStringLiteral("A2")), QStringLiteral("текст"));
    QCOMPARE(shown(saved, QStringLiteral("A4")), QStringLiteral("7.5"));
    // A cell whose formula is #REF! is saved with the formula =#REF!.
    QCOMPARE(sheet_test::formula(saved, QStringLiteral("A5")), QStringLiteral("=#REF!"));
    QCOMPARE(sheet_test::formula(saved, QStringLiteral("A6")), QStringLiteral("=1+1"));
    // Cleaned before the window goes out of scope at the end of the test.
    reopened.undo_stack->setClean();

    const QString python = QStringLiteral("/usr/bin/python3");
    // Without python3 this part is passed over and the test goes on; only a missing LibreOffice
    // skips it.
    if (QFile::exists(python)) {
        QProcess reader;
        reader.start(python, {QStringLiteral("-c"), QStringLiteral(R"(
import sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).active
print(" ".join(str(sheet["A%d" % row].value) for row in range(1, 7)))
)"),
                              path});
        QVERIFY(reader.waitForFinished(60000));
        // A failing script is accepted only when openpyxl is missing.
        if (reader.exitCode() == 0)
            QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(),
                     QStringLiteral("42 текст 0.125 7.5 =#REF! =1+1"));
        else
            QVERIFY(reader.readAllStandardError().contains("ModuleNotFoundError"));
    }
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    const QString out = _dir->filePath(QStringLiteral("out"));
    QProcess office;
    office.start(soffice,
                 {QStringLiteral("-env:UserInstallation=file://") + _dir->filePath("profile"),
                  QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                  QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                  QStringLiteral("--outdir"), out, path});
    QVERIFY(office.waitForFinished(180000));
    QFile csv(out + QStringLiteral("/saved.csv"));
    QVERIFY2(csv.open(QIODevice::ReadOnly), office.readAllStandardError().constData());
    // The first six lines are column A's rows 1 to 6; A6 shows 2 because LibreOffice computes
    // =1+1.
    QCOMPARE(QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n')).mid(0, 6).join('|'),
             QStringLiteral("42|текст|0.125|7.5|#REF!|2"));
}

// Creates the application object and runs the private slots, each _data slot feeding the test of
// the same name.
QTEST_MAIN(TestArrayFormulas)
#include "tst_arrayformulas.moc"
