#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/changecellcommand.h"
#include "formula/recalculator.h"

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QUndoStack>
#include <QtTest>

// Holds one window per test and its first sheet; both are replaced before every test function and
// data row.
class TestRecalculation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void edits_recalculate_before_push_returns();
    void formulas_read_fresh_values_data();
    void formulas_read_fresh_values();
    void references_read_every_kind_data();
    void references_read_every_kind();
    void long_chains_need_no_recursion_data();
    void long_chains_need_no_recursion();
    void recalculation_keeps_formulas_styles_and_history();
    void unchanged_values_are_not_written();
    void style_change_and_tab_switch_keep_values();
    void styled_item_without_formula_is_untouched();
    void closed_tab_is_not_visited();
    void each_formula_is_evaluated_once_per_run();
    void flag_is_set_only_during_the_run();
    void selection_feedback_shows_current_cell();
    void selection_feedback_with_empty_cells();

private:
    // Blocks the sheet's signals, so the window hears no cellChanged and nothing recalculates; the
    // new cell shows its raw text until recalculate_all_sheets runs.
    void put(SheetWidget *sheet, int row, int col, const QString &text);
    // Reads the old text from the item, or an empty string where there is none, so that undo puts
    // the cell back as it was; pushing runs the command's redo at once.
    void push_edit(int row, int col, const QString &text);
    // A cell with no item reads as an empty string, the same as an empty item.
    QString shown(SheetWidget *sheet, int row, int col) const;

    // Owned here: made in init and deleted in cleanup.
    AdvancedGridoraApp *_window = nullptr;
    // Not owned; it belongs to _window and is only valid between init and cleanup.
    SheetWidget *_sheet = nullptr;
};

void TestRecalculation::put(SheetWidget *sheet, int row, int col, const QString &text)
{
    const QSignalBlocker blocker(sheet);
    sheet->setItem(row, col, new StyledFormulaWidgetItem(text));
}

void TestRecalculation::push_edit(int row, int col, const QString &text)
{
    const QTableWidgetItem *item = _sheet->item(row, col);
    _window->undo_stack->push(
        new ChangeCellCommand(_sheet, row, col, item ? item->text() : QString(), text));
}

QString TestRecalculation::shown(SheetWidget *sheet, int row, int col) const
{
    const QTableWidgetItem *item = sheet->item(row, col);
    return item ? item->text() : QString();
}

// Runs before each test function and each data row, so no two rows share cells, sheets or undo
// history.
void TestRecalculation::init()
{
    _window = new AdvancedGridoraApp;
    _sheet = _window->current_sheet_widget();
}

void TestRecalculation::cleanup()
{
    delete _window;
    _window = nullptr;
}

// Trace: A1 4 makes B1 =A1*2 show 8, and A1 5 makes it show 10, with no call to
// recalculate_all_sheets. Undo puts A1 back to 4 and B1 shows 8 again, so undo and redo
// recalculate as well.
void TestRecalculation::edits_recalculate_before_push_returns()
{
    push_edit(0, 0, QStringLiteral("4"));
    push_edit(0, 1, QStringLiteral("=A1*2"));
    QCOMPARE(shown(_sheet, 0, 1), QStringLiteral("8"));
    push_edit(0, 0, QStringLiteral("5"));
    QCOMPARE(shown(_sheet, 0, 1), QStringLiteral("10"));
    _window->undo_stack->undo();
    QCOMPARE(shown(_sheet, 0, 1), QStringLiteral("8"));
    _window->undo_stack->redo();
    QCOMPARE(shown(_sheet, 0, 1), QStringLiteral("10"));
}

