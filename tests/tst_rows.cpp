/*
 * Exercises row insertion and row deletion on a sheet of a fresh application window: insert_rows,
 * delete_rows, the text each one leaves on the undo stack, and what undo and redo bring back,
 * namely texts, formulas, styles and references. init makes a new window for each test, and its
 * sheet starts with 50 rows; cleanup deletes the window. The last test pushes an
 * InsertDeleteRowsCommand directly with hand-made cell records, to show what undo restores from
 * them.
 */
#include "editing/insertdeleterowscommand.h"
#include "sheettesthelpers.h"

#include <QtTest>

using namespace sheet_test;

class TestRows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void insert_at_current_row_and_undo();
    void insert_without_current_cell_appends();
    void delete_rows_keeps_texts_formulas_and_styles_for_undo();
    void delete_undo_redo_undo_restores_the_same_cell();
    void references_follow_moved_rows();
    void delete_exactly_the_selected_rows_data();
    void delete_exactly_the_selected_rows();
    void delete_with_nothing_selected_records_nothing();
    void all_rows_deleted_then_one_inserted_and_both_undone();
    void command_without_row_list_takes_consecutive_rows();

private:
    // Returns one text per sheet row from column A, with a null text where the cell has no item.
    QStringList column_a() const;

    AdvancedGridoraApp *_window = nullptr;
    SheetWidget *_sheet = nullptr;
};

void TestRows::init()
{
    // A new window per test means no test sees another's cells, rows or undo steps.
    _window = new AdvancedGridoraApp;
    _sheet = _window->current_sheet_widget();
}

void TestRows::cleanup()
{
    delete _window;
}

QStringList TestRows::column_a() const
{
    QStringList texts;
    for (int row = 0; row < _sheet->rowCount(); ++row) {
        const QTableWidgetItem *item = _sheet->item(row, 0);
        texts.append(item ? item->text() : QString());
    }
    return texts;
}

void TestRows::insert_at_current_row_and_undo()
{
    put(_sheet, "B3", "third");
    put(_sheet, "B4", "fourth");
    select(_sheet, "B3:D6");
    // The stack's count is taken before the insertion, so the check below asserts exactly one new
    // step.
    const int pushed = _window->undo_stack->count();

    // The selection spans four rows, yet only one row goes in, before the current row 3 (rowCount
    // goes from 50 to 51).
    _sheet->insert_rows();

    QCOMPARE(_sheet->rowCount(), 51);
    QCOMPARE(_window->undo_stack->count(), pushed + 1);
    QCOMPARE(_window->undo_stack->undoText(), QString("Вставка 1 строк"));
    // The inserted row is empty: no item is created at zero-based row 2.
    QVERIFY(!_sheet->item(2, 1));
    QCOMPARE(shown(_sheet, "B4"), QString("third"));
    QCOMPARE(shown(_sheet, "B5"), QString("fourth"));

    _window->undo_stack->undo();
    QCOMPARE(_sheet->rowCount(), 50);
    QCOMPARE(shown(_sheet, "B3"), QString("third"));
    QCOMPARE(shown(_sheet, "B4"), QString("fourth"));

    _window->undo_stack->redo();
    QCOMPARE(_sheet->rowCount(), 51);
    QCOMPARE(shown(_sheet, "B4"), QString("third"));
}

void TestRows::insert_without_current_cell_appends()
{
    put(_sheet, "A50", "last");
    // With no current cell, the insertion goes after the last row.
    _sheet->setCurrentCell(-1, -1);
    QCOMPARE(_sheet->currentRow(), -1);

    _sheet->insert_rows();

    QCOMPARE(_sheet->rowCount(), 51);
    QCOMPARE(shown(_sheet, "A50"), QString("last"));
    // Zero-based row 50 is the new 51st row, and it holds no item.
    QVERIFY(!_sheet->item(50, 0));
    QCOMPARE(_window->undo_stack->undoText(), QString("Вставка 1 строк"));
}