void TestRecalculation::formulas_read_fresh_values_data()
{
    // Cells are laid along row 1 from A1; "|" switches to the second sheet and starts again at
    // column A, and an empty string leaves that cell with no item.
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QStringList>("shown");

    // Row 1 of Лист1 from A1 on, then "|" and row 1 of Лист2.
    QTest::newRow("formula reads a formula")
        << QStringList{"", "=1+1", "=B1*3"} << QStringList{"", "2", "6"};
    // Trace: C1 is 2, B1 =C1+1 is 3, A1 =B1*3 is 9, so evaluation follows the references and not
    // the column order.
    QTest::newRow("order in the sheet does not matter")
        << QStringList{"=B1*3", "=C1+1", "=1+1"} << QStringList{"9", "3", "2"};
    QTest::newRow("other sheet reads the fresh value")
        << QStringList{"", "=1+1", "=B1*3", "|", "=Лист1!C1"}
        << QStringList{"", "2", "6", "|", "6"};
    // Trace: Лист2!A1 =B1+1 with B1 4 gives 5, and Лист1!A1 doubles it to 10.
    QTest::newRow("first sheet reads the second")
        << QStringList{"=Лист2!A1*2", "|", "=B1+1", "4"} << QStringList{"10", "|", "5", "4"};
    QTest::newRow("sum range over formulas")
        << QStringList{"=1", "=2", "=SUM(A1:B1)"} << QStringList{"1", "2", "3"};
    QTest::newRow("own cell") << QStringList{"=A1"} << QStringList{"#ERROR!"};
    QTest::newRow("own cell in a sum range")
        << QStringList{"1", "=SUM(A1:C1)"} << QStringList{"1", "#ERROR!"};
    // C1 is outside the cycle, but it reads A1's error, so it shows an error too.
    QTest::newRow("two-cell cycle, reader outside it is an error too")
        << QStringList{"=B1", "=A1", "=A1+1"} << QStringList{"#ERROR!", "#ERROR!", "#ERROR!"};
    QTest::newRow("cycle through another sheet")
        << QStringList{"=Лист2!A1", "|", "=Лист1!A1"} << QStringList{"#ERROR!", "|", "#ERROR!"};
    QTest::newRow("error is no number") << QStringList{"=1/0", "=A1+5", "=SUM(A1:B1)"}
                                        << QStringList{"#ERROR!", "#ERROR!", "#ERROR!"};
    // A1's value is the text "крупно": a bare reference shows it, & joins it, and in arithmetic
    // the text reads 0, so A1+1 gives 1.
    QTest::newRow("reference alone shows a formula's text")
        << QStringList{"=IF(1>0,\"крупно\",\"мелко\")", "=A1", "=A1&\"!\"", "=A1+1"}
        << QStringList{"крупно", "крупно", "крупно!", "1"};
    // "=" alone shows "0.0", while the cell that reads it takes 0 and shows 1.
    QTest::newRow("equals alone reads 0") << QStringList{"=", "=A1+1"} << QStringList{"0.0", "1"};
    // -0.0 shows "0", and 1/A1 divides by that zero, which gives an error.
    QTest::newRow("negative zero result reads as its text")
        << QStringList{"=-0.0", "=1/A1"} << QStringList{"0", "#ERROR!"};
    // B1 multiplies the exact double 0.30000000000000004, not a rounded 0.3, and so shows
    // 3.0000000000000004.
    QTest::newRow("fraction travels exactly")
        << QStringList{"=0.1+0.2", "=A1*10"}
        << QStringList{"0.30000000000000004", "3.0000000000000004"};
    // Trace: D1 4, C1 =D1*2 is 8, A1 =C1+1 is 9, and B1 "x" stays as typed.
    QTest::newRow("plain value between formulas")
        << QStringList{"=C1+1", "x", "=D1*2", "4"} << QStringList{"9", "x", "8", "4"};
}

void TestRecalculation::formulas_read_fresh_values()
{
    QFETCH(QStringList, cells);
    QFETCH(QStringList, shown);
    // Returns to the first tab after adding the second sheet, so the test starts from Лист1 as
    // current.
    SheetWidget *second = _window->add_new_sheet();
    _window->tab_widget->setCurrentIndex(0);
    SheetWidget *sheet = _sheet;
    int col = 0;
    for (const QString &text : cells) {
        if (text == QLatin1String("|")) {
            sheet = second;
            col = 0;
            continue;
        }
        if (!text.isEmpty())
            put(sheet, 0, col, text);
        ++col;
    }
    // One explicit run is needed, because put blocks the signals that would otherwise start a
    // recalculation.
    _window->recalculate_all_sheets();
    sheet = _sheet;
    col = 0;
    // Walks the expected texts the same way the cells were laid out, switching sheets at "|".
    for (const QString &expected : shown) {
        if (expected == QLatin1String("|")) {
            sheet = second;
            col = 0;
            continue;
        }
        QCOMPARE(this->shown(sheet, 0, col), expected);
        ++col;
    }
}

void TestRecalculation::references_read_every_kind_data()
{
    // The formula is placed in D10, which is outside every range in the rows below, so no row
    // refers to its own cell.
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("shown");
    // The value's kind, and for an error its code, as the saved file holds them.
    QTest::addColumn<QString>("kept");

    // B1 "Аренда", B2 "TRUE", B3 the typed code "#N/A", B4 empty, B5 =1/0, B6 12, B7 =B1;
    // 'Лист 2'!C3 "Склад".
    QTest::newRow("text") << "=B1"
                          << "Аренда"
                          << "text";
    QTest::newRow("absolute") << "=$B$1"
                              << "Аренда"
                              << "text";
    QTest::newRow("in parentheses and blanks") << "= ( B1 ) "
                                               << "Аренда"
                                               << "text";
    QTest::newRow("lower-case name") << "=b1"
                                     << "Аренда"
                                     << "text";
    QTest::newRow("own sheet named") << "=Лист1!B1"
                                     << "Аренда"
                                     << "text";
    QTest::newRow("quoted sheet") << "='Лист 2'!C3"
                                  << "Склад"
                                  << "text";
    QTest::newRow("formula's text") << "=B7"
                                    << "Аренда"
                                    << "text";
    QTest::newRow("boolean") << "=B2"
                             << "TRUE"
                             << "boolean";
    // The typed text "#N/A" shows as #ERROR!, but its code is kept as #N/A.
    QTest::newRow("typed error") << "=B3"
                                 << "#ERROR!"
                                 << "#N/A";
    QTest::newRow("formula's error") << "=B5"
                                     << "#ERROR!"
                                     << "#DIV/0!";
    // An empty cell reads as the number 0.
    QTest::newRow("empty") << "=B4"
                           << "0"
                           << "number";
    QTest::newRow("number") << "=B6"
                            << "12"
                            << "number";
    QTest::newRow("text in arithmetic") << "=B1+1"
                                        << "1"
                                        << "number";
    QTest::newRow("text joined") << "=B1&B6"
                                 << "Аренда12"
                                 << "text";
    QTest::newRow("typed error in arithmetic") << "=B3+1"
                                               << "#ERROR!"
                                               << "#N/A";
    QTest::newRow("error in arithmetic") << "=2*B5"
                                         << "#ERROR!"
                                         << "#DIV/0!";
    // The first error met in evaluation order wins: B5's #DIV/0! comes before B3's #N/A, and
    // swapping the terms in the next row gives #N/A.
    QTest::newRow("first error of the formula") << "=B5*0+B3"
                                                << "#ERROR!"
                                                << "#DIV/0!";
    QTest::newRow("first error of the formula, other order") << "=B3*0+B5"
                                                             << "#ERROR!"
                                                             << "#N/A";
    QTest::newRow("error in a total") << "=SUM(B5:B6)"
                                      << "#ERROR!"
                                      << "#DIV/0!";
    // In B1:B6, B3's #N/A comes before B5's #DIV/0!, so the total keeps #N/A.
    QTest::newRow("first error of a range") << "=SUM(B1:B6)"
                                            << "#ERROR!"
                                            << "#N/A";
    QTest::newRow("large range") << "=SUM(A1:C50)"
                                 << "#ERROR!"
                                 << "#N/A";
    // B4 is empty and B5 fails, so the rounding receives B5's #DIV/0!.
    QTest::newRow("error in a function's total") << "=ROUND(SUM(B4:B6),0)"
                                                 << "#ERROR!"
                                                 << "#DIV/0!";
    // Only B6 holds a number; the text, the boolean, both errors and the empty cell are not
    // counted.
    QTest::newRow("count passes errors over") << "=COUNT(B1:B6)"
                                              << "1"
                                              << "number";
    QTest::newRow("asked whether an error") << "=ISERROR(B5)"
                                            << "TRUE"
                                            << "boolean";
    QTest::newRow("error caught") << "=IFERROR(B5*2,\"нет\")"
                                  << "нет"
                                  << "text";
    QTest::newRow("no error caught") << "=IFERROR(B6*2,\"нет\")"
                                     << "24"
                                     << "number";
}