void TestRows::delete_rows_keeps_texts_formulas_and_styles_for_undo()
{
    put(_sheet, "A3", "=1+2");
    set_style(_sheet, "A3", CellStyles::bold_key, true);
    put(_sheet, "B4", "x");
    set_style(_sheet, "B4", CellStyles::italic_key, true);
    set_style(_sheet, "B4", CellStyles::text_color_key, QStringLiteral("#ff0000"));
    put(_sheet, "A5", "7");
    put(_sheet, "D1", "=A3*10");
    // The selection covers rows 3 and 4, so those two are deleted.
    select(_sheet, "A3:B4");

    _sheet->delete_rows();

    QCOMPARE(_sheet->rowCount(), 48);
    QCOMPARE(_window->undo_stack->undoText(), QString("Удаление 2 строк"));
    // A5 moves up two rows into A3.
    QCOMPARE(shown(_sheet, "A3"), QString("7"));
    // Its row is gone: the reference to it is broken, not moved onto another cell.
    QCOMPARE(formula(_sheet, "D1"), QString("=#REF!*10"));
    QCOMPARE(shown(_sheet, "D1"), QString("#ERROR!"));

    _window->undo_stack->undo();

    QCOMPARE(_sheet->rowCount(), 50);
    QCOMPARE(formula(_sheet, "A3"), QString("=1+2"));
    QCOMPARE(shown(_sheet, "A3"), QString("3"));
    QVERIFY(bold(_sheet, "A3"));
    QCOMPARE(shown(_sheet, "B4"), QString("x"));
    QVERIFY(styled(_sheet, "B4")->font().italic());
    QCOMPARE(styled(_sheet, "B4")->foreground().color(), QColor("#ff0000"));
    QCOMPARE(shown(_sheet, "A5"), QString("7"));
    QCOMPARE(formula(_sheet, "D1"), QString("=A3*10"));
    QCOMPARE(shown(_sheet, "D1"), QString("30"));
    // Every cell of the restored rows holds a styled item, the empty ones too.
    for (int col = 0; col < _sheet->columnCount(); ++col) {
        QVERIFY(dynamic_cast<StyledFormulaWidgetItem *>(_sheet->item(2, col)));
        QVERIFY(dynamic_cast<StyledFormulaWidgetItem *>(_sheet->item(3, col)));
    }
    QCOMPARE(styled(_sheet, "C3")->text(), QString());
    QCOMPARE(styled(_sheet, "C3")->styles, CellStyles::defaults());
}

void TestRows::delete_undo_redo_undo_restores_the_same_cell()
{
    put(_sheet, "C7", "=1+2");
    set_style(_sheet, "C7", CellStyles::bold_key, true);
    select(_sheet, "C7");

    _sheet->delete_rows();
    // Two rounds prove that the second undo restores the same record as the first did.
    for (int step = 0; step < 2; ++step) {
        _window->undo_stack->undo();
        QVERIFY(bold(_sheet, "C7"));
        QCOMPARE(formula(_sheet, "C7"), QString("=1+2"));
        QCOMPARE(shown(_sheet, "C7"), QString("3"));
        // A later change of the cell must not reach the saved record.
        set_style(_sheet, "C7", CellStyles::bold_key, false);
        _window->undo_stack->redo();
        // One row deleted from 50 leaves 49.
        QCOMPARE(_sheet->rowCount(), 49);
    }
}

void TestRows::references_follow_moved_rows()
{
    put(_sheet, "A4", "4");
    put(_sheet, "A5", "5");
    put(_sheet, "B1", "=A5");
    QCOMPARE(shown(_sheet, "B1"), QString("5"));
    // C3 is current, so the row goes in before row 3: A4 and A5 move down, B1 stays in row 1, and
    // its reference follows A5 to A6.
    select(_sheet, "C3");

    _sheet->insert_rows();
    QCOMPARE(shown(_sheet, "A5"), QString("4"));
    QCOMPARE(shown(_sheet, "A6"), QString("5"));
    QCOMPARE(formula(_sheet, "B1"), QString("=A6"));
    QCOMPARE(shown(_sheet, "B1"), QString("5"));

    _window->undo_stack->undo();
    QCOMPARE(formula(_sheet, "B1"), QString("=A5"));
    QCOMPARE(shown(_sheet, "B1"), QString("5"));
}

void TestRows::delete_exactly_the_selected_rows_data()
{
    QTest::addColumn<QStringList>("ranges");
    QTest::addColumn<QList<int>>("deleted");

    QTest::newRow("rows 3 and 4 by one range") << QStringList{"A3:B4"} << QList<int>{3, 4};
    QTest::newRow("rows 2 and 5, not consecutive") << QStringList{"A2", "C5"} << QList<int>{2, 5};
    QTest::newRow("three runs, the last row among them")
        << QStringList{"A1", "B3:C4", "Z50"} << QList<int>{1, 3, 4, 50};
    // Row 2 is selected three times over but is deleted once, so the step counts two rows.
    QTest::newRow("one row selected twice") << QStringList{"A2:C2", "B2", "D7"} << QList<int>{2, 7};
}

void TestRows::delete_exactly_the_selected_rows()
{
    QFETCH(QStringList, ranges);
    QFETCH(QList<int>, deleted);

    // Every one of the 50 rows gets a text, so each deletion shows up as a shift in column A.
    for (int row = 1; row <= 50; ++row)
        put(_sheet, "A" + QString::number(row), "r" + QString::number(row));
    set_style(_sheet, "A5", CellStyles::bold_key, true);
    const QStringList before = column_a();
    QStringList expected = before;
    // Removing from the highest index down keeps the lower indices valid: for {2, 5}, index 4 goes
    // first, then index 1.
    for (int i = deleted.size() - 1; i >= 0; --i)
        expected.removeAt(deleted[i] - 1);

    // The first range replaces the selection; each further range is added to it.
    select(_sheet, ranges.first());
    for (int i = 1; i < ranges.size(); ++i)
        add_to_selection(_sheet, ranges[i]);
    _sheet->delete_rows();

    QCOMPARE(column_a(), expected);
    // The step's text counts the distinct deleted rows.
    QCOMPARE(_window->undo_stack->undoText(),
             "Удаление " + QString::number(deleted.size()) + " строк");
    _window->undo_stack->undo();
    QCOMPARE(column_a(), before);
    QVERIFY(bold(_sheet, "A5"));
    // Redo then a second undo check that the step can be repeated and still restore the same
    // texts.
    _window->undo_stack->redo();
    QCOMPARE(column_a(), expected);
    _window->undo_stack->undo();
    QCOMPARE(column_a(), before);
}

void TestRows::delete_with_nothing_selected_records_nothing()
{
    put(_sheet, "A1", "kept");
    _sheet->clearSelection();
    const int pushed = _window->undo_stack->count();

    _sheet->delete_rows();

    // With nothing selected, no step goes onto the undo stack.
    QCOMPARE(_window->undo_stack->count(), pushed);
    QCOMPARE(_sheet->rowCount(), 50);
    QCOMPARE(shown(_sheet, "A1"), QString("kept"));
}

void TestRows::all_rows_deleted_then_one_inserted_and_both_undone()
{
    put(_sheet, "A1", "first");
    put(_sheet, "Z50", "=2*3");
    _sheet->selectAll();

    _sheet->delete_rows();
    QCOMPARE(_sheet->rowCount(), 0);
    // Once every row is gone there is no current row either.
    QCOMPARE(_sheet->currentRow(), -1);
    QCOMPARE(_window->undo_stack->undoText(), QString("Удаление 50 строк"));

    // An insertion into a sheet with no rows gives a single empty row.
    _sheet->insert_rows();
    QCOMPARE(_sheet->rowCount(), 1);
    QVERIFY(!_sheet->item(0, 0));

    // Undos run newest first: the insertion goes back first, then the deletion brings all 50 rows
    // back.
    _window->undo_stack->undo();
    QCOMPARE(_sheet->rowCount(), 0);
    _window->undo_stack->undo();
    QCOMPARE(_sheet->rowCount(), 50);
    QCOMPARE(shown(_sheet, "A1"), QString("first"));
    QCOMPARE(formula(_sheet, "Z50"), QString("=2*3"));
    QCOMPARE(shown(_sheet, "Z50"), QString("6"));
}

void TestRows::command_without_row_list_takes_consecutive_rows()
{
    for (int row = 1; row <= 6; ++row)
        put(_sheet, "A" + QString::number(row), "r" + QString::number(row));
    CellBlock saved;
    for (int row = 2; row <= 3; ++row)
        saved.append(CellRecordRow{CellRecord{"r" + QString::number(row + 1), "", CellStyles()}});

    // Pushing runs the command at once: "delete" at zero-based position 2 with count 2 removes
    // rows 3 and 4.
    _window->undo_stack->push(
        new InsertDeleteRowsCommand(_sheet, QStringLiteral("delete"), 2, 2, saved));
    QCOMPARE(column_a().mid(0, 4), (QStringList{"r1", "r2", "r5", "r6"}));
    QCOMPARE(_window->undo_stack->undoText(), QString("Удаление 2 строк"));

    _window->undo_stack->undo();
    QCOMPARE(column_a().mid(0, 6), (QStringList{"r1", "r2", "r3", "r4", "r5", "r6"}));
    // Only what the saved rows hold comes back: one record each, in column A.
    QVERIFY(!_sheet->item(2, 1));
}

QTEST_MAIN(TestRows)
#include "tst_rows.moc"