// The second sheet is renamed "Лист 2" so that only a quoted sheet name can reach its C3. Column B
// is filled from B1 to B7, and the formula goes in D10.
void TestRecalculation::references_read_every_kind()
{
    QFETCH(QString, formula);
    QFETCH(QString, shown);
    QFETCH(QString, kept);
    SheetWidget *second = _window->add_new_sheet();
    _window->tab_widget->setTabText(1, QStringLiteral("Лист 2"));
    put(second, 2, 2, QStringLiteral("Склад"));
    const QStringList column{"Аренда", "TRUE", "#N/A", "", "=1/0", "12", "=B1"};
    for (int row = 0; row < column.size(); ++row) {
        if (!column[row].isEmpty())
            put(_sheet, row, 1, column[row]);
    }
    put(_sheet, 9, 3, formula);
    _window->recalculate_all_sheets();
    QCOMPARE(this->shown(_sheet, 9, 3), shown);
    // Besides the shown text, the value the recalculator recorded for D10 gives the kind and error
    // code that are compared with "kept".
    const auto value = _window->recalculator()->last_value(_sheet, 9, 3);
    QVERIFY(value);
    // Number, text and boolean compare their kind's name; an error compares its code text as
    // error_text writes it.
    switch (value->kind()) {
    case FormulaValue::Kind::Number:
        QCOMPARE(QStringLiteral("number"), kept);
        break;
    case FormulaValue::Kind::Text:
        QCOMPARE(QStringLiteral("text"), kept);
        break;
    case FormulaValue::Kind::Boolean:
        QCOMPARE(QStringLiteral("boolean"), kept);
        break;
    case FormulaValue::Kind::Error:
        QCOMPARE(FormulaValue::error_text(value->error_code()), kept);
        break;
    default:
        QFAIL("a formula's value is of no cell kind");
    }
}

void TestRecalculation::long_chains_need_no_recursion_data()
{
    QTest::addColumn<bool>("downward");
    QTest::newRow("each row reads the row above") << true;
    QTest::newRow("each row reads the row below") << false;
}

// Each row reads its neighbour in a chain of 100,000 formulas, and the chain must be evaluated
// without a stack overflow. Downward: index 0 holds 0, and index i reads A{i}, the row one above,
// so index 100000 shows 100000. Upward: the seed is at index 100000, and index 100000-i reads
// A{100002-i}, the row one below, so index 0 shows 100000.
void TestRecalculation::long_chains_need_no_recursion()
{
    QFETCH(bool, downward);
    constexpr int length = 100000;
    // One row for the seed plus one row for each link of the chain.
    _sheet->setRowCount(length + 1);
    _sheet->setColumnCount(1);
    {
        // Blocks signals while the 100,000 items are inserted, so that nothing recalculates until
        // the single run below.
        const QSignalBlocker blocker(_sheet);
        const int seed = downward ? 0 : length;
        _sheet->setItem(seed, 0, new StyledFormulaWidgetItem(QStringLiteral("0")));
        for (int i = 1; i <= length; ++i) {
            const int row = downward ? i : length - i;
            const int read = downward ? row : row + 2; // the name of the neighbouring row
            _sheet->setItem(row, 0,
                            new StyledFormulaWidgetItem(QStringLiteral("=A%1+1").arg(read)));
        }
    }
    _window->recalculate_all_sheets();
    QCOMPARE(shown(_sheet, downward ? length : 0, 0), QString::number(length));
    QCOMPARE(shown(_sheet, downward ? 1 : length - 1, 0), QStringLiteral("1"));
}

void TestRecalculation::recalculation_keeps_formulas_styles_and_history()
{
    push_edit(0, 0, QStringLiteral("4"));
    // Entered with spaces around it; the stored formula must come out trimmed, as the check
    // further down shows.
    push_edit(0, 1, QStringLiteral("  =A1*2  "));
    auto *item = dynamic_cast<StyledFormulaWidgetItem *>(_sheet->item(0, 1));
    QVERIFY(item);
    // Setting the style on the item directly puts no command on the undo stack; the run that
    // follows must add none and must not move the index.
    item->styles.set(CellStyles::bold_key, true);
    const CellStyles styles = item->styles;
    const int history = _window->undo_stack->count();
    const int index = _window->undo_stack->index();
    _window->recalculate_all_sheets();
    QCOMPARE(item->formula, QStringLiteral("=A1*2"));
    QCOMPARE(item->styles, styles);
    QCOMPARE(_window->undo_stack->count(), history);
    QCOMPARE(_window->undo_stack->index(), index);
    QCOMPARE(item->text(), QStringLiteral("8"));
}

// The first run settles B1 at 8, and the second run writes nothing, so the spy counts no changes.
// Setting A1 with signals blocked is not counted, so the next run's write of 10 to B1 is the only
// change. Nothing here goes through the undo stack, so it stays empty.
void TestRecalculation::unchanged_values_are_not_written()
{
    put(_sheet, 0, 0, QStringLiteral("4"));
    put(_sheet, 0, 1, QStringLiteral("=A1*2"));
    _window->recalculate_all_sheets();
    QSignalSpy changes(_sheet, &QTableWidget::cellChanged);
    _window->recalculate_all_sheets();
    QCOMPARE(changes.count(), 0);
    put(_sheet, 0, 0, QStringLiteral("5"));
    _window->recalculate_all_sheets();
    QCOMPARE(changes.count(), 1);
    QCOMPARE(_window->undo_stack->count(), 0);
}

void TestRecalculation::style_change_and_tab_switch_keep_values()
{
    push_edit(0, 0, QStringLiteral("4"));
    push_edit(0, 1, QStringLiteral("=A1*2"));
    // A value that a recalculation would change: only a recalculation may change it.
    put(_sheet, 0, 0, QStringLiteral("100"));
    // Setting bold and switching tabs must not recalculate: B1 stays at 8 over the stale A1, and
    // the second sheet keeps its raw formula text until the explicit run gives 200 in both.
    SheetWidget *second = _window->add_new_sheet();
    put(second, 0, 0, QStringLiteral("=Лист1!B1"));
    _window->tab_widget->setCurrentIndex(0);
    _sheet->setCurrentCell(0, 1);
    _window->set_bold(true);
    QCOMPARE(shown(_sheet, 0, 1), QStringLiteral("8"));
    _window->tab_widget->setCurrentIndex(1);
    _window->tab_widget->setCurrentIndex(0);
    QCOMPARE(shown(_sheet, 0, 1), QStringLiteral("8"));
    QCOMPARE(shown(second, 0, 0), QStringLiteral("=Лист1!B1"));
    _window->recalculate_all_sheets();
    QCOMPARE(shown(_sheet, 0, 1), QStringLiteral("200"));
    QCOMPARE(shown(second, 0, 0), QStringLiteral("200"));
}

// The formula is cleared, so the item shows "=1+1" but is not evaluated. The plain item's "=2+2"
// is left as well, and A4 =A1+A3 gives 0+6.
void TestRecalculation::styled_item_without_formula_is_untouched()
{
    auto *item = new StyledFormulaWidgetItem(QStringLiteral("=1+1"));
    item->formula.clear();
    {
        const QSignalBlocker blocker(_sheet);
        _sheet->setItem(0, 0, item);
        _sheet->setItem(1, 0, new QTableWidgetItem(QStringLiteral("=2+2")));
        _sheet->setItem(2, 0, new QTableWidgetItem(QStringLiteral("6")));
    }
    put(_sheet, 3, 0, QStringLiteral("=A1+A3"));
    _window->recalculate_all_sheets();
    QCOMPARE(shown(_sheet, 0, 0), QStringLiteral("=1+1"));
    QCOMPARE(shown(_sheet, 1, 0), QStringLiteral("=2+2"));
    // The plain item is read by its text; the formula-less styled one reads 0.
    QCOMPARE(shown(_sheet, 3, 0), QStringLiteral("6"));
}

void TestRecalculation::closed_tab_is_not_visited()
{
    put(_sheet, 0, 0, QStringLiteral("1"));
    SheetWidget *second = _window->add_new_sheet();
    put(second, 0, 0, QStringLiteral("=Лист1!A1+1"));
    put(_sheet, 0, 1, QStringLiteral("=Лист2!A1"));
    _window->recalculate_all_sheets();
    QCOMPARE(shown(second, 0, 0), QStringLiteral("2"));
    QCOMPARE(shown(_sheet, 0, 1), QStringLiteral("2"));
    // QTabWidget::removeTab leaves the page widget alive, so `second` can still be read. It keeps
    // 2 because it is no longer visited, and B1's reference to Лист2 now fails.
    _window->tab_widget->removeTab(1);
    put(_sheet, 0, 0, QStringLiteral("5"));
    _window->recalculate_all_sheets();
    QCOMPARE(shown(second, 0, 0), QStringLiteral("2"));
    QCOMPARE(shown(_sheet, 0, 1), QStringLiteral("#ERROR!"));
}

// Z50 reads A1 and Лист3!A1, and Лист3!A1 reads A1 too. A1 is evaluated only once, so the count is
// 3. Trace: A1 is 1, Лист3!A1 is 3, Z50 is 4.
void TestRecalculation::each_formula_is_evaluated_once_per_run()
{
    _window->add_new_sheet();
    SheetWidget *third = _window->add_new_sheet();
    put(_sheet, 0, 0, QStringLiteral("=1"));
    put(_sheet, 49, 25, QStringLiteral("=A1+Лист3!A1"));
    put(third, 0, 0, QStringLiteral("=Лист1!A1*3"));
    _window->recalculate_all_sheets();
    QCOMPARE(_window->recalculator()->evaluated_count(), 3);
    QCOMPARE(shown(_sheet, 49, 25), QStringLiteral("4"));
}

void TestRecalculation::flag_is_set_only_during_the_run()
{
    put(_sheet, 0, 0, QStringLiteral("=1+1"));
    QVector<bool> flags;
    // Records the flag at each cellChanged; the only change is A1 going from its formula text to
    // 2, so exactly one true is expected.
    connect(_sheet, &QTableWidget::cellChanged, this,
            [&](int, int) { flags.append(_window->_is_recalculating); });
    _window->recalculate_all_sheets();
    QCOMPARE(flags, QVector<bool>{true});
    QVERIFY(!_window->_is_recalculating);
}

// The formula bar shows the formula, not its value, and the status bar names the cell.
void TestRecalculation::selection_feedback_shows_current_cell()
{
    push_edit(0, 0, QStringLiteral("4"));
    push_edit(0, 1, QStringLiteral("=A1*2"));
    _sheet->setCurrentCell(0, 1);
    QCOMPARE(_window->formula_bar->text(), QStringLiteral("=A1*2"));
    QCOMPARE(_window->status_bar->currentMessage(), QStringLiteral("Ячейка: B1"));
    QVERIFY(!_window->bold_action->isChecked());

    // The bold style is set on the item directly; moving to the cell must check the bold action
    // without pushing any command.
    auto *item = dynamic_cast<StyledFormulaWidgetItem *>(_sheet->item(0, 0));
    item->styles.set(CellStyles::bold_key, true);
    const int history = _window->undo_stack->count();
    _sheet->setCurrentCell(0, 0);
    QCOMPARE(_window->formula_bar->text(), QStringLiteral("4"));
    QVERIFY(_window->bold_action->isChecked());
    QVERIFY(!_window->italic_action->isChecked());
    QCOMPARE(_window->undo_stack->count(), history);
    QCOMPARE(_window->status_bar->currentMessage(), QStringLiteral("Ячейка: A1"));

    // A plain item shows its text and unchecks both toggles.
    {
        const QSignalBlocker blocker(_sheet);
        _sheet->setItem(2, 2, new QTableWidgetItem(QStringLiteral("plain")));
    }
    _sheet->setCurrentCell(2, 2);
    QCOMPARE(_window->formula_bar->text(), QStringLiteral("plain"));
    QVERIFY(!_window->bold_action->isChecked());
}

void TestRecalculation::selection_feedback_with_empty_cells()
{
    push_edit(0, 0, QStringLiteral("4"));
    _sheet->setCurrentCell(0, 0);
    QCOMPARE(_window->formula_bar->text(), QStringLiteral("4"));

    // Items selected but the current cell empty: the bar and the status bar show that cell.
    _sheet->setCurrentCell(1, 1, QItemSelectionModel::Select);
    QCOMPARE(_window->formula_bar->text(), QString());
    QVERIFY(_window->status_bar->currentMessage().startsWith(QStringLiteral("Ячейка: B2")));

    // Only empty cells selected: cleared and unchecked, the cell still named.
    _window->bold_action->setChecked(true);
    _sheet->setCurrentCell(5, 5, QItemSelectionModel::ClearAndSelect);
    QCOMPARE(_window->formula_bar->text(), QString());
    QVERIFY(!_window->bold_action->isChecked());
    QCOMPARE(_window->status_bar->currentMessage(), QStringLiteral("Ячейка: F6"));

    // A sheet never clicked clears the bar too.
    _window->formula_bar->setText(QStringLiteral("typed"));
    _window->add_new_sheet();
    QCOMPARE(_window->formula_bar->text(), QString());
}

QTEST_MAIN(TestRecalculation)
#include "tst_recalculation.moc"
